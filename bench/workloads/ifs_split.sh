#!/bin/sh
# IFS splitting of a 10,000-field string, 20 times with the default IFS and 20 times with ':'.
# bench-setup: i=0; while [ $i -lt 10000 ]; do printf 'field%d ' $i; i=$((i + 1)); done >"$BENCH_TMP/fields.txt"
split_fields() {
    n=0
    while [ $n -lt 20 ]; do
        set -- $fields
        n=$((n + 1))
    done
    [ $# -eq 10000 ] || echo "ifs_split: $# fields" >&2
}
read -r fields <"$BENCH_TMP/fields.txt"
split_fields
fields=$(printf '%s' "$fields" | tr ' ' :)
IFS=:
split_fields
