// Interim: set_signal_handler, open_signal_pipe and signal_pipe_notify, with top_level_mask
// left empty until start-up fills it; reset_terminating_signals, with no terminating-signal
// handlers installed yet.
// The jump to the top level, and the flags that signal handlers set for the main flow.
#include "sig.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

volatile std::sig_atomic_t interrupt_state = 0;
volatile std::sig_atomic_t terminating_signal = 0;
volatile std::sig_atomic_t interrupt_immediately = 0;
volatile std::sig_atomic_t sigterm_received = 0;
sigset_t top_level_mask;
int signal_pipe_read_fd = -1;

namespace {
// The write end of the signal pipe, -1 while it is closed.
int signal_pipe_write_fd = -1;
} // namespace

void (*set_signal_handler(int sig, void (*handler)(int)))(int) {
  struct sigaction act {
  }, oact{};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = sig == SIGCHLD ? SA_RESTART : 0;
  if (sigaction(sig, &act, &oact) < 0)
    return SIG_DFL;
  return oact.sa_handler;
}

int open_signal_pipe() {
  if (signal_pipe_read_fd >= 0)
    return 0;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) < 0)
    return -1;
  signal_pipe_read_fd = fds[0];
  signal_pipe_write_fd = fds[1];
  return 0;
}

void signal_pipe_notify() noexcept {
  if (signal_pipe_write_fd < 0)
    return;
  int saved_errno = errno;
  char byte = 0;
  [[maybe_unused]] auto n = write(signal_pipe_write_fd, &byte, 1);
  errno = saved_errno;
}

void jump_to_top_level(top_level_jump code) { throw top_level_unwind(code); }

void reset_terminating_signals() {}
