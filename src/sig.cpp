// The jump to the top level, and the shell's signal handlers: they record what arrived and write
// a byte to the signal pipe; the main flow acts on the record at its safe points.
#include "sig.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "jobs.h"
#include "lib/skarvel/skarvel.h"
#include "shell.h"
#include "trap.h"

volatile std::sig_atomic_t interrupt_state = 0;
volatile std::sig_atomic_t terminating_signal = 0;
volatile std::sig_atomic_t interrupt_immediately = 0;
volatile std::sig_atomic_t terminate_immediately = 0;
volatile std::sig_atomic_t sigwinch_received = 0;
volatile std::sig_atomic_t sigterm_received = 0;
volatile std::sig_atomic_t read_timeout_expired = 0;
sigset_t top_level_mask;

void jump_to_top_level(top_level_jump code) { throw top_level_unwind(code); }

namespace {

// The write end of the signal pipe, -1 while it is closed.
int signal_pipe_write_fd = -1;

// The SIGWINCH handler found before the shell installed its own.
sig_handler_t old_winch = SIG_DFL;

// The terminating handlers are installed.
int termsigs_initialized = 0;

// Stands for a disposition this process does not know; differs from every handler, SIG_DFL and
// SIG_IGN.
void unknown_disposition(int) {}

// Each signal's disposition as far as the shell knows it: what set_signal_handler last installed
// (its flags and mask follow from the signal and the handler alone), or a default or ignored one
// found in place. Installing the same again changes nothing, so it is skipped. A shell that
// edits lines keeps no record, since the line editor puts its own handlers in and out.
sig_handler_t known_dispositions[NSIG];
// The records above are set up.
bool known_dispositions_ready = false;

bool dispositions_recorded() {
  return interactive_shell == 0 && (sk_skarvel_state & SKS_READING_LINE) == 0;
}

sig_handler_t &known_disposition(int sig) {
  if (!known_dispositions_ready) {
    for (sig_handler_t &h : known_dispositions)
      h = unknown_disposition;
    known_dispositions_ready = true;
  }
  return known_dispositions[sig];
}

bool valid_signal_number(int sig) { return sig > 0 && sig < NSIG; }

void forget_known_disposition(int sig) noexcept {
  if (known_dispositions_ready && valid_signal_number(sig))
    known_dispositions[sig] = unknown_disposition;
}

struct termsig_entry {
  int signum;
  sig_handler_t orig_handler;
  int orig_flags;
};

// The fatal signals the shell catches, in the order they are set up.
termsig_entry terminating_signals[] = {
    {SIGHUP, SIG_DFL, 0},  {SIGINT, SIG_DFL, 0},  {SIGILL, SIG_DFL, 0},    {SIGTRAP, SIG_DFL, 0},
    {SIGABRT, SIG_DFL, 0}, {SIGFPE, SIG_DFL, 0},  {SIGBUS, SIG_DFL, 0},    {SIGSEGV, SIG_DFL, 0},
    {SIGSYS, SIG_DFL, 0},  {SIGPIPE, SIG_DFL, 0}, {SIGALRM, SIG_DFL, 0},   {SIGTERM, SIG_DFL, 0},
    {SIGXCPU, SIG_DFL, 0}, {SIGXFSZ, SIG_DFL, 0}, {SIGVTALRM, SIG_DFL, 0}, {SIGUSR1, SIG_DFL, 0},
    {SIGUSR2, SIG_DFL, 0},
};

bool is_fault_signal(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE;
}

// A fault the shell caused itself would only repeat if the handler returned: die of it now.
[[noreturn]] void die_of_fault(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// The terminating handler with the sender's details: a fault raised by the kernel for this
// process (not one sent with kill) cannot wait for a safe point.
void termsig_siginfo_handler(int sig, siginfo_t *info, void *) {
  if (is_fault_signal(sig) && info && info->si_code > 0)
    die_of_fault(sig);
  termsig_sighandler(sig);
}

// Installs handler with sigaction; false when that fails.
bool install(int sig, sig_handler_t handler, int flags, const sigset_t *mask,
             struct sigaction *old) {
  struct sigaction act {};
  if (handler == termsig_sighandler) {
    act.sa_sigaction = termsig_siginfo_handler;
    flags |= SA_SIGINFO;
  } else {
    act.sa_handler = handler;
  }
  act.sa_flags = flags;
  if (mask)
    act.sa_mask = *mask;
  else
    sigemptyset(&act.sa_mask);
  if (sigaction(sig, &act, old) == 0)
    return true;
  if (old) {
    old->sa_handler = SIG_DFL;
    old->sa_flags = 0;
  }
  return false;
}

sig_handler_t handler_of(const struct sigaction &act) {
  if (act.sa_flags & SA_SIGINFO)
    return act.sa_sigaction == termsig_siginfo_handler ? termsig_sighandler : SIG_DFL;
  return act.sa_handler;
}

} // namespace

int signal_pipe_read_fd = -1;

int open_signal_pipe() {
  if (signal_pipe_read_fd >= 0)
    return 0;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) < 0)
    return -1;
  // Out of the way of descriptors that scripts name.
  for (int &fd : fds) {
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    if (high >= 0) {
      close(fd);
      fd = high;
    }
  }
  signal_pipe_read_fd = fds[0];
  signal_pipe_write_fd = fds[1];
  return 0;
}

