// Interim: describe_pid, which names the job by its slot and the pid alone.
// Job status texts and notification.
#include <cstdio>

#include "jobs.h"

void describe_pid(pid_t pid) {
  int job = find_job(pid, 0, nullptr);
  if (job >= 0)
    std::fprintf(stderr, "[%d] %ld\n", job + 1, static_cast<long>(pid));
  else
    std::fprintf(stderr, "%ld\n", static_cast<long>(pid));
}
