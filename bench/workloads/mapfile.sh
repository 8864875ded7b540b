#!/bin/sh
# A file of 100,000 lines read into an array with mapfile; shells without mapfile fill the array
# their own fastest way: set -A on the words of $(<file) split at newlines.
# bench-setup: awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "line %d of the file, with a few words\n", i }' >"$BENCH_TMP/lines.txt"
if command -v mapfile >/dev/null 2>&1; then
    mapfile -t lines <"$BENCH_TMP/lines.txt"
else
    IFS='
'
    set -f
    set -A lines $(<"$BENCH_TMP/lines.txt")
fi
[ "${#lines[@]}" = 100000 ] || exit 1
