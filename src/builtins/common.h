// Services of the builtin commands that the rest of the shell reads.
#ifndef YOSK_BUILTINS_COMMON_H
#define YOSK_BUILTINS_COMMON_H

#include <string>
#include <string_view>

#include "builtins.h"

// `.` searches PATH for a name without '/', and falls back to the current directory.
extern int source_uses_path;
extern int source_searches_cwd;

// The name that prefixes builtin messages; null outside a builtin.
extern const char *this_command_name;
// A builtin's error message: the shell's prefix, the builtin's name, then the text.
void builtin_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

struct shell_builtin;
struct word_list;

// The row of the builtin table named name, or null; with disabled_ok 0 a disabled builtin is
// not found.
shell_builtin *builtin_address_internal(std::string_view name, int disabled_ok);

// The builtins of the previous and of the current command; null for other commands.
extern sh_builtin_func_t last_shell_builtin;
extern sh_builtin_func_t this_shell_builtin;

// Leaves the shell with the status of the first word, or with $? when there is none.
int exit_builtin(word_list *list);

// The directory-stack entry named by "N", "+N" or "-N", not a copy; null when there is none.
const std::string *get_dirstack_from_string(std::string_view text);

#endif
