#!/bin/sh
# Writes scripts/link-order.txt, the functions that the link places first (CMakeLists.txt): those
# a start of the shell runs, then those that reading and running ordinary scripts runs. A start
# then maps a few pages of the program's code instead of nearly all of it; the data a start uses
# is placed together in the same way. Run it with a built shell (it needs valgrind) after changes
# that rename or add much of what a start runs:
#   sh scripts/link-order.sh [build/yosk]
set -e
yosk=${1:-build/yosk}
out=$(dirname "$0")/link-order.txt
tmp=$(mktemp -d "${TMPDIR:-/tmp}/link-order.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Symbols by address, for the start-up code that the profile knows only by its address.
nm "$yosk" | awk 'NF == 3 { print $1, $3 }' >"$tmp/symbols"

# Each of the program's own functions that `yosk ARGS...` runs (its subshells included), as its
# own instruction count (not what it calls) and its mangled name.
profile() {
    valgrind --tool=callgrind --demangle=no --compress-strings=no \
        --callgrind-out-file="$tmp/cg.%p" "$yosk" "$@" </dev/null >/dev/null 2>&1
    awk -v prog="$yosk" -v symbols="$tmp/symbols" '
        BEGIN { while ((getline line < symbols) > 0) { split(line, f, " "); at[f[1]] = f[2] } }
        /^ob=/ { mine = (substr($0, 4) ~ ("/" prog "$") || substr($0, 4) == prog); next }
        /^fn=/ {
            name = ""
            if (mine) {
                name = substr($0, 4)
                sub(/\047[0-9]+$/, "", name)
                if (name ~ /^0x/)
                    name = at[sprintf("%016s", substr(name, 3))]
                else if (name ~ /^\(/)
                    name = "_start"
                if (name != "")
                    cost[name] += 0
            }
            next
        }
        # The line after calls= is the cost of the call, which belongs to the callee.
        /^calls=/ { skip = 1; next }
        /^[0-9+*-]/ {
            if (skip) { skip = 0; next }
            if (name != "") cost[name] += $2
        }
        END { for (n in cost) print cost[n], n }' "$tmp"/cg.*
    rm -f "$tmp"/cg.*
}

# The mangled names of the program's own functions that `yosk ARGS...` runs, sorted.
functions() {
    profile "$@" | awk '{ print $2 }' | sort -u
}

# The mangled names of the functions that carry most of the instructions `yosk ARGS...` runs,
# costliest first, until nine tenths of them are covered. Placed together, the inner loop of a
# script fits in fewer cache lines and pages.
hot_functions() {
    profile "$@" | sort -k1,1nr >"$tmp/costs"
    awk -v total="$(awk '{ t += $1 } END { print t }' "$tmp/costs")" \
        '$2 != "_start" { sum += $1; print $2; if (sum >= 0.9 * total) exit }' "$tmp/costs"
}

# The mangled names of the program's global and static data that `yosk ARGS...` reads or
# writes, in the order of first use. A page of them that is touched costs a fault, and every
# fork shares the pages that a start has touched, so the link places these together as well.
# Valgrind loads a position-independent program at 0x108000.
data() {
    nm -S --defined-only "$yosk" | awk 'NF == 4 && $3 ~ /^[bBdDuV]$/ { print $1, $2, $4 }' |
        sort >"$tmp/objects"
    valgrind --tool=lackey --trace-mem=yes --log-file="$tmp/mem.%p" "$yosk" "$@" \
        </dev/null >/dev/null 2>&1
    awk -v base=1081344 '
        function num(h,   i, n) {
            n = 0
            for (i = 1; i <= length(h); i++)
                n = n * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
            return n
        }
        # The object (by its index) that holds address a, or 0; the objects are sorted.
        function holder(a,   lo, hi, mid) {
            lo = 1
            hi = n_obj
            while (lo <= hi) {
                mid = int((lo + hi) / 2)
                if (a < start[mid])
                    hi = mid - 1
                else if (a >= end[mid])
                    lo = mid + 1
                else
                    return mid
            }
            return 0
        }
        FILENAME == ARGV[1] {
            n_obj++
            start[n_obj] = num($1)
            end[n_obj] = start[n_obj] + num($2)
            name[n_obj] = $3
            next
        }
        /^ [LSM] / {
            split($2, f, ",")
            a = num(f[1]) - base
            if (a in seen)
                next
            seen[a] = 1
            o = holder(a)
            if (o && !(name[o] in first))
                first[name[o]] = ++n_use
        }
        END { for (s in first) print first[s], s }' "$tmp/objects" "$tmp"/mem.* |
        sort -n | awk '{ print $2 }'
    rm -f "$tmp"/mem.*
}

i=0
while [ $i -lt 200 ]; do
    echo ": arg $i"
    echo true
    echo "test $i = $i"
    echo 'false || :'
    i=$((i + 1))
done >"$tmp/builtins.sh"
cat >"$tmp/script.sh" <<'EOF'
f() { local v=$1; echo "${v%x}" >/dev/null; return 0; }
i=0
while [ $i -lt 20 ]; do
    f "${i}x"
    case $i in 1*) x=one ;; *) x=other ;; esac
    if [[ $x == one ]] && (( i % 2 )); then s="$s$i"; fi
    s=${s//1/a}
    : "$@" $((i * 2)) "$x"
    i=$((i + 1))
done
for w in a b c; do printf '%s\n' "$w"; done | while read -r l; do echo "$l"; done
x=$(echo hi)
eval 'y=$x'
cat <<END >/dev/null
$y
END
set -- one two
shift
EOF

# The inner loops of the benchmarks, in one script.
cat >"$tmp/loop.sh" <<'EOF'
f() { :; }
g() { local a b="$1" c=x; a=$b$c; }
x=usr/local/share
i=0
while [ "$i" -lt 300 ]; do
    f
    g "$i"
    eval 'y=$i; z=$y'
    : "$x" "$x" "$x"
    a=${x#*/} b=${x%/*}
    case $i in 1*) c=one ;; *) c=other ;; esac
    i=$((i + 1))
done
EOF

functions -c : >"$tmp/start"
functions "$tmp/builtins.sh" >"$tmp/builtins"
functions "$tmp/script.sh" >"$tmp/script"
data -c : >"$tmp/data"
hot_functions "$tmp/loop.sh" >"$tmp/hot"
{
    echo "# Generated by scripts/link-order.sh: the functions that carry the inner loops of scripts,"
    echo "# costliest first, then the rest of those a start runs, then the rest of those ordinary"
    echo "# scripts run, then the data a start uses. Names the program no longer has are ignored by"
    echo "# the link."
    cat "$tmp/hot"
    sort -u "$tmp/hot" >"$tmp/hot.sorted"
    sort "$tmp/start" | comm -23 - "$tmp/hot.sorted" >"$tmp/start.rest"
    # The rest of the start in the order it was found.
    grep -Fxf "$tmp/start.rest" "$tmp/start" || :
    sort -u "$tmp/builtins" "$tmp/script" "$tmp/hot" | comm -23 - "$tmp/start" |
        comm -23 - "$tmp/hot.sorted"
    cat "$tmp/data"
} >"$out"
