// Waiting and reaping: collecting children's statuses at the shell's safe points, waiting for
// foreground jobs and for background ones, and the exit statuses of processes and jobs.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "builtins/common.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "jobs.h"
#include "quit.h"
#include "shell.h"
#include "sig.h"
#include "trap.h"
#include "variables.h"

volatile std::sig_atomic_t sigchld = 0;
int queue_sigchld = 0;
int waiting_for_child = 0;
volatile std::sig_atomic_t wait_sigint_received = 0;
int child_caught_sigint = 0;
int last_command_exit_signal = 0;
volatile std::sig_atomic_t wait_signal_received = 0;

namespace {

constexpr int NO_JOB = -1;
constexpr pid_t ANY_PID = -1;

// wait_for has put the SIGINT handler below aside while its own is installed. Both start
// zeroed, so they lie with the rest of the waiting state that every wait writes.
bool sigint_handler_saved = false;
void (*old_sigint_handler)(int) = nullptr;
// A SIGINT arrived while wait_for had its handler installed but was not collecting a child.
volatile std::sig_atomic_t sigint_outside_child_wait = 0;
// The interrupt came while no child had changed state yet (no SIGCHLD was waiting): the
// foreground child was alive when it arrived, and got it too.
volatile std::sig_atomic_t sigint_before_child_change = 0;

// The waitpid flag that reports continued children; dropped for good when the system refuses it.
int wcontinued = WCONTINUED;

// Per-process statuses of the last foreground job, for PIPESTATUS; grows, never shrinks.
std::vector<int> pstatuses;

job *job_at(int i) { return i >= 0 && i < js.job_slots ? jobs[i].get() : nullptr; }

// Puts the saved SIGINT handler back when wait_for is left, also by a jump.
struct [[nodiscard]] sigint_handler_restorer {
  sigint_handler_restorer() = default;
  sigint_handler_restorer(const sigint_handler_restorer &) = delete;
  sigint_handler_restorer &operator=(const sigint_handler_restorer &) = delete;
  ~sigint_handler_restorer() { restore_sigint_handler(); }
};

// A SIGINT that came while wait_for was not collecting a child is acted on as the handler that
// was in place before wait_for would have: the shell gets its own interrupt.
void act_on_sigint_outside_child_wait() {
  if (sigint_outside_child_wait == 0)
    return;
  sigint_outside_child_wait = 0;
  last_command_exit_value = 128 + SIGINT;
  const bool saved = sigint_handler_saved;
  auto handler = old_sigint_handler;
  restore_sigint_handler();
  if (saved && handler == SIG_DFL)
    termsig_handler(SIGINT);
  else if (saved && handler != SIG_IGN)
    handler(SIGINT);
  quit_check();
}

// The status of the first process of the job that stopped, for 128 + its signal.
int job_stop_signal(int job_index) {
  process *first = jobs[job_index]->processes;
  process *p = first;
  do {
    if (WIFSTOPPED(p->status))
      return WSTOPSIG(p->status);
    p = p->next;
  } while (p != first);
  return 0;
}

} // namespace

// Nothing here changes errno: the pipe's notice keeps it.
void sigchld_handler(int) {
  sigchld = sigchld + 1;
  signal_pipe_notify();
}

void set_sigchld_handler() { set_signal_handler(SIGCHLD, sigchld_handler); }

int process_exit_status(int status) {
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  if (!WIFSTOPPED(status))
    return WEXITSTATUS(status);
  return 0;
}

