// Shell pattern matching.
#include "glob/strmatch.h"

#include <fnmatch.h>

// The platform's matcher knows the same pattern language, extended groups included.
int strmatch(const char *pattern, const char *string, int flags) {
  if (pattern == nullptr || string == nullptr)
    return 1;
  int fnflags = 0;
  if (flags & PAT_PATHNAME)
    fnflags |= FNM_PATHNAME;
  if (flags & PAT_NOESCAPE)
    fnflags |= FNM_NOESCAPE;
  if (flags & PAT_PERIOD)
    fnflags |= FNM_PERIOD;
  if (flags & PAT_LEADING_DIR)
    fnflags |= FNM_LEADING_DIR;
  if (flags & PAT_CASEFOLD)
    fnflags |= FNM_CASEFOLD;
  if (flags & PAT_EXTENDED)
    fnflags |= FNM_EXTMATCH;
  return fnmatch(pattern, string, fnflags) == 0 ? 0 : 1;
}
