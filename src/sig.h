// Top-level jumps and the state that signal handlers record for the main flow to act on.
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
// SIGINT may be acted on at once instead of at the next safe point.
extern volatile std::sig_atomic_t interrupt_immediately;
// A SIGTERM arrived; cleared around every fork.
extern volatile std::sig_atomic_t sigterm_received;
// The signal mask of the top level: the start-up mask without SIGCHLD.
extern sigset_t top_level_mask;

// Installs handler for sig with an empty mask, restarting interrupted calls only for SIGCHLD;
// the previous handler, or SIG_DFL when sigaction fails.
void (*set_signal_handler(int sig, void (*handler)(int)))(int);

// The shell's signal pipe: a handler writes one byte to it so that a poll on its read end wakes.
// The read end, -1 until the pipe is opened.
extern int signal_pipe_read_fd;
// Opens the pipe (non-blocking, close-on-exec) unless it is open; 0, or -1 when pipe fails.
int open_signal_pipe();
// Async-signal-safe: one byte into the pipe when it is open; errno is kept.
void signal_pipe_notify() noexcept;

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

// In a child about to run a program: the terminating signals that are not trapped get back the
// dispositions found at start-up.
void reset_terminating_signals();
