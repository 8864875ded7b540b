#!/bin/sh
# Command substitution 2,000 times: of a builtin and of a program, each assigned to a variable.
i=0
while [ $i -lt 2000 ]; do
    x=$(echo hi)
    y=$(/bin/echo hi)
    i=$((i + 1))
done
