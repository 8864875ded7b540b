// File access tests judged against the shell's effective user and group ids, with the names
// of the shell's open descriptors ("/dev/fd/N", "/dev/stdin" and the like) treated as files.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>

// 1 when path begins with "/dev/fd/" or is "/dev/stdin", "/dev/stdout" or "/dev/stderr".
int path_is_devfd(std::string_view path);

// stat, except that the empty path fails with ENOENT without asking the system.
int sh_stat(const std::string &path, struct stat *finfo);

// 0 when the effective identity has the access in mode (R_OK, W_OK, X_OK, or F_OK for
// existence), else -1 with errno.
int sh_eaccess(const std::string &path, int mode);

// The access decided from the file's permission bits alone, for the effective ids.
int sh_stataccess(const std::string &path, int mode);

// access with the real and effective ids exchanged around the call, so that it judges the
// effective ones.
int sh_euidaccess(const std::string &path, int mode);
