// Interim: run_pending_traps, signal_is_pending, any_signals_trapped, signal_is_trapped,
// maybe_call_trap_handler, signal_is_ignored, signal_in_progress, restore_default_signal,
// run_debug_trap, run_error_trap, run_return_trap, run_exit_trap, reset_signal_handlers,
// restore_original_signals, set_sigint_handler, initialize_traps, signal_is_hard_ignored,
// set_signal_hard_ignored, signal_is_special, get_original_signal, run_interrupt_trap and
// run_trap_cleanup, with no way yet to set a trap; signal_name and decode_signal, over the
// platform's signal names.
// Traps: the trap table and the running of trap commands at safe points.
#include "trap.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <string>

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

namespace {
// The name of signal n with its "SIG" prefix, or null; the real-time range is named from both
// ends.
std::string platform_signal_name(int n) {
  if (n == TRAP_EXIT)
    return "EXIT";
  if (n == TRAP_DEBUG)
    return "DEBUG";
  if (n == TRAP_ERR)
    return "ERR";
  if (n == TRAP_RETURN)
    return "RETURN";
  if (n >= SIGRTMIN && n <= SIGRTMAX) {
    int half = (SIGRTMAX - SIGRTMIN) / 2;
    if (n == SIGRTMIN)
      return "SIGRTMIN";
    if (n == SIGRTMAX)
      return "SIGRTMAX";
    if (n - SIGRTMIN <= half)
      return "SIGRTMIN+" + std::to_string(n - SIGRTMIN);
    return "SIGRTMAX-" + std::to_string(SIGRTMAX - n);
  }
  const char *abbrev = n > 0 && n < NSIG ? sigabbrev_np(n) : nullptr;
  return abbrev ? std::string("SIG") + abbrev : std::string();
}

bool same_name(std::string_view a, std::string_view b, int flags) {
  if (a.size() != b.size())
    return false;
  if ((flags & DSIG_ANY_CASE) == 0)
    return a == b;
  for (std::size_t i = 0; i < a.size(); i++)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
} // namespace

const char *signal_name(int n) {
  static std::string names[TRAP_RETURN + 1];
  if (n < 0 || n > TRAP_RETURN)
    return "invalid signal number";
  if (names[n].empty())
    names[n] = platform_signal_name(n);
  return names[n].empty() ? "invalid signal number" : names[n].c_str();
}

int decode_signal(std::string_view text, int flags) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      })) {
    if (text.size() > 3)
      return -1;
    int n = std::stoi(std::string(text));
    return n < NSIG ? n : -1;
  }
  for (int n = 0; n <= TRAP_RETURN; n++) {
    std::string name = platform_signal_name(n);
    if (name.empty())
      continue;
    if (name.compare(0, 3, "SIG") == 0) {
      if (same_name(text, std::string_view(name).substr(3), flags))
        return n;
      if ((flags & DSIG_SIG_PREFIX) == 0)
        continue;
    }
    if (same_name(text, name, flags))
      return n;
  }
  return -1;
}
