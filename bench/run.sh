#!/bin/sh
# Runs the benchmarks: the unit-level programs built with the shell, then each shell workload
# (bench/workloads/*.sh) with yosk and with the peer shells, a few runs each, printed as a
# table of median times with yosk's ratio to the fastest peer; then the resident memory of a
# shell that has just started.
#
# A workload is run as `SHELL FILE`. Comment lines in it may say
#   # bench-setup: COMMAND    run once by this runner before timing, with $BENCH_TMP set
#   # bench-command: ARGS     run `SHELL ARGS` instead of the file (ARGS may use $BENCH_TMP)
#   # bench-repeat: N         run the command N times per timed run
# BENCH_RUNS (default 5) sets the number of timed runs; BENCH_WORKLOADS (names without .sh)
# runs only those workloads.
#
# Usage: run.sh [YOSK [YOSK_OTHER]]. YOSK_OTHER is yosk built with the other allocator setting
# (YOSK_MALLOC, see the README); it gets a column and a ratio of its own.
yosk=${1:-build/yosk}
yosk_other=${2:-}
dir=$(dirname "$0")
builddir=$(dirname "$yosk")
runs=${BENCH_RUNS:-5}
# Peer shells as binary:package of the Debian archive.
peer_list="dash:dash mksh:mksh zsh:zsh ksh:ksh"
limit=120

for prog in "$builddir"/bench/*; do
    [ -f "$prog" ] && [ -x "$prog" ] || continue
    "$prog" || echo "$(basename "$prog"): failed"
done

BENCH_TMP=$(mktemp -d "${TMPDIR:-/tmp}/yosk-bench.XXXXXX") || exit 1
export BENCH_TMP
trap 'rm -rf "$BENCH_TMP"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Installs the peers that are missing when run as root; names the skipped ones otherwise.
missing=
for p in $peer_list; do
    command -v "${p%%:*}" >/dev/null 2>&1 || missing="$missing ${p#*:}"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "installing peer shells:$missing"
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null 2>&1 ||
            { apt-get update -qq >/dev/null 2>&1 &&
                DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null 2>&1; } ||
            echo "note: could not install:$missing"
    else
        echo "note: peer shells not installed, skipped:$missing (run as root to install them)"
    fi
fi
shells="yosk:$yosk"
nyosk=1
if [ -n "$yosk_other" ]; then
    shells="$shells yosk-m:$yosk_other"
    nyosk=2
fi
peers=
for p in $peer_list; do
    b=${p%%:*}
    path=$(command -v "$b" 2>/dev/null) || continue
    shells="$shells $b:$path"
    peers="$peers $b"
done

# A single run of a long workload is stopped after $limit seconds; repeated short commands are
# not wrapped, so that the wrapper's own start-up does not blur theirs.
run_limited() {
    if [ "$repeat" = 1 ] && command -v timeout >/dev/null 2>&1; then
        timeout "$limit" "$@"
    else
        "$@"
    fi
}

# The value of a "# bench-KEY:" line of a workload, or nothing.
directive() {
    sed -n "s/^# bench-$2: *//p" "$1" | head -n 1
}

