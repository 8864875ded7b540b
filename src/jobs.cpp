// Processes and jobs: the job-control services the rest of the shell calls.
#include "jobs.h"

pid_t shell_pgrp = -1;

// Job control is never on yet, so there is no terminal to hand over.
int give_terminal_to(pid_t, int) { return 0; }

// Nothing is ever started in the background yet, so there is nothing to report.
void notify_and_cleanup() {}
