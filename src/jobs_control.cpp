// Job-control set-up: finding the terminal, moving the shell into its own process group and the
// terminal's foreground, switching job control on and off, the stop and continue handlers of a
// script with job control, and handing the terminal back when the shell ends.
#include <libintl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "lib/sh/oslib.h"
#include "shell.h"
#include "sig.h"

#define _(s) gettext(s)

pid_t original_pgrp = -1;

namespace {

// The number of kept statuses when the system states no child limit.
constexpr long DEFAULT_CHILD_MAX = 32;

// Dispositions put aside while a script with job control has its own stop and continue
// handlers installed; sigaction records, so that the handlers can put them back exactly and
// with nothing but async-signal-safe calls.
struct sigaction old_tstp, old_ttin, old_ttou, old_cont;
// The stop handlers are installed and the records above hold what they replaced.
volatile std::sig_atomic_t stop_handlers_saved = 0;

void sigstop_sighandler(int sig);
void sigcont_sighandler(int sig);

// Installs handler for sig with sigaction alone (safe inside a handler).
void install_raw(int sig, void (*handler)(int), struct sigaction *old) {
  forget_signal_disposition(sig);
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = 0;
  sigaction(sig, &act, old);
}

// Puts back a disposition that install_raw replaced (safe inside a handler).
void restore_raw(int sig, const struct sigaction &old) {
  forget_signal_disposition(sig);
  sigaction(sig, &old, nullptr);
}

void install_stop_handlers() {
  install_raw(SIGTSTP, sigstop_sighandler, &old_tstp);
  install_raw(SIGTTIN, sigstop_sighandler, &old_ttin);
  install_raw(SIGTTOU, sigstop_sighandler, &old_ttou);
  stop_handlers_saved = 1;
}

// A script with job control is being stopped: its terminal goes back to its own group and it
// stops the way it would have without its handlers.
void sigstop_sighandler(int sig) {
  int e = errno;
  restore_raw(SIGTSTP, old_tstp);
  restore_raw(SIGTTOU, old_ttou);
  restore_raw(SIGTTIN, old_ttin);
  stop_handlers_saved = 0;
  install_raw(SIGCONT, sigcont_sighandler, &old_cont);
  // Nothing but sigprocmask and tcsetpgrp happens in there.
  give_terminal_to(shell_pgrp, 0);
  kill(getpid(), sig);
  errno = e;
}

// The stopped script goes on: its stop handlers come back and the continue reaches whatever
// handled it before.
void sigcont_sighandler(int) {
  int e = errno;
  install_stop_handlers();
  restore_raw(SIGCONT, old_cont);
  kill(getpid(), SIGCONT);
  errno = e;
}

} // namespace

bool jobs_have_stop_handlers() { return stop_handlers_saved && old_ttou.sa_handler != SIG_DFL; }

int set_new_line_discipline(int) { return 0; }

int initialize_job_control(int force) {
  shell_pgrp = getpgid(0);
  if (shell_pgrp == -1) {
    sys_error(_("initialize_job_control: getpgrp failed"));
    std::exit(1);
  }

  if (interactive == 0 && force == 0) {
    job_control = 0;
    original_pgrp = -1;
    shell_tty = fileno(stderr);
  } else {
    int t_errno = -1;
    shell_tty = -1;
    if (forced_interactive && isatty(fileno(stderr)) == 0)
      shell_tty = open("/dev/tty", O_RDWR | O_NONBLOCK);
    if (shell_tty == -1)
      shell_tty = dup(fileno(stderr));
    if (shell_tty != -1)
      shell_tty = move_to_high_fd(shell_tty, 1, -1);

    if (shell_pgrp == 0) {
      shell_pgrp = getpid();
      setpgid(0, shell_pgrp);
      if (shell_tty != -1)
        tcsetpgrp(shell_tty, shell_pgrp);
    }

    // A shell started in the background of a terminal waits, stopped, until it is brought to
    // the foreground.
    while ((terminal_pgrp = tcgetpgrp(shell_tty)) != -1 && terminal_pgrp != shell_pgrp) {
      sig_handler_t ottin = set_signal_handler(SIGTTIN, SIG_DFL);
      kill(0, SIGTTIN);
      set_signal_handler(SIGTTIN, ottin);
    }
    if (terminal_pgrp == -1)
      t_errno = errno;

    if (set_new_line_discipline(shell_tty) < 0) {
      sys_error(_("initialize_job_control: line discipline"));
      job_control = 0;
    } else {
      original_pgrp = shell_pgrp;
      shell_pgrp = getpid();
      if (original_pgrp != shell_pgrp && setpgid(0, shell_pgrp) < 0) {
        sys_error(_("initialize_job_control: setpgid"));
        shell_pgrp = original_pgrp;
      }
      job_control = 1;

      if (shell_pgrp != original_pgrp && shell_pgrp != terminal_pgrp &&
          give_terminal_to(shell_pgrp, 0) < 0) {
        int e = errno;
        setpgid(0, original_pgrp);
        shell_pgrp = original_pgrp;
        errno = e;
        sys_error(_("cannot set terminal process group (%d)"), static_cast<int>(shell_pgrp));
        job_control = 0;
      }

      pid_t t = -1;
      if (job_control && ((t = tcgetpgrp(shell_tty)) == -1 || t != shell_pgrp)) {
        if (t_errno != -1)
          errno = t_errno;
        sys_error(_("cannot set terminal process group (%d)"), static_cast<int>(t));
        job_control = 0;
      }
    }
    if (job_control == 0)
      internal_error(_("no job control in this shell"));
  }

  if (shell_tty != fileno(stderr) && shell_tty != -1)
    fcntl(shell_tty, F_SETFD, FD_CLOEXEC);

  set_sigchld_handler();
  change_flag('m', job_control ? FLAG_ON : FLAG_OFF);
  if (interactive)
    get_tty_state();
  if (js.child_max == -1) {
    long n = getmaxchild();
    js.child_max = n > 0 ? n : DEFAULT_CHILD_MAX;
  }
  return job_control;
}

int set_job_control(int arg) {
  int old = job_control;
  job_control = arg;
  // The next child starts a process group of its own.
  if (job_control && old == 0)
    pipeline_pgrp = 0;
  return old;
}

void restart_job_control() {
  // A shell set up without a terminal of its own uses standard error itself, which stays open.
  if (shell_tty != -1 && shell_tty != fileno(stderr))
    close(shell_tty);
  shell_tty = -1;
  initialize_job_control(0);
}

void without_job_control() {
  stop_making_children();
  start_pipeline();
  delete_all_jobs(0);
  set_job_control(0);
}

void initialize_job_signals() {
  if (interactive) {
    set_signal_handler(SIGINT, sigint_sighandler);
    set_signal_handler(SIGTSTP, SIG_IGN);
    set_signal_handler(SIGTTOU, SIG_IGN);
    set_signal_handler(SIGTTIN, SIG_IGN);
  } else if (job_control) {
    install_stop_handlers();
  }
}

void end_job_control() {
  if (interactive_shell || job_control) {
    terminate_stopped_jobs();
    if (original_pgrp >= 0)
      give_terminal_to(original_pgrp, 1);
  }
  if (original_pgrp >= 0 && getpgid(0) != original_pgrp)
    setpgid(0, original_pgrp);
}
