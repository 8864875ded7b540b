// Processes and jobs: the job-control services the rest of the shell calls.
#pragma once

#include <sys/types.h>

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

// Job control is on.
extern int job_control;
// Sets up job control at start-up; the job-control signal dispositions.
int initialize_job_control(int force);
void initialize_job_signals();
// Before the shell ends: stopped jobs are continued and the terminal handed back.
void end_job_control();
// Sends SIGHUP (and SIGCONT to stopped jobs) to every job not marked to be spared.
void hangup_all_jobs();
// Records the terminal's attributes: 0, or -1.
int get_tty_state();
// The number of jobs that are not dead.
int count_all_jobs();
// Allows jobs to be removed from the job table again.
void unfreeze_jobs_list();
