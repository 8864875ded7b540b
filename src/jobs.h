// Processes and jobs: the records of forked children, the job table, building pipelines into
// jobs, forking, the terminal's process group, and waiting for and reaping children.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdio_ext.h>
#include <string>
#include <sys/types.h>
#include <termios.h>

#include "command.h"

// States of a process record.
inline constexpr int PROC_DONE = 0;
inline constexpr int PROC_RUNNING = 1;

// One child process. The processes of a pipeline or job form a circular list owned by whoever
// holds the list (the pipeline being built or a job); discard_pipeline frees it.
struct process {
  process *next = nullptr;
  pid_t pid = 0;                      // 0 once the pid has been reused by a newer child
  int status = 0;                     // the wait status as waitpid reported it; 0 while running
  int running = PROC_RUNNING;         // PROC_RUNNING or PROC_DONE (ended or stopped)
  std::optional<std::string> command; // the text the process runs
};

// Job states.
inline constexpr int JS_NONE = -1;
inline constexpr int JS_RUNNING = 1;
inline constexpr int JS_STOPPED = 2;
inline constexpr int JS_DEAD = 4;

// Job flags.
inline constexpr int JF_FOREGROUND = 0x1;
inline constexpr int JF_NOTIFIED = 0x2;
inline constexpr int JF_JOB_CONTROL = 0x4;
inline constexpr int JF_NO_HANGUP = 0x8;
inline constexpr int JF_ASYNC = 0x20;

// One entry of the job table.
struct job {
  std::string working_directory; // where the shell was when the job was made
  process *processes = nullptr;  // first process, in pipeline order; owned
  pid_t pgrp = 0;
  int state = JS_RUNNING;
  int flags = 0;
  std::unique_ptr<command> deferred_command; // handed over by stop_pipeline's caller
  void (*cleanup_function)(void *) = nullptr;
  void *cleanup_argument = nullptr;

  job() = default;
  job(const job &) = delete;
  job &operator=(const job &) = delete;
  ~job();
};

// Statistics and indices of the job table.
struct job_stats {
  std::int64_t child_max = -1; // statuses of reaped children kept; -1 until set
  int living_children = 0;
  int reaped_children = 0;
  int children_in_jobs = 0;
  int total_forked = 0;
  int total_reaped = 0;
  int job_slots = 0;
  int last_index = 0;
  int first_index = 0;
  int job_count = 0;
  int dead_count = 0;
  int current = -1;
  int previous = -1;
  job *last_made_job = nullptr;
  job *last_async_job = nullptr;
};

// The saved status of a reaped process.
struct bgp_entry {
  bgp_entry *next = nullptr;
  pid_t pid = 0;
  int status = 0;
};

// Saved statuses of reaped processes, oldest first.
struct bgp_list {
  bgp_entry *head = nullptr;
  bgp_entry *tail = nullptr;
  int count = 0;
};

// The job table: job_slots entries, null for a free slot; empty until the first job is stored.
extern std::unique_ptr<std::unique_ptr<job>[]> jobs;
// The table's statistics.
extern job_stats js;
// Statuses of reaped processes whose jobs are gone, for `wait pid`.
extern bgp_list bgpids;

// The pid of the last child forked, -1 before the first.
extern pid_t last_made_pid;
// $!: the pid of the last background child, -1 before the first.
extern pid_t last_asynchronous_pid;
// While non-zero no job is deleted.
extern int jobs_list_frozen;
// Job control is on.
extern int job_control;
// The shell's own process group.
extern pid_t shell_pgrp;
// The terminal's foreground process group as the shell last set or saw it.
extern pid_t terminal_pgrp;
// The shell's terminal descriptor, -1 when none.
extern int shell_tty;
// The process group the shell was started in, -1 when job control was never set up.
extern pid_t original_pgrp;
// The terminal attributes the shell keeps for itself.
extern struct termios shell_tty_info;
// shopt checkwinsize: refresh LINES and COLUMNS after a foreground job.
extern int check_window_size;

// The pipeline being built: its newest process, whose next is the oldest; null when none.
extern process *the_pipeline;
// A pipeline is being built: the next make_child continues it.
extern int already_making_children;
// Process group of the pipeline being built, 0 until chosen.
extern pid_t pipeline_pgrp;

