// Environment functions and system limits.
#include "lib/sh/oslib.h"

#include <unistd.h>

int getmaxgroups() {
  static int maxsys = -1;
  if (maxsys > 0)
    return maxsys;
  long n = sysconf(_SC_NGROUPS_MAX);
  maxsys = n > 0 ? static_cast<int>(n) : 64;
  return maxsys;
}
