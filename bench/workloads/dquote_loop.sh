#!/bin/sh
# "$x" expanded 1,000,000 times.
x=/usr/local/share/doc/yosk
i=0
while [ "$i" -lt 100000 ]; do
    : "$x" "$x" "$x" "$x" "$x" "$x" "$x" "$x" "$x" "$x"
    i=$((i + 1))
done
