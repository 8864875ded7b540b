// Arithmetic and printing of seconds-and-microseconds time values for the time keyword and
// the times builtin, in integers only.
#include "lib/sh/timeval.h"

#include <climits>
#include <cstdint>

struct timeval &difftimeval(struct timeval &out, const struct timeval &t1,
                            const struct timeval &t2) {
  out.tv_sec = t2.tv_sec - t1.tv_sec;
  out.tv_usec = t2.tv_usec - t1.tv_usec;
  if (out.tv_usec < 0) {
    out.tv_usec += 1000000;
    out.tv_sec--;
    if (out.tv_sec < 0) {
      out.tv_sec = 0;
      out.tv_usec = 0;
    }
  }
  return out;
}

struct timeval &addtimeval(struct timeval &out, const struct timeval &t1,
                           const struct timeval &t2) {
  out.tv_sec = t1.tv_sec + t2.tv_sec;
  out.tv_usec = t1.tv_usec + t2.tv_usec;
  if (out.tv_usec >= 1000000) {
    out.tv_usec -= 1000000;
    out.tv_sec++;
  }
  return out;
}

int timeval_to_cpu(const struct timeval &real, const struct timeval &user,
                   const struct timeval &sys) {
  struct timeval t1;
  addtimeval(t1, user, sys);
  std::int64_t t1s = t1.tv_sec, t1u = t1.tv_usec;
  std::int64_t t2s = real.tv_sec, t2u = real.tv_usec;
  // Move the fractions into the whole parts, one decimal digit at a time, as far as the
  // integers allow, so that short real times keep their precision.
  for (int i = 0; i < 6; i++) {
    if (t1s > 99999999 || t2s > 99999999)
      break;
    t1s = t1s * 10 + t1u / 100000;
    t1u = (t1u * 10) % 1000000;
    t2s = t2s * 10 + t2u / 100000;
    t2u = (t2u * 10) % 1000000;
  }
  for (int i = 0; i < 4; i++) {
    if (t1s < 100000000)
      t1s *= 10;
    else
      t2s /= 10;
  }
  if (t2s == 0)
    return 0;
  std::int64_t share = t1s / t2s;
  if (share > INT_MAX)
    return INT_MAX;
  if (share < INT_MIN)
    return INT_MIN;
  return static_cast<int>(share);
}

void timeval_to_secs(const struct timeval &tv, std::time_t *seconds, int *milliseconds) {
  // Whole seconds carried in the microseconds (uconvert makes 999999.5 into 1000000) count.
  *seconds = tv.tv_sec + static_cast<std::time_t>(tv.tv_usec / 1000000);
  int usec = static_cast<int>(tv.tv_usec % 1000000);
  int rest = usec % 1000;
  int ms = usec * 1000 / 1000000;
  if (rest >= 500)
    ms++;
  if (ms >= 1000) {
    ++*seconds;
    ms -= 1000;
  }
  *milliseconds = ms;
}

void print_timeval(std::FILE *fp, const struct timeval &tv) {
  std::time_t timestamp;
  int seconds_fraction;
  timeval_to_secs(tv, &timestamp, &seconds_fraction);
  long minutes = static_cast<long>(timestamp / 60);
  int seconds = static_cast<int>(timestamp % 60);
  std::fprintf(fp, "%ldm%d.%03ds", minutes, seconds, seconds_fraction);
}