int process_exit_signal(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

int raw_job_exit_status(int job_index) {
  process *first = jobs[job_index]->processes;
  if (pipefail_opt) {
    int fail = 0;
    process *p = first;
    do {
      if (p->status != 0)
        fail = p->status;
      p = p->next;
    } while (p != first);
    return fail;
  }
  return find_last_proc(job_index, 0)->status;
}

int job_exit_status(int job_index) { return process_exit_status(raw_job_exit_status(job_index)); }

int job_exit_signal(int job_index) { return process_exit_signal(raw_job_exit_status(job_index)); }

int job_signal_status(int job_index) {
  process *first = jobs[job_index]->processes;
  process *p = first;
  do {
    if (WIFSIGNALED(p->status) || WIFSTOPPED(p->status))
      return p->status;
    p = p->next;
  } while (p != first);
  return find_last_proc(job_index, 0)->status;
}

int waitchld(pid_t, int block) {
  int call_set_current = 0, children_exited = 0;
  int last_stopped_job = NO_JOB;
  pid_t pid;
  do {
    int waitpid_flags = (job_control && subshell_environment == 0) ? (WUNTRACED | wcontinued) : 0;
    if (sigchld || block == 0)
      waitpid_flags |= WNOHANG;
    check_termsig();
    if (wait_signal_received)
      break;
    if (block == 1 && queue_sigchld == 0 && (waitpid_flags & WNOHANG) == 0) {
      internal_warning("waitchld: turning on WNOHANG to avoid indefinite block");
      waitpid_flags |= WNOHANG;
    }

    int status = 0;
    pid = waitpid(-1, &status, waitpid_flags);
    if (wcontinued && pid < 0 && errno == EINVAL) {
      wcontinued = 0;
      continue;
    }
    if (sigchld > 0 && (waitpid_flags & WNOHANG))
      sigchld = sigchld - 1;
    if (pid < 0 && errno == ECHILD) {
      if (children_exited == 0)
        return -1;
      break;
    }
    int e = errno;
    check_termsig();
    errno = e;
    if (pid < 0 && errno == EINTR && wait_sigint_received)
      child_caught_sigint = 1;
    // A signal that interrupts the wait builtin ends the pass; a status already collected is
    // recorded first, so that it is never lost.
    if (pid <= 0)
      continue;

    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
      child_caught_sigint = 0;
    if (!WIFCONTINUED(status)) {
      children_exited++;
      js.living_children--;
    }

    int job_index;
    process *child = find_process(pid, 1, &job_index);
    coproc_pidchk(pid, status);
    if (child == nullptr) {
      if (WIFEXITED(status) || WIFSIGNALED(status))
        js.reaped_children++;
      continue;
    }
    // A foreground child that outlived an interrupt it got, and then ended otherwise than by
    // it, handled it, also when its end reached us before the broken-off wait did. A child
    // whose change of state was already signalled when the interrupt came may have ended before
    // it and never seen it: then only a wait the interrupt broke off counts, and otherwise the
    // shell takes the interrupt.
    if (wait_sigint_received && sigint_before_child_change &&
        (WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) != SIGINT)) &&
        (job_index == NO_JOB || (jobs[job_index]->flags & JF_FOREGROUND)))
      child_caught_sigint = 1;
    child->status = status;
    child->running = WIFCONTINUED(status) ? PROC_RUNNING : PROC_DONE;
    if (child->running == PROC_DONE) {
      js.total_reaped++;
      if (job_index != NO_JOB)
        js.reaped_children++;
    }
    if (job_index == NO_JOB)
      continue;

    call_set_current += set_job_status_and_cleanup(job_index);
    if (jobs[job_index]->state == JS_STOPPED)
      last_stopped_job = job_index;
    else if (jobs[job_index]->state == JS_DEAD && last_stopped_job == job_index)
      last_stopped_job = NO_JOB;
  } while ((sigchld || block == 0) && pid > 0);

  if (call_set_current) {
    if (last_stopped_job != NO_JOB)
      set_current_job(last_stopped_job);
    else
      reset_current();
  }
  // The SIGCHLD trap runs once per reaped child: at once inside `wait`, else at the next safe
  // point; in POSIX mode a child's end interrupts `wait` like any trapped signal.
  if (job_control && children_exited > 0 && signal_is_trapped(SIGCHLD) &&
      !signal_is_ignored(SIGCHLD)) {
    bool in_wait = this_shell_builtin == wait_builtin;
    if (posixly_correct && in_wait) {
      interrupt_immediately = 0;
      trap_handler(SIGCHLD);
      wait_signal_received = SIGCHLD;
    } else if (running_trap || !in_wait) {
      queue_sigchld_trap(children_exited);
    } else {
      run_sigchld_trap(children_exited);
    }
  }
  // set -b: an interactive shell tells of changed jobs at once.
  if (asynchronous_notification && interactive)
    notify_of_job_status();
  return children_exited;
}

