#!/bin/sh
# eval of a short string, 20,000 times.
i=0
while [ "$i" -lt 20000 ]; do
    eval 'x=$i; y=$x'
    i=$((i + 1))
done
