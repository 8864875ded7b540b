// File access tests judged against the shell's effective user and group ids.
#include "lib/sh/eaccess.h"

#include <fcntl.h>
#include <unistd.h>

int sh_eaccess(const char *path, int mode) { return faccessat(AT_FDCWD, path, mode, AT_EACCESS); }
