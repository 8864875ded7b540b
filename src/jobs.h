// Processes and jobs: the job-control services the rest of the shell calls.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

struct command;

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
// The pid of the last child forked.
extern pid_t last_made_pid;
// The pid of the last background child ($!).
extern pid_t last_asynchronous_pid;
// A pipeline is being built: the next fork joins it.
extern int already_making_children;

// Forks; the child's pid in the parent, 0 in the child. command is the child's text.
pid_t make_child(std::string command, int async);
// Makes a job of the pipeline being built; its index.
int stop_pipeline(int async, std::unique_ptr<command> deferred);
// Waits for pid (any child for -1); its status.
int wait_for(pid_t pid);
// Forgets the pipeline being built.
void kill_current_pipeline();
// Sends SIGKILL to the processes of the pipeline being built.
void terminate_current_pipeline();
// Deletes the dead jobs that have been reported.
void reap_dead_jobs();
// Job control off; the child forgets the parent's jobs.
void without_job_control();
// "[%d] %ld": the job number and pid of a background child.
void describe_pid(pid_t pid);
// Jobs are not deleted while frozen.
void freeze_jobs_list();
void unfreeze_jobs_list();
// Adds a process that has already finished to job `index`.
void append_process(std::string command, pid_t pid, int status, int index);
// The status of job `index` (pipefail applied).
int job_exit_status(int index);
// Installs the SIGCHLD handler.
void set_sigchld_handler();
