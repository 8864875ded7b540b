#!/bin/sh
# Fails when two unwind entries of the program start at the same address: the unwinder's
# search table keeps one of them, and when that is an empty entry every exception thrown
# through the other function ends the process. The ordered link (CMakeLists.txt) could place an
# empty piece of code at the start of another function; this check makes such a link fail.
#   sh scripts/check-unwind.sh PROGRAM
program=${1:?usage: check-unwind.sh PROGRAM}
readelf --debug-dump=frames "$program" 2>/dev/null | awk -v program="$program" '
    / FDE / {
        split($0, part, "pc=")
        split(part[2], range, "\\.\\.")
        if (range[1] in seen) {
            printf "%s: two unwind entries start at 0x%s\n", program, range[1] > "/dev/stderr"
            bad = 1
        }
        seen[range[1]] = 1
        entries++
    }
    END {
        if (entries == 0) {
            printf "%s: no unwind entries found\n", program > "/dev/stderr"
            bad = 1
        }
        exit bad
    }'
