// Physical paths: every symbolic link of a path resolved, the view of cd -P, pwd -P and
// set -P.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The absolute path without symbolic links, "." or ".." components; none with errno set when
// a component cannot be read, more than 20 links are met (ELOOP), or the result would pass
// 1024 bytes (ENAMETOOLONG). A relative path fails with EINVAL. flags are not consulted.
std::optional<std::string> sh_physpath(std::string_view path, int flags);

// The platform's readlink.
ssize_t _path_readlink(const char *path, char *buf, std::size_t size);

// The physical absolute form of path; a relative path is taken from the working directory.
// None for a null path (EINVAL), an empty one (ENOENT), an unknown working directory, or a
// failed resolution.
std::optional<std::string> sh_realpath(std::optional<std::string_view> path);
