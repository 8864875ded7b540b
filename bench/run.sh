#!/bin/sh
# Runs the benchmarks: the unit-level programs built with the shell, then each shell workload
# (bench/workloads/*.sh) with yosk and with the peer shells found on this machine, reported as
# the ratio of each peer's time to yosk's.
yosk=${1:-build/yosk}
dir=$(dirname "$0")
builddir=$(dirname "$yosk")

for prog in "$builddir"/bench/*; do
    [ -f "$prog" ] && [ -x "$prog" ] || continue
    "$prog" || echo "$(basename "$prog"): failed"
done

# Seconds taken by one run of a workload under one shell, or nothing when it failed.
time_of() {
    start=$(date +%s.%N)
    "$1" "$2" >/dev/null 2>&1 || return 1
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

found=0
for w in "$dir"/workloads/*.sh; do
    [ -f "$w" ] || continue
    found=1
    name=$(basename "$w" .sh)
    base=$(time_of "$yosk" "$w") || { echo "$name: yosk failed"; continue; }
    line="$name: yosk ${base}s"
    for peer in sh dash ksh mksh zsh; do
        p=$(command -v "$peer") || continue
        t=$(time_of "$p" "$w") || continue
        line="$line, $peer $(echo "$t $base" | awk '{ if ($2 > 0) printf "%.2fx", $1 / $2; else print "-" }')"
    done
    echo "$line"
done
[ "$found" = 1 ] || echo "no shell workloads yet: the shell does not run scripts yet"
