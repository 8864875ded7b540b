// Top-level jumps and the shell's own signal handlers, which only record what arrived (and wake
// any poll on the signal pipe) for the main flow to act on at its safe points.
#pragma once

#include <csignal>

// The codes of a jump to the top level.
using top_level_jump = int;
inline constexpr int TL_NONE = 0;         // the catch point was just armed
inline constexpr int TL_END_INPUT = 1;    // stop reading input
inline constexpr int TL_DROP_COMMAND = 2; // abandon the command, read the next
inline constexpr int TL_EXIT_SHELL = 3;   // leave with the current $?
inline constexpr int TL_ERROR_EXIT = 4;   // leave because `set -e` saw a failure

// What jump_to_top_level throws; the nearest enclosing catch of it is the current catch point.
// Deliberately not a std::exception, so that no general handler takes it by accident.
class top_level_unwind {
public:
  explicit top_level_unwind(top_level_jump c) noexcept : code(c) {}
  top_level_jump code;
};

[[noreturn]] void jump_to_top_level(top_level_jump code);

// A SIGINT has arrived and not been acted on yet.
extern volatile std::sig_atomic_t interrupt_state;
// Number of a fatal signal received and not yet acted on, 0 if none.
extern volatile std::sig_atomic_t terminating_signal;
// SIGINT may be acted on at once instead of at the next safe point: blocking calls made while it
// is set act on a recorded interrupt as soon as they return with EINTR.
extern volatile std::sig_atomic_t interrupt_immediately;
// A fatal signal may be acted on at once: as for interrupt_immediately, at the next EINTR.
extern volatile std::sig_atomic_t terminate_immediately;
// SIGWINCH and (interactive) SIGTERM arrived.
extern volatile std::sig_atomic_t sigwinch_received;
extern volatile std::sig_atomic_t sigterm_received;
// The TMOUT alarm went off while a command was being read.
extern volatile std::sig_atomic_t read_timeout_expired;

// The signal mask at start-up without SIGCHLD; put back after a dropped command.
extern sigset_t top_level_mask;

using sig_handler_t = void (*)(int);

void termsig_sighandler(int sig);
void sigint_sighandler(int sig);
void sigwinch_sighandler(int sig);
void sigterm_sighandler(int sig);
// The SIGALRM handler while a command is read with TMOUT set.
void alrm_catcher(int sig);

// The only way the shell installs a handler: the previous handler, or SIG_DFL when sigaction
// fails.
sig_handler_t set_signal_handler(int sig, sig_handler_t handler);
// The handler installed for sig now, without changing it; SIG_DFL when sigaction fails.
sig_handler_t get_signal_handler(int sig);
// Whether sig's disposition is known to be handler (looked up once when nothing is known yet);
// false whenever it is not known.
bool signal_disposition_is(int sig, sig_handler_t handler);
// For code that installs a disposition with sigaction itself: the shell's record of sig's is
// dropped, so that the next set_signal_handler installs its handler again. Async-signal-safe.
void forget_signal_disposition(int sig) noexcept;
void set_sigwinch_handler();
void unset_sigwinch_handler();

void initialize_signals(int reinit);
void initialize_terminating_signals();
void initialize_shell_signals();
// Puts the inherited handlers of the terminating signals back (a child about to exec).
void reset_terminating_signals();

// The shell's signal pipe: every handler writes one byte to it, so that a poll on its read end
// together with another descriptor wakes on any signal. The read end, -1 until it is opened.
extern int signal_pipe_read_fd;
// Opens the pipe (non-blocking, close-on-exec, above the descriptors scripts name) unless it is
// open; 0, or -1 when pipe fails.
int open_signal_pipe();
// Async-signal-safe: one byte into the pipe when it is open; errno is kept.
void signal_pipe_notify() noexcept;
// Empties the signal pipe (after a poll saw it readable).
void drain_signal_pipe();

// Holds immediate interrupt handling off for its lifetime and then puts the caller's setting
// back, so that nothing acts on SIGINT in the middle of a change that must be whole.
class [[nodiscard]] immediate_interrupts_suspended {
public:
  immediate_interrupts_suspended() noexcept : saved_(interrupt_immediately) {
    interrupt_immediately = 0;
  }
  ~immediate_interrupts_suspended() { interrupt_immediately = saved_; }
  immediate_interrupts_suspended(const immediate_interrupts_suspended &) = delete;
  immediate_interrupts_suspended &operator=(const immediate_interrupts_suspended &) = delete;

private:
  std::sig_atomic_t saved_;
};
