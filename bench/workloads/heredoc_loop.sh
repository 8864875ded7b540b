#!/bin/sh
# A here-document with an expansion read by a builtin, 2,000 times.
i=0
while [ $i -lt 2000 ]; do
    read -r word rest <<EOF_DOC
value $i and more
EOF_DOC
    i=$((i + 1))
done
[ "$word $rest" = "value 1999 and more" ] || echo "heredoc_loop: $word $rest" >&2
