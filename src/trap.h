// Traps: commands run when signals arrive, at the shell's safe points.
#ifndef YOSK_TRAP_H
#define YOSK_TRAP_H

// Runs the trap commands of the signals caught since the last call.
void run_pending_traps();

#endif