int set_job_status_and_cleanup(int job_index) {
  job *j = jobs[job_index].get();
  j->flags &= ~JF_NOTIFIED;

  bool any_running = false, any_stopped = false, any_tstped = false;
  process *p = j->processes;
  do {
    any_running |= p->running == PROC_RUNNING;
    if (WIFSTOPPED(p->status)) {
      any_stopped = true;
      any_tstped |= job_control && WSTOPSIG(p->status) == SIGTSTP;
    }
    p = p->next;
  } while (p != j->processes);

  if (any_running && j->state != JS_STOPPED)
    return 0;

  int result = 0;
  if (any_stopped) {
    j->state = JS_STOPPED;
    j->flags &= ~JF_FOREGROUND;
    result = 1;
    // Suspending a job leaves every loop that is running.
    if (any_tstped && loop_level)
      breaking = loop_level;
  } else if (any_running) {
    j->state = JS_RUNNING;
    result = 1;
  } else {
    j->state = JS_DEAD;
    js.dead_count++;
    if (j->cleanup_function) {
      auto cleanup = j->cleanup_function;
      j->cleanup_function = nullptr;
      cleanup(j->cleanup_argument);
    }
  }

  // A keyboard interrupt seen while waiting is settled once the foreground job has ended.
  if (j->state == JS_DEAD && wait_sigint_received && (j->flags & JF_FOREGROUND)) {
    int first_status = process_exit_status(j->processes->status);
    if (interactive_shell == 0 && child_caught_sigint && signal_is_trapped(SIGINT)) {
      wait_sigint_received = 0;
      last_command_exit_value = first_status;
      int old_frozen = jobs_list_frozen;
      jobs_list_frozen = 1;
      maybe_call_trap_handler(SIGINT);
      jobs_list_frozen = old_frozen;
    } else if (child_caught_sigint == 0 && (j->flags & JF_JOB_CONTROL) == 0) {
      wait_sigint_received = 0;
      if (signal_is_trapped(SIGINT))
        last_command_exit_value = first_status;
      int old_frozen = jobs_list_frozen;
      jobs_list_frozen = 1;
      int tret = maybe_call_trap_handler(SIGINT);
      jobs_list_frozen = old_frozen;
      if (tret == 0 && sigint_handler_saved) {
        auto handler = old_sigint_handler;
        restore_sigint_handler();
        if (handler == SIG_DFL)
          termsig_handler(SIGINT);
        else if (handler != SIG_IGN)
          handler(SIGINT);
      }
    }
  }
  return result;
}

void setjstatus(int job_index) {
  int n = processes_in_job(job_index);
  if (pstatuses.size() < static_cast<std::size_t>(n) + 1)
    pstatuses.resize(n + 1);
  int i = 0;
  process *first = jobs[job_index]->processes;
  process *p = first;
  do {
    pstatuses[i++] = process_exit_status(p->status);
    p = p->next;
  } while (p != first);
  pstatuses[i] = -1;
  set_pipestatus_array(pstatuses.data(), n);
}

void wait_sigint_handler(int) {
  int e = errno;
  if (waiting_for_child > 0) {
    sigset_t pending;
    sigpending(&pending);
    if (wait_sigint_received == 0)
      sigint_before_child_change = !sigismember(&pending, SIGCHLD);
    wait_sigint_received = 1;
  } else
    sigint_outside_child_wait = 1;
  signal_pipe_notify();
  errno = e;
}

void restore_sigint_handler() {
  if (sigint_handler_saved) {
    set_signal_handler(SIGINT, old_sigint_handler);
    sigint_handler_saved = false;
    waiting_for_child = 0;
  }
}

