#!/bin/sh
# A function with local variables, called 20,000 times.
# Shells without `local' use typeset.
command -v local >/dev/null 2>&1 || alias local=typeset
f() {
    local a b="$1" c=x
    a=$b$c
}
i=0
while [ "$i" -lt 20000 ]; do
    f "$i"
    i=$((i + 1))
done
