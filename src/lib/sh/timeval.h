// Arithmetic and printing of seconds-and-microseconds time values for the time keyword and
// the times builtin, in integers only.
#pragma once

#include <cstdio>
#include <ctime>
#include <sys/time.h>

// out = t2 - t1; a borrow that leaves the seconds negative gives 0. Returns out.
struct timeval &difftimeval(struct timeval &out, const struct timeval &t1,
                            const struct timeval &t2);
// out = t1 + t2. Returns out.
struct timeval &addtimeval(struct timeval &out, const struct timeval &t1, const struct timeval &t2);
// The CPU share (user + system) / real in hundredths of a percent; 0 when real is 0.
int timeval_to_cpu(const struct timeval &real, const struct timeval &user,
                   const struct timeval &sys);
// Whole seconds and milliseconds, rounded to the nearest millisecond.
void timeval_to_secs(const struct timeval &tv, std::time_t *seconds, int *milliseconds);
// Prints the value as minutes, seconds and milliseconds: "1m1.500s".
void print_timeval(std::FILE *fp, const struct timeval &tv);