int wait_for(pid_t pid) {
  sigchld_blocked blocked;
  sigint_handler_restorer sigint_restorer;
  child_caught_sigint = 0;
  wait_sigint_received = 0;
  sigint_outside_child_wait = 0;
  sigint_before_child_change = 0;

  // A child whose change of state has already been signalled is collected first: when that was
  // its end, nothing is waited for, and no interrupt can come during a wait.
  bool ended = false;
  if (sigchld > 0 && pid != ANY_PID) {
    waitchld(pid, 1);
    process *p = find_pipeline(pid, 0, nullptr);
    int j = find_job(pid, 0, nullptr);
    ended = p && p->running != PROC_RUNNING && (j == NO_JOB || jobs[j]->state != JS_RUNNING);
  }

  if (!ended && (job_control == 0 || (subshell_environment & SUBENV_COMSUB))) {
    auto temp = set_signal_handler(SIGINT, wait_sigint_handler);
    // A wait nested inside a trap run by an outer wait keeps the outer one's saved handler.
    if (temp != wait_sigint_handler) {
      old_sigint_handler = temp;
      sigint_handler_saved = true;
    }
    waiting_for_child = 0;
    if (sigint_handler_saved && old_sigint_handler == SIG_IGN)
      set_signal_handler(SIGINT, SIG_IGN);
  }

  int r = last_command_exit_value;
  if (interactive && job_control == 0)
    quit_check();
  check_termsig();
  if (wait_signal_received)
    return 128 + wait_signal_received;

  int job_index = NO_JOB;
  process *child = nullptr;
  auto job_running = [&] { return job_index != NO_JOB && jobs[job_index]->state == JS_RUNNING; };
  do {
    if (pid != ANY_PID) {
      child = find_pipeline(pid, 0, nullptr);
      if (child == nullptr) {
        give_terminal_to(shell_pgrp, 0);
        internal_error("wait_for: No record of process %ld", static_cast<long>(pid));
        return 127;
      }
    }
    if (job_index == NO_JOB && pid != ANY_PID)
      job_index = find_job(pid, 0, nullptr);

    if (pid == ANY_PID || child->running == PROC_RUNNING || job_running()) {
      queue_sigchld = 1;
      waiting_for_child++;
      int r2 = waitchld(pid, 1);
      int e = errno;
      if (waiting_for_child > 0)
        waiting_for_child--;
      queue_sigchld = 0;
      if (r2 == -1 && e == ECHILD) {
        // The system knows of no children although the records show some alive.
        if (child) {
          child->running = PROC_DONE;
          child->status = 0;
        }
        js.living_children = 0;
        if (job_index != NO_JOB) {
          jobs[job_index]->state = JS_DEAD;
          js.reaped_children++;
          js.dead_count++;
        }
        if (pid == ANY_PID) {
          errno = ECHILD;
          return -1;
        }
      }
    }

    act_on_sigint_outside_child_wait();
    if (interactive && job_control == 0)
      quit_check();
    check_termsig();
    // The wait builtin was interrupted by a trapped signal: it returns 128 plus its number.
    if (wait_signal_received)
      return 128 + wait_signal_received;

    if (pid == ANY_PID)
      return r;
  } while (child->running == PROC_RUNNING || job_running());

  restore_sigint_handler();
  act_on_sigint_outside_child_wait();

  if (job_index != NO_JOB) {
    r = job_exit_status(job_index);
    last_command_exit_signal = job_exit_signal(job_index);
    if (jobs[job_index]->state == JS_STOPPED)
      r = 128 + job_stop_signal(job_index);
  } else {
    r = process_exit_status(child->status);
    last_command_exit_signal = process_exit_signal(child->status);
    if (WIFSTOPPED(child->status))
      r = 128 + WSTOPSIG(child->status);
  }

  if (job_index == NO_JOB || (jobs[job_index]->flags & JF_JOB_CONTROL))
    give_terminal_to(shell_pgrp, 0);

  if (job_index != NO_JOB) {
    job *j = jobs[job_index].get();
    if (interactive_shell && subshell_environment == 0) {
      int s = job_signal_status(job_index);
      if (WIFSIGNALED(s) || WIFSTOPPED(s))
        set_tty_state();
      else
        get_tty_state();
      // A foreground job under job control killed by an interrupt: the shell acts as
      // interrupted when that ends a loop or list, else it starts the next line.
      if (job_control && (j->flags & JF_JOB_CONTROL) && (j->flags & JF_FOREGROUND) &&
          WIFSIGNALED(s) && WTERMSIG(s) == SIGINT) {
        if (signal_is_trapped(SIGINT) == 0 &&
            (loop_level || (shell_compatibility_level > 32 && executing_list))) {
          interrupt_state = interrupt_state + 1;
        } else {
          std::putchar('\n');
          std::fflush(stdout);
        }
      }
    } else if ((subshell_environment & (SUBENV_COMSUB | SUBENV_PIPE)) && wait_sigint_received) {
      // The child died from the interrupt: this subshell dies from it too.
      if (child_caught_sigint == 0 && signal_is_trapped(SIGINT) == 0) {
        sigset_t empty;
        sigemptyset(&empty);
        sigprocmask(SIG_SETMASK, &empty, nullptr);
        auto old = set_signal_handler(SIGINT, SIG_DFL);
        if (old == SIG_IGN)
          set_signal_handler(SIGINT, SIG_IGN);
        else
          kill(getpid(), SIGINT);
      }
    }
    if (j->state == JS_DEAD && (j->flags & JF_FOREGROUND))
      setjstatus(job_index);
    notify_and_cleanup();
  }
  return r;
}

