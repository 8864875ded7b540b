// Traps: the trap table and the running of trap commands at safe points.
#pragma once

#include <csignal>
#include <string_view>

// Acts on a pending fatal signal or interrupt, then runs the trap commands caught since the
// last safe point.
void check_signals_and_traps();

// Runs the trap commands of the signals caught since the last call.
void run_pending_traps();

// The number of caught occurrences of sig whose trap command has not run yet.
int signal_is_pending(int sig);

// The lowest signal number that has a trap set, or -1 when none has.
int any_signals_trapped();

// The number of the signal whose trap runs now plus 1 (1 for the EXIT trap), 0 when none.
extern int running_trap;

// Non-zero when a trap command is set for the signal (0 is the EXIT trap).
int signal_is_trapped(int sig);

// The pseudo-signals, numbered after the platform's signals.
inline constexpr int TRAP_EXIT = 0;
inline constexpr int TRAP_DEBUG = NSIG;
inline constexpr int TRAP_ERR = NSIG + 1;
inline constexpr int TRAP_RETURN = NSIG + 2;

// Flags of decode_signal.
inline constexpr int DSIG_SIG_PREFIX = 0x1; // accept the names with their "SIG" prefix too
inline constexpr int DSIG_ANY_CASE = 0x2;   // compare names ignoring case

// The name of slot n ("EXIT", "SIGINT", "DEBUG", ...), or "invalid signal number".
const char *signal_name(int n);
// The slot number text names (a number or a name, see the flags), or -1.
int decode_signal(std::string_view text, int flags);

// Non-zero when the signal's trap is set to be ignored.
int signal_is_ignored(int sig);
// Non-zero while the trap of sig runs.
int signal_in_progress(int sig);
// The trap of sig goes back to its default.
void restore_default_signal(int sig);
// Runs the DEBUG trap; its status, 0 when none is set.
int run_debug_trap();
void run_error_trap();
void run_return_trap();
// Runs the EXIT trap; the status to leave with.
int run_exit_trap();
// In a child: trapped signals back to their default handlers, trap strings kept.
void reset_signal_handlers();
// In a child about to run a program: the dispositions the shell inherited.
void restore_original_signals();
// Installs the SIGINT handler that fits the traps.
void set_sigint_handler();
// Runs the trap command of sig now when one is set; 1 when it ran, else 0.
int maybe_call_trap_handler(int sig);

// Resets the trap table and records the inherited dispositions the shell cares about.
void initialize_traps();
// Non-zero when the signal was ignored at entry and cannot be trapped.
int signal_is_hard_ignored(int sig);
void set_signal_hard_ignored(int sig);
// Non-zero for signals the shell handles itself.
int signal_is_special(int sig);
// Looks up and records the inherited disposition of the signal, once.
void get_original_signal(int sig);
// Runs the SIGINT trap command now.
void run_interrupt_trap();
// Clears the running marks of a trap whose evaluation is being unwound.
void run_trap_cleanup(int sig);
// $? when the running trap started.
extern int trap_saved_exit_value;
