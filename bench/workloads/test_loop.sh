#!/bin/sh
# test and [ with string, integer and file primaries, 20,000 times.
i=0
n=0
while [ "$i" -lt 20000 ]; do
    if test "$i" = 777 -o ! -n "$i"; then n=$((n + 1)); fi
    [ -d / ] || exit 1
    i=$((i + 1))
done
