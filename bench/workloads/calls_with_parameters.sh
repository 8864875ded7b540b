#!/bin/sh
# A function called once for each of 2,048 positional parameters: every call saves the
# caller's parameters and gives them back when it returns.
f() { n=$((n + 1)); }
set -- a b c d e f g h
n=0
while [ "$n" -lt 8 ]; do
    set -- "$@" "$@"
    n=$((n + 1))
done
n=0
for a do
    f "$a"
done
[ "$n" -eq 2048 ] || echo "calls_with_parameters: $n calls" >&2