// Reaping.
// SIGCHLD signals received and not yet answered by a collection pass.
extern volatile std::sig_atomic_t sigchld;
// While raised, reaping that would happen on a SIGCHLD is left for later.
extern int queue_sigchld;
// Above 0 while wait_for is inside waitchld.
extern int waiting_for_child;
// A SIGINT arrived while the shell waited for a foreground child without job control.
extern volatile std::sig_atomic_t wait_sigint_received;
// After such a SIGINT: the child handled it itself instead of dying from it.
extern int child_caught_sigint;
// The signal that killed the last foreground command, 0 if none.
extern int last_command_exit_signal;
// The signal that interrupted the `wait` builtin, 0 if none. Handlers set it only while `wait`
// runs, and the waits below return 128 plus it at once while it is set: `wait` clears it when it
// starts and when it returns.
extern volatile std::sig_atomic_t wait_signal_received;

// Flags of delete_job.
inline constexpr int DJ_WARN_STOPPED = 0x1;
inline constexpr int DJ_NO_SAVE_STATUS = 0x2;

// The job table.
void init_job_stats();
const char *current_working_directory();
std::string job_working_directory();
int processes_in_job(int job);
void add_process(std::optional<std::string> name, pid_t pid);
void append_process(std::optional<std::string> name, pid_t pid, int status, int job);
int discard_pipeline(process *chain);
void delete_job(int job_index, int dflags);
void delete_old_job(pid_t pid);
void cleanup_dead_jobs();
void reap_dead_jobs();
int compact_jobs_list(int flags);
void set_maxchild(int nchild);

// Saved statuses of reaped processes.
void bgp_add(pid_t pid, int status);
int bgp_delete(pid_t pid);
int bgp_search(pid_t pid);
void bgp_clear();
void bgp_prune();

// Current job and lookups.
void set_current_job(int job);
void reset_current();
int find_job(pid_t pid, int alive_only, process **procp);
process *find_pipeline(pid_t pid, int alive_only, int *jobp);
process *find_process(pid_t pid, int alive_only, int *jobp);
int get_job_by_pid(pid_t pid, int block);
process *find_last_proc(int job, int block);
pid_t find_last_pid(int job, int block);
void mark_all_jobs_as_dead();
void mark_dead_jobs_as_notified(int force);
void delete_all_jobs(int running_only);
void freeze_jobs_list();
void unfreeze_jobs_list();
void terminate_current_pipeline();
// Calls func (job, arg1, arg2, index) for each job in index order, with SIGCHLD blocked, until
// one returns non-zero; that result, else 0.
int map_over_jobs(int (*func)(job *, int, int, int), int arg1, int arg2);
void nohup_job(int job);
void nohup_all_jobs(int running_only);

// Resuming and signalling jobs.
void set_job_running(int job);
// Resumes a job in the foreground (its status) or background (0); -1 when it has ended.
int start_job(int job, int foreground);
// kill, or for a group the job's processes or process group; the result of the last send.
int kill_pid(pid_t pid, int sig, int group);

// Building pipelines into jobs.
void making_children();
void stop_making_children();
void start_pipeline();
void cleanup_the_pipeline();
void kill_current_pipeline();
void save_pipeline(int clear);
void restore_pipeline(int discard);
int stop_pipeline(int async, std::unique_ptr<command> deferred);

// Blocks SIGCHLD for its lifetime and then puts the previous mask back, also when a jump to the
// top level passes through.
class [[nodiscard]] sigchld_blocked {
public:
  sigchld_blocked() noexcept;
  ~sigchld_blocked();
  sigchld_blocked(const sigchld_blocked &) = delete;
  sigchld_blocked &operator=(const sigchld_blocked &) = delete;

private:
  sigset_t saved_;
};

// Process creation and the terminal.
pid_t make_child(std::optional<std::string> command, int async_p);
// Flushes stream when it holds output. An empty one is left alone: even an empty flush takes the
// stream's lock, writing pages of the C library that a fork has just made shared.
[[gnu::always_inline]] inline void flush_pending_output(std::FILE *stream) {
  if (__fpending(stream) != 0)
    std::fflush(stream);
}

