// Interim: notify_of_job_status, which marks jobs as reported but prints nothing.
// Job status texts and notification: telling the user which jobs have changed, and the line that
// announces a background job.
#include <cstdio>
#include <sys/wait.h>

#include "builtins/evalfile.h"
#include "error.h"
#include "execute_cmd.h"
#include "jobs.h"
#include "shell.h"

namespace {
constexpr int NO_JOB = -1;
} // namespace

void describe_pid(pid_t pid) {
  sigchld_blocked blocked;
  int job_index = find_job(pid, 0, nullptr);
  if (job_index == NO_JOB)
    programming_error("describe_pid: %ld: no such pid", static_cast<long>(pid));
  std::fprintf(stderr, "[%d] %ld\n", job_index + 1, static_cast<long>(pid));
}

void notify_of_job_status() {
  if (js.job_slots == 0)
    return;
  queue_sigchld++;
  for (int i = 0; i < js.job_slots; i++) {
    job *j = jobs[i].get();
    if (j == nullptr || (j->flags & JF_NOTIFIED))
      continue;
    int s = raw_job_exit_status(i);
    // A script is told only of deaths by a signal; other ended background jobs and stopped
    // jobs wait for `wait` or the user.
    if (startup_state == 0 && !WIFSIGNALED(s) &&
        ((j->state == JS_DEAD && (j->flags & JF_FOREGROUND) == 0) || j->state == JS_STOPPED))
      continue;
    if ((job_control == 0 && interactive_shell) ||
        (startup_state == 2 && (subshell_environment & SUBENV_COMSUB))) {
      if (j->state == JS_DEAD &&
          (interactive_shell || find_last_pid(i, 0) != last_asynchronous_pid))
        j->flags |= JF_NOTIFIED;
      continue;
    }
    if (j->state == JS_DEAD || j->state == JS_STOPPED)
      j->flags |= JF_NOTIFIED;
  }
  queue_sigchld--;
}

void notify_and_cleanup() {
  if (jobs_list_frozen)
    return;
  reap_signalled_children();
  if (interactive || interactive_shell == 0 || sourcelevel)
    notify_of_job_status();
  cleanup_dead_jobs();
}
