// Traps: the trap table and the running of trap commands at safe points.
#include "trap.h"

// No trap can be set yet and nothing records signals for this point to act on, so there is
// nothing to run here.
void check_signals_and_traps() {}

// No trap can be set yet, so none is ever pending.
void run_pending_traps() {}

int any_signals_trapped() { return -1; }
