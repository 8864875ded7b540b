// Interim: coproc_flush, with no coprocess ever started.
// Coprocesses: a command run asynchronously with two pipes to the shell.
#include "execute_cmd.h"

void coproc_flush() {}
