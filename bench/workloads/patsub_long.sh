#!/bin/sh
# ${s//a/b} on a string of 100 kB, 20 times.
s=abcdefghijklmnopqrstuvwxy
n=0
while [ "$n" -lt 12 ]; do
    s=$s$s
    n=$((n + 1))
done
i=0
while [ "$i" -lt 20 ]; do
    t=${s//a/b}
    i=$((i + 1))
done
