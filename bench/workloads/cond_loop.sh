#!/bin/sh
# [[ ]] with string, pattern and integer primaries, 20,000 times.
i=0
n=0
while [[ $i -lt 20000 ]]; do
    [[ $i == *7* ]] && n=$((n + 1))
    [[ -n $i && $i != x ]] || exit 1
    i=$((i + 1))
done
