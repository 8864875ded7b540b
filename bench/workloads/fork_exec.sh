#!/bin/sh
# /bin/true run 2,000 times: fork, exec and wait.
i=0
while [ $i -lt 2000 ]; do
    /bin/true
    i=$((i + 1))
done
