#!/bin/sh
# A builtin's output redirected to a file, 1,000 times: open, write, close and the descriptor
# saved and restored around it.
i=0
while [ $i -lt 1000 ]; do
    echo "line $i" >"$BENCH_TMP/redirected.out"
    i=$((i + 1))
done
