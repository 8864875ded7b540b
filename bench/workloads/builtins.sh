#!/bin/sh
# Reading and running a script of 10,000 simple builtin commands.
# bench-setup: i=0; while [ $i -lt 2500 ]; do echo ": arg $i"; echo true; echo "test $i = $i"; echo 'false || :'; i=$((i + 1)); done >"$BENCH_TMP/builtins.sh"
# bench-command: "$BENCH_TMP/builtins.sh"
:
