// Interim: initialize_job_signals and end_job_control, for a shell that never has job control on.
// Job control on a terminal: the set-up, hanging up jobs and the hand-back at exit.
#include "jobs.h"

void initialize_job_signals() {}
void end_job_control() {}
