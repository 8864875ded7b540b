// Interim: give_terminal_to, notify_and_cleanup, set_job_control, set_maxchild, make_child,
// stop_pipeline, wait_for, kill_current_pipeline, terminate_current_pipeline, reap_dead_jobs,
// without_job_control, describe_pid, freeze_jobs_list, unfreeze_jobs_list, append_process,
// job_exit_status and set_sigchld_handler: one pipeline at a time, no job table.
// Processes and jobs: the job-control services the rest of the shell calls.
#include "jobs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "command.h"
#include "flags.h"
#include "variables.h"

pid_t shell_pgrp = -1;
int job_control = 0;
pid_t last_made_pid = -1;
pid_t last_asynchronous_pid = -1;
int already_making_children = 0;

namespace {
// The pids of the pipeline being built, and of the last foreground one made into a job.
std::vector<pid_t> building, foreground;
} // namespace

int give_terminal_to(pid_t, int) { return 0; }
void notify_and_cleanup() {}
int set_job_control(int) { return 0; }
void set_maxchild(int) {}

pid_t make_child(std::string, int async) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (!already_making_children) {
    building.clear();
    already_making_children = 1;
  }
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return pid;
  }
  if (pid == 0) {
    building.clear();
    already_making_children = 0;
    return 0;
  }
  building.push_back(pid);
  last_made_pid = pid;
  if (async)
    last_asynchronous_pid = pid;
  return pid;
}

int stop_pipeline(int async, std::unique_ptr<command>) {
  already_making_children = 0;
  if (!async)
    foreground = building;
  building.clear();
  return 0;
}

int wait_for(pid_t) {
  std::vector<int> statuses;
  for (pid_t p : foreground) {
    int st = 0;
    while (waitpid(p, &st, 0) < 0 && errno == EINTR) {
    }
    statuses.push_back(WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st));
  }
  foreground.clear();
  if (statuses.empty())
    return 0;
  set_pipestatus_array(statuses.data(), static_cast<int>(statuses.size()));
  int r = statuses.back();
  if (pipefail_opt)
    for (int s : statuses)
      if (s)
        r = s;
  return r;
}

void kill_current_pipeline() {
  building.clear();
  already_making_children = 0;
}
void terminate_current_pipeline() {
  for (pid_t p : building)
    kill(p, SIGKILL);
}
void reap_dead_jobs() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}
void without_job_control() { job_control = 0; }
void describe_pid(pid_t pid) { std::fprintf(stderr, "[1] %ld\n", static_cast<long>(pid)); }
void freeze_jobs_list() {}
void unfreeze_jobs_list() {}
void append_process(std::string, pid_t, int, int) {}
int job_exit_status(int) { return 0; }
void set_sigchld_handler() {}
