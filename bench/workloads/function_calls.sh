#!/bin/sh
# A shell function called 100,000 times.
f() { :; }
i=0
while [ $i -lt 100000 ]; do
    f
    i=$((i + 1))
done
