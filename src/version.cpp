// The version of this shell and the machine it was built for.
#include "version.h"

#include <cstdio>

// Holds the release constants and platform strings, and joins the constants into one text, here
// 1.0.0(1)-release, on the first request.
const char *const dist_version = "1.0";
const int patch_level = 0;
const int build_version = 1;
const char *const release_status = "release";
#if defined(__x86_64__)
#define YOSK_CPU "x86_64"
#elif defined(__aarch64__)
#define YOSK_CPU "aarch64"
#elif defined(__i386__)
#define YOSK_CPU "i686"
#else
#define YOSK_CPU "unknown"
#endif
// Adjacent literals are joined at compile time, so YOSK_CPU must stay a string literal.
const char *const MACHTYPE = YOSK_CPU "-pc-linux-gnu";
const char *const HOSTTYPE = YOSK_CPU;
const char *const OSTYPE = "linux-gnu";

const char *shell_version_string() {
  static char tt[32];
  // Static storage starts zeroed, so an empty first byte means not built yet.
  if (tt[0] == '\0') {
    if (release_status)
      std::snprintf(tt, sizeof tt, "%s.%d(%d)-%s", dist_version, patch_level, build_version,
                    release_status);
    else
      std::snprintf(tt, sizeof tt, "%s.%d(%d)", dist_version, patch_level, build_version);
  }
  return tt;
}
