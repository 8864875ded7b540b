// Pathname expansion: whether expanded text is a pattern, the matcher's quoting of it, and one
// pathname expansion with the shell's options, sorted.
#pragma once

#include <string>
#include <string_view>

#include "lib/glob/glob.h"

// How quote_string_for_globbing treats the internal quoting.
inline constexpr int QG_NULL_TO_EMPTY = 0x1;
inline constexpr int QG_FILENAME = 0x2;
inline constexpr int QG_REGEXP = 0x4;

// shopt nullglob: a pattern that matches nothing expands to nothing.
extern int allow_null_glob_expansion;
// shopt failglob: a pattern that matches nothing is an error.
extern int fail_glob_expansion;
// shopt dotglob: patterns match names that begin with a dot.
extern int glob_dot_filenames;
// shopt globstar: ** matches across directories.
extern int glob_star;

// 1 when the expanded text holds a pattern character that is not quoted.
int unquoted_glob_pattern_p(std::string_view string);
// Internal quoting turned into the matcher's backslash quoting.
std::string quote_string_for_globbing(std::string_view pathname, int qflags);
// The names matching the pattern, sorted, or the globber's error marker.
glob_result shell_glob_filename(std::string_view pathname, int qflags);