int wait_for_single_pid(pid_t pid) {
  process *child;
  {
    sigchld_blocked blocked;
    child = find_pipeline(pid, 0, nullptr);
  }
  if (child == nullptr) {
    int r = bgp_search(pid);
    if (r >= 0)
      return r;
    internal_error("wait: pid %ld is not a child of this shell", static_cast<long>(pid));
    return 127;
  }

  int r = wait_for(pid);
  if (wait_signal_received)
    return r;

  {
    sigchld_blocked blocked;
    int job_index = find_job(pid, 0, nullptr);
    if (job_at(job_index) && jobs[job_index]->state == JS_DEAD)
      jobs[job_index]->flags |= JF_NOTIFIED;
  }
  if (posixly_correct) {
    cleanup_dead_jobs();
    bgp_delete(pid);
  }
  return r;
}

void wait_for_background_pids() {
  for (;;) {
    pid_t pid = -1;
    {
      sigchld_blocked blocked;
      for (int i = 0; i < js.job_slots; i++)
        if (jobs[i] && jobs[i]->state == JS_RUNNING && (jobs[i]->flags & JF_FOREGROUND) == 0) {
          pid = find_last_pid(i, 0);
          break;
        }
    }
    if (pid == -1)
      break;
    quit_check();
    errno = 0;
    int r = wait_for_single_pid(pid);
    if (wait_signal_received)
      return;
    if (r == -1 && errno == ECHILD)
      mark_all_jobs_as_dead();
  }
  mark_dead_jobs_as_notified(1);
  cleanup_dead_jobs();
  bgp_clear();
}

int wait_for_job(int job_index) {
  pid_t pid;
  {
    sigchld_blocked blocked;
    if (jobs[job_index]->state == JS_STOPPED)
      internal_warning("wait_for_job: job %d is stopped", job_index + 1);
    pid = find_last_pid(job_index, 0);
  }
  int r = wait_for(pid);
  {
    sigchld_blocked blocked;
    if (job_at(job_index) && jobs[job_index]->state == JS_DEAD)
      jobs[job_index]->flags |= JF_NOTIFIED;
  }
  return r;
}

namespace {

// wait -n's answer: the status of a dead job, which is then reported and removed.
int return_dead_job(int job_index) {
  int r = job_exit_status(job_index);
  notify_of_job_status();
  delete_job(job_index, 0);
  coproc_reap();
  return r;
}

} // namespace

int wait_for_any_job() {
  if (jobs_list_frozen)
    return -1;
  {
    sigchld_blocked blocked;
    for (int i = 0; i < js.job_slots; i++)
      if (jobs[i] && jobs[i]->state == JS_DEAD && (jobs[i]->flags & JF_NOTIFIED) == 0)
        return return_dead_job(i);
  }
  for (;;) {
    {
      sigchld_blocked blocked;
      bool any_running = false;
      for (int i = 0; i < js.job_slots && !any_running; i++)
        any_running =
            jobs[i] && jobs[i]->state == JS_RUNNING && (jobs[i]->flags & JF_FOREGROUND) == 0;
      if (!any_running)
        return -1;
    }
    quit_check();
    errno = 0;
    int r = wait_for(ANY_PID);
    if (wait_signal_received)
      return r;
    if (r == -1 && errno == ECHILD)
      mark_all_jobs_as_dead();
    sigchld_blocked blocked;
    for (int i = 0; i < js.job_slots; i++)
      if (jobs[i] && jobs[i]->state == JS_DEAD)
        return return_dead_job(i);
  }
}
