// Joining a directory and a file name into a path, with the defaults the callers need for an
// empty directory (the working directory or ".") and for names given as "./name".
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr int MKPATH_TILDE = 0x1;
inline constexpr int MKPATH_CWD = 0x2;
inline constexpr int MKPATH_DROP_DOT_SLASH = 0x4;
inline constexpr int MKPATH_IGNORE_DOT_DIR = 0x8;

// directory + "/" + name, without a second '/' when the directory ends in one. Never fails.
std::string sh_makepath(std::optional<std::string_view> directory, std::string_view name,
                        int flags);
