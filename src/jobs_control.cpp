// Interim: initialize_job_signals, end_job_control, hangup_all_jobs and count_all_jobs, for a
// shell that never has job control on.
// Job control on a terminal: the set-up, hanging up jobs and the hand-back at exit.
#include "jobs.h"

void initialize_job_signals() {}
void end_job_control() {}
void hangup_all_jobs() {}
int count_all_jobs() { return 0; }