void signal_pipe_notify() noexcept {
  if (signal_pipe_write_fd < 0)
    return;
  int saved = errno;
  char byte = 0;
  // Only a failed write changes errno. Putting it back after every write would write its page
  // in the parent while a child shares it, at a fault each time.
  if (write(signal_pipe_write_fd, &byte, 1) < 0)
    errno = saved;
}

void drain_signal_pipe() {
  if (signal_pipe_read_fd < 0)
    return;
  char buf[64];
  while (read(signal_pipe_read_fd, buf, sizeof buf) > 0) {
  }
}

void termsig_sighandler(int sig) {
  // A second fault of the same kind before the first was acted on: the first did not get to a
  // safe point, and would not this time either.
  if (is_fault_signal(sig) && sig == terminating_signal)
    die_of_fault(sig);
  terminating_signal = sig;
  signal_pipe_notify();
}

void sigint_sighandler(int) {
  if (interrupt_state == 0)
    interrupt_state = 1;
  signal_pipe_notify();
}

void sigwinch_sighandler(int) {
  sigwinch_received = 1;
  signal_pipe_notify();
}

void sigterm_sighandler(int) {
  sigterm_received = 1;
  signal_pipe_notify();
}

void alrm_catcher(int) {
  read_timeout_expired = 1;
  signal_pipe_notify();
}

sig_handler_t set_signal_handler(int sig, sig_handler_t handler) {
  open_signal_pipe();
  const bool recorded = dispositions_recorded() && valid_signal_number(sig);
  if (recorded && known_disposition(sig) == handler)
    return handler;
  int flags = 0;
  // Children are reaped at safe points, and an interactive SIGTERM is only noted: neither has
  // a reason to break off a system call.
  if (sig == SIGCHLD || (sig == SIGTERM && handler == sigterm_sighandler))
    flags |= SA_RESTART;
  struct sigaction old {};
  bool installed = install(sig, handler, flags, nullptr, &old);
  // While nothing is recorded (the line editor may have its own handlers in), an install still
  // makes what was known before wrong.
  if (valid_signal_number(sig))
    known_disposition(sig) = recorded && installed ? handler : unknown_disposition;
  return handler_of(old);
}

sig_handler_t get_signal_handler(int sig) {
  struct sigaction current {};
  if (sigaction(sig, nullptr, &current) < 0)
    return SIG_DFL;
  sig_handler_t handler = handler_of(current);
  // The flags of a default or ignored disposition change nothing, except SIGCHLD's.
  if ((handler == SIG_DFL || handler == SIG_IGN) && sig != SIGCHLD && dispositions_recorded() &&
      valid_signal_number(sig))
    known_disposition(sig) = handler;
  return handler;
}

bool signal_disposition_is(int sig, sig_handler_t handler) {
  if (!dispositions_recorded() || !valid_signal_number(sig))
    return false;
  if (known_disposition(sig) == unknown_disposition)
    get_signal_handler(sig);
  return known_disposition(sig) == handler;
}

void forget_signal_disposition(int sig) noexcept { forget_known_disposition(sig); }

void set_sigwinch_handler() { old_winch = set_signal_handler(SIGWINCH, sigwinch_sighandler); }

void unset_sigwinch_handler() { set_signal_handler(SIGWINCH, old_winch); }

void initialize_terminating_signals() {
  if (termsigs_initialized)
    return;
  open_signal_pipe();
  sigset_t mask;
  sigemptyset(&mask);
  for (const termsig_entry &e : terminating_signals)
    sigaddset(&mask, e.signum);
  for (termsig_entry &e : terminating_signals) {
    if (signal_is_trapped(e.signum))
      continue;
    struct sigaction old {};
    forget_known_disposition(e.signum);
    install(e.signum, termsig_sighandler, 0, &mask, &old);
    e.orig_handler = handler_of(old);
    e.orig_flags = old.sa_flags & ~SA_SIGINFO;
    if (interactive_shell == 0 && e.orig_handler == SIG_IGN) {
      install(e.signum, SIG_IGN, e.orig_flags, nullptr, nullptr);
      set_signal_hard_ignored(e.signum);
    }
  }
  termsigs_initialized = 1;
}

void initialize_shell_signals() {
  open_signal_pipe();
  if (interactive)
    initialize_terminating_signals();
  sigprocmask(SIG_BLOCK, nullptr, &top_level_mask);
  sigdelset(&top_level_mask, SIGCHLD);
  remember_original_signal(SIGQUIT, set_signal_handler(SIGQUIT, SIG_IGN));
  if (interactive) {
    set_signal_handler(SIGINT, sigint_sighandler);
    get_original_signal(SIGTERM);
    if (signal_is_hard_ignored(SIGTERM) == 0)
      set_signal_handler(SIGTERM, sigterm_sighandler);
    set_sigwinch_handler();
  }
}

void initialize_signals(int) {
  initialize_shell_signals();
  initialize_job_signals();
}

void reset_terminating_signals() {
  if (termsigs_initialized == 0)
    return;
  for (const termsig_entry &e : terminating_signals) {
    if (signal_is_trapped(e.signum) || signal_is_special(e.signum))
      continue;
    forget_known_disposition(e.signum);
    install(e.signum, e.orig_handler, e.orig_flags, nullptr, nullptr);
  }
  termsigs_initialized = 0;
}