# Microseconds taken by one timed run of the command under one shell; fails when the shell
# failed: a non-zero status, or any message on standard error (a shell that does not know a
# construct may report it and still leave a loop with status 0, having done no work).
time_once() {
    sh_path=$1 args=$2 repeat=$3
    errors=$BENCH_TMP/stderr
    start=$(date +%s%N)
    n=0
    while [ "$n" -lt "$repeat" ]; do
        eval "run_limited \"\$sh_path\" $args" >/dev/null 2>"$errors" </dev/null || return 1
        [ -s "$errors" ] && return 1
        n=$((n + 1))
    done
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

median() {
    sort -n | awk '{ v[NR] = $1 } END {
        if (NR == 0) exit 1
        if (NR % 2) print v[(NR + 1) / 2]; else printf "%d\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Each shell's median over the runs of one workload, or "failed", in the order of $shells, into
# $values. The runs go round the shells, one run of each at a time, so that a machine whose
# speed drifts while a workload is timed slows every shell alike.
measure_all() {
    m_args=$1 m_repeat=$2
    i=0
    for s in $shells; do
        i=$((i + 1))
        eval "times_$i="
    done
    r=0
    while [ "$r" -lt "$runs" ]; do
        i=0
        for s in $shells; do
            i=$((i + 1))
            eval "cur=\$times_$i"
            [ "$cur" = failed ] && continue
            if t=$(time_once "${s#*:}" "$m_args" "$m_repeat"); then
                eval "times_$i=\"\$cur \$t\""
            else
                eval "times_$i=failed"
            fi
        done
        r=$((r + 1))
    done
    values=
    i=0
    for s in $shells; do
        i=$((i + 1))
        eval "cur=\$times_$i"
        if [ "$cur" = failed ]; then
            values="$values failed"
        else
            # shellcheck disable=SC2086
            values="$values $(printf '%s\n' $cur | median)"
        fi
    done
}

# One table row: the name, each shell's value, and each yosk's ratio to the best peer (the
# lowest value); the first $nyosk values are yosk's, the rest the peers'. fmt turns a value into
# its printed form.
print_row() {
    name=$1 fmt=$2
    shift 2
    printf '%-16s' "$name"
    best=
    k=0
    for v in "$@"; do
        k=$((k + 1))
        if [ "$v" = failed ]; then
            printf ' %10s' failed
        else
            printf ' %10s' "$(echo "$v" | awk "{ $fmt }")"
            if [ "$k" -gt "$nyosk" ] && { [ -z "$best" ] || [ "$v" -lt "$best" ]; }; then
                best=$v
            fi
        fi
    done
    k=0
    for yv in "$@"; do
        k=$((k + 1))
        [ "$k" -le "$nyosk" ] || break
        if [ "$yv" = failed ] || [ -z "$best" ] || [ "$best" -le 0 ]; then
            printf ' %8s' -
        else
            printf ' %8s' "$(echo "$yv $best" | awk '{ printf "%.2f", $1 / $2 }')"
        fi
    done
    echo
}

header() {
    printf '%-16s' "$1"
    for s in $shells; do
        printf ' %10s' "${s%%:*}"
    done
    printf ' %8s' ratio
    [ "$nyosk" = 1 ] || printf ' %8s' ratio-m
    echo
}

echo
echo "median of $runs runs, seconds; ratio is yosk's time over the fastest peer's"
[ "$nyosk" = 1 ] || echo "yosk-m and ratio-m: yosk built with the other allocator setting ($yosk_other)"
header workload
found=0
for w in "$dir"/workloads/*.sh; do
    [ -f "$w" ] || continue
    if [ -n "${BENCH_WORKLOADS:-}" ]; then
        case " $BENCH_WORKLOADS " in
        *" $(basename "$w" .sh) "*) ;;
        *) continue ;;
        esac
    fi
    found=1
    setup=$(directive "$w" setup)
    if [ -n "$setup" ]; then
        sh -c "$setup" || { echo "$(basename "$w" .sh): setup failed"; continue; }
    fi
    args=$(directive "$w" command)
    [ -n "$args" ] || args="\"$w\""
    repeat=$(directive "$w" repeat)
    [ -n "$repeat" ] || repeat=1
    measure_all "$args" "$repeat"
    # shellcheck disable=SC2086
    print_row "$(basename "$w" .sh)" 'printf "%.3f", $1 / 1000000' $values
done
[ "$found" = 1 ] || echo "no shell workloads"

# Resident memory of `-c :`, in KiB, by the median of the runs.
rss_tool=$builddir/bench/tools/maxrss
if [ -x "$rss_tool" ]; then
    echo
    echo "resident memory of a shell running -c :, KiB; ratio is yosk's over the smallest peer's"
    header memory
    values=
    for s in $shells; do
        sh_path=${s#*:}
        sizes=
        r=0
        while [ "$r" -lt "$runs" ]; do
            kib=$("$rss_tool" "$sh_path" -c : 2>/dev/null </dev/null) || { sizes=failed; break; }
            sizes="$sizes $kib"
            r=$((r + 1))
        done
        if [ "$sizes" = failed ]; then
            values="$values failed"
        else
            # shellcheck disable=SC2086
            values="$values $(printf '%s\n' $sizes | median)"
        fi
    done
    # shellcheck disable=SC2086
    print_row "-c :" 'printf "%d", $1' $values
fi
