#!/bin/sh
# Runs the benchmark workloads with yosk and with the peer shells found on this machine and
# prints each workload's time as a ratio to yosk's.
yosk=${1:-build/yosk}
dir=$(dirname "$0")
found=0
for w in "$dir"/*.sh; do
    [ "$(basename "$w")" = run.sh ] && continue
    [ -f "$w" ] || continue
    found=1
done
if [ "$found" = 0 ]; then
    echo "no benchmarks yet"
    exit 0
fi
