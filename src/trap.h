// Traps: the trap table and the running of trap commands at safe points.
#pragma once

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

// Runs the trap command of sig now when one is set; 1 when it ran, else 0.
int maybe_call_trap_handler(int sig);
