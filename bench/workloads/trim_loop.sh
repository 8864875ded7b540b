#!/bin/sh
# ${x#*/} and ${x%/*} expanded 100,000 times each.
x=usr/local/share/doc
i=0
while [ "$i" -lt 20000 ]; do
    a=${x#*/} b=${x%/*} c=${x#*/} d=${x%/*} e=${x#*/}
    f=${x%/*} g=${x#*/} h=${x%/*} j=${x#*/} k=${x%/*}
    i=$((i + 1))
done
