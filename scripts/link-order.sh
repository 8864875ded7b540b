#!/bin/sh
# Writes scripts/link-order.txt, the functions that the link places first (CMakeLists.txt): those
# a start of the shell runs and those its forked children run, then those that reading and
# running ordinary scripts runs. A start and a child then map a few pages of the program's code
# instead of nearly all of it; the data a loop of forks writes and the data a start uses are
# placed together in the same way. Run it with a built shell (it needs valgrind) after changes
# that rename or add much of what a start or a child runs:
#   sh scripts/link-order.sh [build/yosk]
set -e
yosk=${1:-build/yosk}
out=$(dirname "$0")/link-order.txt
tmp=$(mktemp -d "${TMPDIR:-/tmp}/link-order.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Symbols by address, for the start-up code that the profile knows only by its address.
nm "$yosk" | awk 'NF == 3 { print $1, $3 }' >"$tmp/symbols"

# Runs `yosk ARGS...` under callgrind, with a profile and a log for each process.
run_profile() {
    rm -f "$tmp"/cg.* "$tmp"/log.*
    valgrind --tool=callgrind --demangle=no --compress-strings=no \
        --callgrind-out-file="$tmp/cg.%p" --log-file="$tmp/log.%p" "$yosk" "$@" \
        </dev/null >/dev/null 2>&1
}

# The process id of the shell itself among the logs $tmp/PREFIX.PID: the one whose parent has no
# log.
shell_pid() {
    for log in "$tmp/$1".*; do
        ppid=$(sed -n 's/^==[0-9]*== Parent PID: //p' "$log" | head -n 1)
        [ -e "$tmp/$1.$ppid" ] || echo "${log##*.}"
    done
}

# Each of the program's own functions that the profiles named run, as its own instruction count
# (not what it calls) and its mangled name.
costs() {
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
        END { for (n in cost) print cost[n], n }' "$@"
}

# The costs of the functions that `yosk ARGS...` runs, its subshells included.
profile() {
    run_profile "$@"
    costs "$tmp"/cg.*
}

# The mangled names of the program's functions that the children `yosk ARGS...` forks run (not
# the shell itself), costliest first. A child's page table starts without the program's code,
# so each page of it that a child runs costs the child a fault: placed together, the code of a
# child takes few pages.
child_functions() {
    run_profile "$@"
    rm -f "$tmp/cg.$(shell_pid log)"
    costs "$tmp"/cg.* | sort -k1,1nr | awk '{ print $2 }'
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

# An awk function: the value of a hexadecimal number in lower case, as nm and valgrind write them.
hex_awk='
function num(h,   i, n) {
    n = 0
    for (i = 1; i <= length(h); i++)
        n = n * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
    return n
}'

# The program's global and static data, sorted by address, for the traces below.
nm -S --defined-only "$yosk" | awk 'NF == 4 && $3 ~ /^[bBdDuV]$/ { print $1, $2, $4 }' |
    sort >"$tmp/objects"

# Runs `yosk ARGS...` with a trace of its memory accesses, one log for each process.
trace() {
    rm -f "$tmp"/mem.*
    valgrind --tool=lackey --trace-mem=yes --log-file="$tmp/mem.%p" "$yosk" "$@" \
        </dev/null >/dev/null 2>&1
}

# The program's objects that the accesses in the logs named touch: with mode=first their
# mangled names in the order of first use, with mode=stores the number of stores to each and its
# name. Valgrind loads a position-independent program at 0x108000.
objects_used() {
    mode=$1
    shift
    awk -v base=1081344 -v mode="$mode" "$hex_awk"'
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
            if (mode == "stores" && $1 == "L")
                next
            split($2, f, ",")
            if (!(f[1] in at))
                at[f[1]] = holder(num(f[1]) - base)
            o = at[f[1]]
            if (!o)
                next
            if (mode == "stores")
                stores[name[o]]++
            else if (!(name[o] in first))
                first[name[o]] = ++n_use
        }
        END {
            if (mode == "stores")
                for (s in stores) print stores[s], s
            else
                for (s in first) print first[s], s
        }' "$tmp/objects" "$@"
}

# The mangled names of the program's global and static data that `yosk ARGS...` reads or
# writes, in the order of first use. A page of them that is touched costs a fault, and every
# fork shares the pages that a start has touched, so the link places these together as well.
data() {
    trace "$@"
    objects_used first "$tmp"/mem.* | sort -n | awk '{ print $2 }'
}

# The mangled names of the objects that the shell itself writes in every round of a loop
# script, LOOP with a round count for its $1, in the order of first use, then those that its
# forked children write. After a fork each page the shell writes costs it a fault and a copy of
# the page while the child lives, and each page a child writes costs the child the same, so the
# objects a loop of forks writes go together on as few pages as possible.
loop_data() {
    trace "$1" 2
    objects_used stores "$tmp/mem.$(shell_pid mem)" >"$tmp/stores.2"
    trace "$1" 6
    shell=$tmp/mem.$(shell_pid mem)
    objects_used stores "$shell" >"$tmp/stores.6"
    objects_used first "$shell" >"$tmp/first.6"
    rm -f "$shell"
    objects_used stores "$tmp"/mem.* >"$tmp/child_stores"
    objects_used first "$tmp"/mem.* >"$tmp/child_first"
    # Four more rounds, at least four more stores. Objects larger than a page (buffers whose
    # header fields are what a round writes) go after the others of their kind, so that the
    # small ones share pages, and the shell's go before the children's.
    awk "$hex_awk"'
         FILENAME == ARGV[1] { big[$3] = num($2) > 4096; next }
         FILENAME == ARGV[2] { before[$2] = $1; next }
         FILENAME == ARGV[3] { if ($1 - before[$2] >= 4) each[$2] = 1; next }
         FILENAME == ARGV[4] { child[$2] = 1; next }
         FILENAME == ARGV[5] { if ($2 in each) print big[$2] ? 1 : 0, $1, $2; next }
         ($2 in child) && !($2 in each) { print big[$2] ? 3 : 2, $1, $2 }' \
        "$tmp/objects" "$tmp/stores.2" "$tmp/stores.6" "$tmp/child_stores" "$tmp/first.6" \
        "$tmp/child_first" | sort -k1,1n -k2,2n | awk '{ print $3 }'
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

# A loop of forks: command substitution of a builtin and of a program, a program, a pipeline and
# a subshell, $1 rounds.
cat >"$tmp/forks.sh" <<'EOF'
i=0
while [ $i -lt "$1" ]; do
    x=$(echo hi)
    y=$(/bin/echo hi)
    /bin/true
    /bin/echo x | /bin/cat >/dev/null
    (:)
    i=$((i + 1))
done
EOF

functions -c : >"$tmp/start"
functions "$tmp/builtins.sh" >"$tmp/builtins"
functions "$tmp/script.sh" >"$tmp/script"
data -c : >"$tmp/data"
loop_data "$tmp/forks.sh" >"$tmp/loop_data"
child_functions "$tmp/forks.sh" 1 >"$tmp/child"
hot_functions "$tmp/loop.sh" >"$tmp/hot"
{
    echo "# Generated by scripts/link-order.sh: the functions that a start runs and forked children"
    echo "# do not, then those that both run, then the rest of those that forked children run, then"
    echo "# the rest of those that carry the inner loops of scripts, costliest first, then the rest"
    echo "# of those ordinary scripts run, then the data a loop of forks writes in every round and"
    echo "# the data its children write, then the rest of the data a start uses. Names the program"
    echo "# no longer has are ignored by the link."
    sort -u "$tmp/child" >"$tmp/child.sorted"
    # The start and the children each run code on pages of their own, sharing those in between.
    comm -23 "$tmp/start" "$tmp/child.sorted"
    grep -Fxf "$tmp/start" "$tmp/child" || :
    grep -Fxvf "$tmp/start" "$tmp/child" || :
    sort -u "$tmp/start" "$tmp/child" >"$tmp/placed"
    grep -Fxvf "$tmp/placed" "$tmp/hot" || :
    sort -u "$tmp/builtins" "$tmp/script" | comm -23 - "$tmp/placed" | grep -Fxvf "$tmp/hot" || :
    cat "$tmp/loop_data"
    grep -Fxvf "$tmp/loop_data" "$tmp/data" || :
} >"$out"
