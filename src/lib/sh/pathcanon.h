// Canonical path text: "." and ".." components and repeated slashes removed without looking
// at symbolic links, the logical view of the current directory that cd and pwd keep.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Before a ".." removes a component, the path so far must be an existing directory.
inline constexpr int CANON_CHECK_DOTDOT = 0x1;
// After each component is added, the path so far must be an existing directory.
inline constexpr int CANON_CHECK_DIRS = 0x2;
// The result is always a string of its own here; callers that ask to reuse the argument's
// storage get the same answer.
inline constexpr int CANON_IN_PLACE = 0x8;

// The canonical form of path, or none when a check asked for by flags fails. A leading "//"
// (exactly two slashes) is kept; an empty relative result is ".".
std::optional<std::string> sh_canonpath(std::string_view path, int flags);

// 1 when path names a directory (following links), else 0; errno is cleared first so that a
// caller can tell a missing path from a non-directory.
int _path_isdir(const std::string &path);
