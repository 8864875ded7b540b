// Filename globbing: the names of existing files that a pattern matches, directory level by
// directory level, with "**" standing for any number of levels when enabled.
#pragma once

#include <memory>
#include <string_view>

#include "lib/sh/strvec.h"

inline constexpr int GLOBF_MARKDIRS = 0x001;
inline constexpr int GLOBF_DIRS_ONLY = 0x008;
inline constexpr int GLOBF_ALLDIRS = 0x010;
inline constexpr int GLOBF_NULLDIR = 0x100;
inline constexpr int GLOBF_ADDCURDIR = 0x200;
inline constexpr int GLOBF_GLOBSTAR = 0x400;
// The names come back sorted by their bytes, as strcmp orders them.
inline constexpr int GLOBF_BYTE_ORDER = 0x800;

// Set: a name that begins with "." is matched only by a pattern that begins with ".".
extern int noglob_dot_filenames;
// The nocaseglob option: names are matched without regard to case.
extern int glob_ignore_case;

// What a failed glob hands back: the directory to read is no readable directory, or the
// directory part of the pattern matched nothing. Compared by address, never read or freed.
extern string_vector glob_error_return;

// Releases a glob result, leaving the error sentinel alone; the vector of a large one is kept
// for the next result.
struct glob_result_deleter {
  void operator()(string_vector *v) const noexcept;
};

// The names, in no defined order unless GLOBF_BYTE_ORDER asks for one; null when the walk was
// stopped by a signal; the address of glob_error_return on failure.
using glob_result = std::unique_ptr<string_vector, glob_result_deleter>;

inline bool glob_failed(const glob_result &r) { return r.get() == &glob_error_return; }

glob_result glob_filename(std::string_view pathname, int flags);
// The names in directory `dir` that match the one-component pattern `pat` (whole paths under
// GLOBF_ALLDIRS).
glob_result glob_vector(std::string_view pat, std::string_view dir, int flags);

// 1 when the string holds an unquoted glob character: "*", "?", a "]" after a "[", or "+",
// "@" or "!" before "(".
int glob_pattern_p(std::string_view string);
