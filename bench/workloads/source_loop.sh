#!/bin/sh
# Reading a small file with `.`, 10,000 times.
# bench-setup: printf '%s\n' 'x=$((x + 1))' ': "$x"' >"$BENCH_TMP/sourced.sh"
i=0
while [ "$i" -lt 10000 ]; do
    . "$BENCH_TMP/sourced.sh"
    i=$((i + 1))
done
