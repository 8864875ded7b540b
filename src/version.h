// The version of this shell and the machine it was built for.
#pragma once

extern const char *const dist_version;
extern const int patch_level;
extern const int build_version;
// Null for a plain release.
extern const char *const release_status;
// The processor-vendor-system triple, and its processor and system parts.
extern const char *const MACHTYPE;
extern const char *const HOSTTYPE;
extern const char *const OSTYPE;
// The version text of this shell, as YOSK_VERSION shows it.
const char *shell_version_string();
