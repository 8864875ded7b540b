#!/bin/sh
# A pipeline of three programs run 500 times.
i=0
while [ $i -lt 500 ]; do
    /bin/echo x | /bin/cat | /bin/cat >/dev/null
    i=$((i + 1))
done