// What a child about to run a program does before execve, all of it prepared by the parent: the
// program, its arguments and environment, standard input from /dev/null for a background
// command, the descriptors to close and the pipe ends to connect.
// One redirection a spawned child makes: path opened with open_flags onto fd (and standard
// error made a copy of it when err_too), or, without a path, from_fd copied onto fd.
struct spawn_redirect {
  int fd = 0;
  const char *path = nullptr;
  int open_flags = 0;
  bool err_too = false;
  int from_fd = -1;
};
struct spawn_request {
  const char *path = nullptr;
  char **argv = nullptr;
  char **envp = nullptr;
  bool stdin_null = false;
  const char *close_marks = nullptr; // descriptor i is closed when close_marks[i] is set
  int close_count = 0;
  int pipe_in = -1;
  int pipe_out = -1;
  const spawn_redirect *redirects = nullptr;
  int redirect_count = 0;
};
// The inherited signal dispositions were looked up while the shell was interactive, so being
// ignored on entry no longer tells which of them were ignored (an interactive shell's children).
extern int inherited_interactive_signals;
// The signal state is one in which spawn_child gives the program exactly the dispositions and
// mask that a forked child setting itself up would: no job control, not interactive, no signal
// trapped and no fatal signal waiting.
bool can_spawn_child();
// make_child for a child that only runs a program: it shares the shell's memory until its exec,
// so nothing is copied. Returns the pid, recorded as make_child records it; or -1 when the
// program could not be started so (nothing is recorded then, and the caller forks, which reports
// what went wrong). command is moved from only on success.
pid_t spawn_child(std::optional<std::string> &command, int async_p, const spawn_request &request);
void ignore_tty_job_signals();
void default_tty_job_signals();
int get_tty_state();
int set_tty_state();
int give_terminal_to(pid_t pgrp, int force);
int maybe_give_terminal_to(pid_t opgrp, pid_t npgrp, int flags);

// Waiting and reaping.
void sigchld_handler(int sig);
void set_sigchld_handler();
int waitchld(pid_t wpid, int block);
int set_job_status_and_cleanup(int job);
void setjstatus(int job);
int wait_for(pid_t pid);
int wait_for_single_pid(pid_t pid);
void wait_for_background_pids();
int wait_for_job(int job);
int wait_for_any_job();
void wait_sigint_handler(int sig);
void restore_sigint_handler();
int raw_job_exit_status(int job);
int job_exit_status(int job);
int job_exit_signal(int job);
int job_signal_status(int job);
int process_exit_status(int status);
int process_exit_signal(int status);

// Children whose SIGCHLD has been counted but who have not been collected yet are reaped here;
// the handler itself never reaps. Called at the shell's safe points.
inline void reap_signalled_children() {
  if (sigchld && queue_sigchld == 0)
    waitchld(-1, 0);
}

// Job-control set-up.
int initialize_job_control(int force);
// Job control set up again after a failed exec in a shell that goes on.
void restart_job_control();
int set_job_control(int arg);
void without_job_control();
// A script with job control has its own stop handlers installed.
bool jobs_have_stop_handlers();
// A hook for terminals that need a job-control line discipline; 0.
int set_new_line_discipline(int tty);

// Formats of job listings.
inline constexpr int JLIST_NORMAL = 0;
inline constexpr int JLIST_LONG = 1;
inline constexpr int JLIST_PIDS_ONLY = 2;
inline constexpr int JLIST_CHANGED_ONLY = 3;
inline constexpr int JLIST_NO_PREFIX = 4;

// Job status texts and listings.
const char *j_strsignal(int sig);
const char *printable_job_status(int job, const process *p, int format);
void print_pipeline(const process *p, int job, int format, std::FILE *stream);
// Prints one job in a format and marks it reported.
void pretty_print_job(int job, int format, std::FILE *stream);
int list_one_job(job *j, int format, int ignore, int job_index);
void list_all_jobs(int format);
void list_running_jobs(int format);
void list_stopped_jobs(int format);

// Job status reports: changed jobs are reported, then reported dead jobs removed.
void notify_of_job_status();
void notify_and_cleanup();
// "[%d] %ld": the job number and pid of a background child, on standard error.
void describe_pid(pid_t pid);

// The job-control signal dispositions.
void initialize_job_signals();
// Before the shell ends: stopped jobs are continued and the terminal handed back.
void end_job_control();
// Sends SIGHUP (and SIGCONT to stopped jobs) to every job not marked to be spared.
void hangup_all_jobs();
// Every stopped job gets SIGTERM, then SIGCONT.
void terminate_stopped_jobs();
// The number of jobs that are not dead.
int count_all_jobs();
