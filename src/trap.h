// Traps: the trap table with the signals and the pseudo-signals EXIT, DEBUG, ERR and RETURN, the
// dispositions kept in step with it, and the running of trap commands at safe points.
#pragma once

#include <csignal>
#include <string>
#include <string_view>

#include "sig.h"

// The pseudo-signals, numbered right after the platform's signals (1 to NSIG - 1).
inline constexpr int TRAP_EXIT = 0;
inline constexpr int TRAP_DEBUG = NSIG;
inline constexpr int TRAP_ERR = NSIG + 1;
inline constexpr int TRAP_RETURN = NSIG + 2;
// The number of trap slots: EXIT, the signals and the three pseudo-signals after them.
inline constexpr int BASE_NSIG = NSIG + 3;

// Mode bits of a trap slot.
inline constexpr int SIG_TRAPPED = 0x1;           // a trap (command or ignore) is set
inline constexpr int SIG_HARD_IGNORED = 0x2;      // ignored when the shell started: untouchable
inline constexpr int SIG_SPECIAL = 0x4;           // the shell installs its own handler for it
inline constexpr int SIG_NO_HANDLER_CHANGE = 0x8; // changing the trap leaves the handler alone
inline constexpr int SIG_TRAP_RUNNING = 0x10;     // the trap command is running
inline constexpr int SIG_CHANGED_WHILE_RUNNING = 0x20; // changed while it ran
inline constexpr int SIG_IGNORED = 0x40;               // the trap is "ignore"

// What a trap slot holds.
inline constexpr int TRAP_SLOT_NONE = 0;    // no trap
inline constexpr int TRAP_SLOT_IGNORE = 1;  // the signal is ignored
inline constexpr int TRAP_SLOT_COMMAND = 2; // a command to run
inline constexpr int TRAP_SLOT_UNKNOWN = 3; // the SIGCHLD slot while its trap runs

struct trap_slot {
  int kind = TRAP_SLOT_NONE;
  std::string command; // the trap command when kind is TRAP_SLOT_COMMAND
};

// Flags of decode_signal.
inline constexpr int DSIG_SIG_PREFIX = 0x1; // accept the names with their "SIG" prefix too
inline constexpr int DSIG_ANY_CASE = 0x2;   // compare names ignoring case

// The trap table: each slot's trap and its mode bits.
extern trap_slot trap_list[BASE_NSIG];
extern int sigmodes[BASE_NSIG];
// Caught occurrences of each signal whose trap has not run yet.
extern volatile std::sig_atomic_t pending_traps[NSIG];

// Some trapped signal is pending.
extern volatile std::sig_atomic_t catch_flag;
// The number of the signal whose trap runs now plus 1 (1 for the EXIT trap), 0 when none.
extern int running_trap;
// The last trapped signal caught; cleared when the pending traps run.
extern volatile std::sig_atomic_t trapped_signal_received;
// $? when the EXIT trap started; `exit` without an operand inside it leaves with this.
extern int trap_saved_exit_value;

// The table and its names.
void initialize_traps();
// The name of slot n ("EXIT", "SIGINT", "DEBUG", ...), or "invalid signal number".
const char *signal_name(int n);
// The slot number text names (a number or a name, see the flags), or -1.
int decode_signal(std::string_view text, int flags);

// Setting, ignoring and removing traps, with the real handlers kept in step.
void set_signal(int sig, std::string_view command);
void ignore_signal(int sig);
void restore_default_signal(int sig);
void set_debug_trap(std::string_view command);
void set_error_trap(std::string_view command);
void set_return_trap(std::string_view command);
// Removes the trap of sig, when it is set and not "ignore", for a function call, a sourced file
// or an eval; with put_back the current unwind frame puts it back when it runs.
void set_aside_trap(int sig, int put_back);
// Drops every inherited trap command (a subshell's first change of a trap); ignored signals
// stay ignored.
void free_trap_strings();

// The disposition the shell inherited, looked up once per signal.
void get_original_signal(int sig);
// Records handler as the inherited disposition of sig when none is known yet: for the shell's
// own installation of a handler, which returns the one it replaces.
void remember_original_signal(int sig, sig_handler_t handler);
void get_all_original_signals();
void set_signal_hard_ignored(int sig);

// In a new subshell: trapped signals get their inherited handlers back, the commands stay
// listable until the subshell changes a trap.
void reset_signal_handlers();
// In a child about to run a program: the inherited dispositions, and no traps.
void restore_original_signals();

// Predicates on slot n.
int signal_is_trapped(int sig);
int signal_is_special(int sig);
int signal_is_ignored(int sig);
int signal_is_hard_ignored(int sig);
int signal_in_progress(int sig);
// The number of caught occurrences of sig whose trap has not run yet.
int signal_is_pending(int sig);
// The lowest signal number that has a trap set, or -1 when none has.
int any_signals_trapped();

// The handler installed for trapped signals: it only records the signal.
void trap_handler(int sig);
// Runs the trap commands of the signals caught since the last call; $? and PIPESTATUS are kept.
void run_pending_traps();
// Acts on a pending fatal signal or interrupt, then runs the pending traps.
void check_signals();
void check_signals_and_traps();
// 1 when sig has a trap that is not "ignore" (which has then run, or been recorded), else 0.
int maybe_call_trap_handler(int sig);

// The synchronous traps.
// Runs the EXIT trap (at most once); the status to leave with.
int run_exit_trap();
// Runs the DEBUG trap; its status, 0 when none ran.
int run_debug_trap();
void run_error_trap();
void run_return_trap();
void run_interrupt_trap();
// Runs the trap of sig with tag as the name of its text; the trap's status.
int _run_trap_internal(int sig, const char *tag);
// Clears the running marks of a trap whose evaluation is unwound by a jump.
void run_trap_cleanup(int sig);

// The SIGCHLD trap runs once per reaped child, queued at the next safe point.
void queue_sigchld_trap(int nchild);
// Runs the SIGCHLD trap nchild times, held off from queueing itself meanwhile.
void run_sigchld_trap(int nchild);
void set_impossible_sigchld_trap();
void maybe_set_sigchld_trap(std::string_view command);

// Installs the SIGINT handler that fits the trap state; the previous handler.
sig_handler_t set_sigint_handler();
// The handler that fits the trap state of sig.
sig_handler_t trap_to_sighandler(int sig);
