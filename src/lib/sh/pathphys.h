// Physical paths: every symbolic link of a path resolved, the view of cd -P, pwd -P and
// set -P.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The absolute path without symbolic links, "." or ".." components, of any length; none with
// errno set when a component cannot be read or more than 20 links are met (ELOOP). A relative
// path fails with EINVAL. flags are not consulted.
std::optional<std::string> sh_physpath(std::string_view path, int flags);

// A descriptor (O_PATH, close-on-exec) of the directory named by path, relative to the working
// directory unless absolute, however long the path: the system refuses names of PATH_MAX bytes
// or more, so a longer one is opened a piece of whole components at a time. -1 with errno set
// on failure.
int open_directory_any_length(std::string_view path);

// The platform's readlink.
ssize_t _path_readlink(const char *path, char *buf, std::size_t size);

// The physical absolute form of path; a relative path is taken from the working directory.
// None for a null path (EINVAL), an empty one (ENOENT), an unknown working directory, or a
// failed resolution.
std::optional<std::string> sh_realpath(std::optional<std::string_view> path);
