// Interim: give_terminal_to, notify_and_cleanup, set_job_control, set_maxchild,
// initialize_job_control, initialize_job_signals, end_job_control, hangup_all_jobs, get_tty_state,
// count_all_jobs and unfreeze_jobs_list, for a shell that never has job control on and never
// starts a background job.
// Processes and jobs: the job-control services the rest of the shell calls.
#include "jobs.h"

pid_t shell_pgrp = -1;

// Job control is never on yet, so there is no terminal to hand over.
int give_terminal_to(pid_t, int) { return 0; }

// Nothing is ever started in the background yet, so there is nothing to report.
void notify_and_cleanup() {}

// Job control stays off without a terminal.
int set_job_control(int) { return 0; }
void set_maxchild(int) {}

int job_control = 0;
int initialize_job_control(int) { return 0; }
void initialize_job_signals() {}
void end_job_control() {}
void hangup_all_jobs() {}
int get_tty_state() { return 0; }
int count_all_jobs() { return 0; }
void unfreeze_jobs_list() {}
