// Sub-second timers: a one-shot real-time alarm for the time-outs of read and TMOUT, and a
// short sleep.
#include "lib/sh/ufuncs.h"

#include <sys/select.h>
#include <sys/time.h>

namespace {

// The system refuses a microsecond part of a second or more, and rounding a time-out such as
// 1.9999996 produces exactly that.
struct timeval normalised(unsigned int secs, unsigned int usecs) {
  struct timeval tv;
  tv.tv_sec = static_cast<time_t>(secs) + usecs / 1000000;
  tv.tv_usec = static_cast<suseconds_t>(usecs % 1000000);
  return tv;
}

} // namespace

unsigned int falarm(unsigned int secs, unsigned int usecs) {
  struct itimerval it, oit;
  it.it_interval.tv_sec = 0;
  it.it_interval.tv_usec = 0;
  it.it_value = normalised(secs, usecs);
  if (setitimer(ITIMER_REAL, &it, &oit) < 0)
    return static_cast<unsigned int>(-1);
  if (oit.it_value.tv_usec)
    oit.it_value.tv_sec++;
  return static_cast<unsigned int>(oit.it_value.tv_sec);
}

int fsleep(unsigned int secs, unsigned int usecs) {
  struct timeval tv = normalised(secs, usecs);
  return select(0, nullptr, nullptr, nullptr, &tv);
}
