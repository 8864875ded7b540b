// Sub-second timers: a one-shot real-time alarm for the time-outs of read and TMOUT, and a
// short sleep.
#pragma once

// Arms the real-time interval timer once for secs + usecs (0, 0 cancels it). Returns the
// whole seconds left on the previous timer, a partial second counting as one, or -1 (as
// unsigned) when the timer cannot be set. Microseconds of a second or more carry into the
// seconds.
unsigned int falarm(unsigned int secs, unsigned int usecs);

// Waits secs + usecs with select on no descriptors; returns select's result (-1 with EINTR
// when a signal arrives first).
int fsleep(unsigned int secs, unsigned int usecs);
