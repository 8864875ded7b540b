// Jobs as units: resuming a job in the foreground or the background, signalling a job or a
// process, and the walks over the whole table that the job builtins use.
#include <libintl.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "builtins/common.h"
#include "error.h"
#include "general.h"
#include "jobs.h"
#include "shell.h"

#define _(s) gettext(s)

namespace {

constexpr int NO_JOB = -1;

bool process_alive(const process *p) { return p->running == PROC_RUNNING || WIFSTOPPED(p->status); }

// Tells the user which job is resumed: its command line, and for the background its number,
// marker and " &".
void announce_resumed_job(int job_index, int foreground) {
  const job *j = jobs[job_index].get();
  if (!foreground) {
    const char *marker = " ";
    if (!posixly_correct)
      marker = job_index == js.current ? "+ " : job_index == js.previous ? "- " : " ";
    std::printf("[%d]%s", job_index + 1, marker);
  }
  const process *p = j->processes;
  do {
    std::printf("%s%s", p->command ? p->command->c_str() : "",
                p->next != j->processes ? " | " : "");
    p = p->next;
  } while (p != j->processes);
  if (!foreground)
    std::fputs(" &", stdout);
  const char *dir = current_working_directory();
  if (j->working_directory != dir)
    std::printf(_("\t(wd: %s)"), polite_directory_format(j->working_directory).c_str());
  std::putchar('\n');
  std::fflush(stdout);
}

} // namespace

int map_over_jobs(int (*func)(job *, int, int, int), int arg1, int arg2) {
  if (js.job_slots == 0)
    return 0;
  sigchld_blocked blocked;
  for (int i = 0; i < js.job_slots; i++)
    if (jobs[i])
      if (int result = func(jobs[i].get(), arg1, arg2, i))
        return result;
  return 0;
}

void nohup_job(int job_index) {
  if (js.job_slots == 0)
    return;
  sigchld_blocked blocked;
  if (job_index >= 0 && job_index < js.job_slots && jobs[job_index])
    jobs[job_index]->flags |= JF_NO_HANGUP;
}

void nohup_all_jobs(int running_only) {
  if (js.job_slots == 0)
    return;
  sigchld_blocked blocked;
  for (int i = 0; i < js.job_slots; i++)
    if (jobs[i] && (running_only == 0 || jobs[i]->state == JS_RUNNING))
      jobs[i]->flags |= JF_NO_HANGUP;
}

void set_job_running(int job_index) {
  job *j = jobs[job_index].get();
  process *p = j->processes;
  do {
    if (WIFSTOPPED(p->status))
      p->running = PROC_RUNNING;
    p = p->next;
  } while (p != j->processes);
  j->state = JS_RUNNING;
}

int start_job(int job_index, int foreground) {
  pid_t pid;
  struct termios save_stty {};
  {
    sigchld_blocked blocked;
    job *j = jobs[job_index].get();
    if (j->state == JS_DEAD) {
      internal_error(_("%s: job has terminated"), this_command_name);
      return -1;
    }
    bool already_running = j->state == JS_RUNNING;
    if (!foreground && already_running) {
      internal_error(_("%s: job %d already in background"), this_command_name, job_index + 1);
      return 0;
    }

    j->flags &= ~JF_NOTIFIED;
    if (foreground) {
      set_current_job(job_index);
      j->flags |= JF_FOREGROUND;
    }
    announce_resumed_job(job_index, foreground);

    if (!already_running)
      set_job_running(job_index);

    if (foreground) {
      get_tty_state();
      save_stty = shell_tty_info;
      if (j->flags & JF_JOB_CONTROL)
        give_terminal_to(j->pgrp, 0);
    } else {
      j->flags &= ~JF_FOREGROUND;
    }

    // The change needs no report: the user asked for it.
    if (!already_running) {
      j->flags |= JF_NOTIFIED;
      killpg(j->pgrp, SIGCONT);
    }

    if (!foreground) {
      reset_current();
      return 0;
    }
    pid = find_last_pid(job_index, 0);
  }
  int status = wait_for(pid);
  shell_tty_info = save_stty;
  set_tty_state();
  return status;
}

int kill_pid(pid_t pid, int sig, int group) {
  bool negative = false;
  if (pid < -1) {
    pid = -pid;
    group = negative = true;
  }
  if (!group)
    return kill(pid, sig);

  sigchld_blocked blocked;
  int job_index;
  find_pipeline(pid, 0, &job_index);
  if (job_index == NO_JOB)
    return killpg(pid, sig);

  job *j = jobs[job_index].get();
  j->flags &= ~JF_NOTIFIED;
  bool stopped = j->state == JS_STOPPED;
  bool wakes = sig == SIGTERM || sig == SIGHUP;

  if (j->pgrp == shell_pgrp) {
    if (negative)
      return killpg(pid, sig);
    // A job made without job control shares the shell's group: each of its living processes
    // is signalled on its own, so that the shell never signals itself.
    process *p = j->processes;
    do {
      if (p->pid > 0 && process_alive(p)) {
        kill(p->pid, sig);
        if (WIFSTOPPED(p->status) && wakes)
          kill(p->pid, SIGCONT);
      }
      p = p->next;
    } while (p != j->processes);
    return 0;
  }

  int result = killpg(j->pgrp, sig);
  if (stopped && wakes)
    killpg(j->pgrp, SIGCONT);
  // A stopped job continued this way runs on in the background without a report.
  if (stopped && sig == SIGCONT) {
    set_job_running(job_index);
    j->flags &= ~JF_FOREGROUND;
    j->flags |= JF_NOTIFIED;
  }
  return result;
}
