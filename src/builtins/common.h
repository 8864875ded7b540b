// Services of the builtin commands that the rest of the shell reads.
#ifndef YOSK_BUILTINS_COMMON_H
#define YOSK_BUILTINS_COMMON_H

// `.` searches PATH for a name without '/', and falls back to the current directory.
extern int source_uses_path;
extern int source_searches_cwd;

#include <string>
#include <string_view>

// The directory-stack entry named by "N", "+N" or "-N", not a copy; null when there is none.
const std::string *get_dirstack_from_string(std::string_view text);

#endif
