// File access tests judged against the shell's effective user and group ids.
#ifndef YOSK_EACCESS_H
#define YOSK_EACCESS_H

// 0 when the effective identity has the requested access, else -1 with errno.
int sh_eaccess(const char *path, int mode);

#endif
