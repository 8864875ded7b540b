// Interim: run_pending_traps, signal_is_pending, any_signals_trapped and signal_is_trapped,
// with no way yet to set a trap.
// Traps: the trap table and the running of trap commands at safe points.
#include "trap.h"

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
