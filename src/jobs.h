// Processes and jobs: the job-control services the rest of the shell calls.
#pragma once

#include <sys/types.h>

// $!: the pid of the last background child, -1 before the first.
extern pid_t last_asynchronous_pid;
// The shell's own process group.
extern pid_t shell_pgrp;

// Makes `pgrp` the terminal's foreground group when job control is on or `force` is set;
// 0 on success, -1 with errno kept.
int give_terminal_to(pid_t pgrp, int force);

// Reports jobs whose status changed and removes dead jobs from the table.
void notify_and_cleanup();

// Turns job control on or off; the previous state.
int set_job_control(int arg);
// The limit of remembered finished children, from CHILD_MAX (0: the system's default).
void set_maxchild(int nchild);
