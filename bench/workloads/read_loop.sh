#!/bin/sh
# `while read -r line` over a file of 100,000 lines.
# bench-setup: awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "line %d of the file, with a few words\n", i }' >"$BENCH_TMP/lines.txt"
while read -r line; do
    :
done <"$BENCH_TMP/lines.txt"
