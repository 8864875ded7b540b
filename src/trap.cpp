// Traps: commands run when signals arrive.
#include "trap.h"

// No trap can be set yet, so none is ever pending.
void run_pending_traps() {}
