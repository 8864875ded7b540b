// Interim: run_pending_traps, signal_is_pending, any_signals_trapped, signal_is_trapped,
// maybe_call_trap_handler, signal_is_ignored, signal_in_progress, restore_default_signal,
// run_debug_trap, run_error_trap, run_return_trap, run_exit_trap, reset_signal_handlers,
// restore_original_signals, set_sigint_handler, initialize_traps, signal_is_hard_ignored,
// set_signal_hard_ignored, signal_is_special, get_original_signal, run_interrupt_trap and
// run_trap_cleanup, with no way yet to set a trap.
// Traps: the trap table and the running of trap commands at safe points.
#include "trap.h"

#include <csignal>

#include "execute_cmd.h"
#include "quit.h"

void check_signals_and_traps() {
  quit_check();
  run_pending_traps();
}

// No trap can be set yet, so none is ever pending.
void run_pending_traps() {}

int signal_is_pending(int) { return 0; }

int any_signals_trapped() { return -1; }

int running_trap = 0;

int signal_is_trapped(int) { return 0; }

int signal_is_ignored(int) { return 0; }
int signal_in_progress(int) { return 0; }
void restore_default_signal(int) {}
int run_debug_trap() { return 0; }
void run_error_trap() {}
void run_return_trap() {}
int run_exit_trap() { return last_command_exit_value; }
void reset_signal_handlers() {}
void restore_original_signals() {}
void set_sigint_handler() {}
int maybe_call_trap_handler(int) { return 0; }

int trap_saved_exit_value = 0;

namespace {
// Signals found ignored at entry, which stay ignored.
sigset_t hard_ignored;
bool hard_ignored_ready = false;
} // namespace

void initialize_traps() {}

int signal_is_hard_ignored(int sig) { return hard_ignored_ready && sigismember(&hard_ignored, sig); }

void set_signal_hard_ignored(int sig) {
  if (!hard_ignored_ready) {
    sigemptyset(&hard_ignored);
    hard_ignored_ready = true;
  }
  sigaddset(&hard_ignored, sig);
}

int signal_is_special(int sig) {
  return sig == SIGINT || sig == SIGQUIT || sig == SIGTERM || sig == SIGCHLD || sig == SIGWINCH;
}

void get_original_signal(int sig) {
  struct sigaction act {};
  if (sigaction(sig, nullptr, &act) == 0 && act.sa_handler == SIG_IGN)
    set_signal_hard_ignored(sig);
}

void run_interrupt_trap() {}
void run_trap_cleanup(int) {}
