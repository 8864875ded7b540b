#!/bin/sh
# getopts over 16,384 positional parameters: 16,384 options, grouped and with arguments.
set -- -ab -c value -d
n=0
while [ "$n" -lt 12 ]; do
    set -- "$@" "$@"
    n=$((n + 1))
done
count=0
while getopts abc:d opt; do
    case $opt in
    c) count=$((count + 1)) ;;
    esac
done
[ "$count" -eq 4096 ] || echo "getopts_long: $count arguments" >&2
