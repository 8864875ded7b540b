#!/bin/sh
# "*" over a directory of 20,000 files, 10 times.
# bench-setup: mkdir -p "$BENCH_TMP/glob" && cd "$BENCH_TMP/glob" && seq 20000 | sed 's/^/file/' | xargs touch
i=0
while [ "$i" -lt 10 ]; do
    for f in "$BENCH_TMP"/glob/*; do :; done
    i=$((i + 1))
done
