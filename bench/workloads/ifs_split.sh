#!/bin/sh
# IFS splitting of a 10,000-field string, 20 times with the default IFS and 20 times with ':'.
# bench-setup: i=0; while [ $i -lt 10000 ]; do printf 'field%d ' $i; i=$((i + 1)); done >"$BENCH_TMP/fields.txt"
read -r s <"$BENCH_TMP/fields.txt"
n=0
while [ $n -lt 20 ]; do
    set -- $s
    n=$((n + 1))
done
[ $# -eq 10000 ] || echo "ifs_split: $# fields" >&2
c=$(printf '%s' "$s" | tr ' ' :)
IFS=:
n=0
while [ $n -lt 20 ]; do
    set -- $c
    n=$((n + 1))
done
[ $# -eq 10000 ] || echo "ifs_split: $# fields with IFS=:" >&2
