#!/bin/sh
# (( )) as loop test and as arithmetic statement, 20,000 times.
i=0
n=0
while (( i < 20000 )); do
    (( n += i % 3 ))
    (( i++ ))
done
