#!/bin/sh
# "*7.c" and "f7*" over a directory of 20,000 files, 10 times each.
# bench-setup: mkdir -p "$BENCH_TMP/globpat" && cd "$BENCH_TMP/globpat" && seq 20000 | sed 's/^/f/; s/$/.c/' | xargs touch
i=0
while [ "$i" -lt 10 ]; do
    for f in "$BENCH_TMP"/globpat/*7.c "$BENCH_TMP"/globpat/f7*; do :; done
    i=$((i + 1))
done
