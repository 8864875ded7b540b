// Services of the builtin commands that the rest of the shell reads.
#pragma once

#include <string>
#include <string_view>

#include "builtins/builtins.h"

// `.` searches PATH for a name without '/', and falls back to the current directory.
extern int source_uses_path;
extern int source_searches_cwd;

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct word_list;

// The name that prefixes builtin messages.
extern const char *this_command_name;
// A builtin's error message: the shell's prefix, the builtin's name, then the text.
void builtin_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "%s: readonly variable".
void sh_readonly(const char *s);
// "%s: restricted".
void sh_restricted(const char *s);
// Makes the words the positional parameters; with destructive set, parameters past the list
// are cleared.
void remember_args(const word_list *list, int destructive);
void set_dollar_vars_unchanged();
// getopts: the index of the next argument to look at; getopts_reset sets it.
extern int sh_optind;
void getopts_reset(int newind);
// Non-zero lets getopts print its own errors.
extern int sh_opterr;
// Rebuilds SHELLOPTS from the enabled options.
void set_shellopts();
// The compatibility level set by YOSK_COMPAT, 43 by default.
extern int shell_compatibility_level;
void set_compatibility_opts();
// The remembered current directory, filled from the system when empty; none after a message.
std::optional<std::string> get_working_directory(const char *for_whom);
void set_working_directory(std::string_view name);
// The current directory followed by the directory stack, most recent first.
std::unique_ptr<word_list> get_directory_stack(int flags);
void set_dirstack_element(std::int64_t ind, int sign, std::string_view value);
// The directory-stack entry named by "N", "+N" or "-N", not a copy; null when there is none.
const std::string *get_dirstack_from_string(std::string_view text);

struct shell_builtin;

// The row of the builtin table named name, or null; with disabled_ok 0 a disabled builtin is
// not found.
shell_builtin *builtin_address_internal(std::string_view name, int disabled_ok);

// The builtins of the previous and of the current command; null for other commands.
extern sh_builtin_func_t last_shell_builtin;
extern sh_builtin_func_t this_shell_builtin;

// Leaves the shell with the status of the first word, or with $? when there is none.
int exit_builtin(word_list *list);

// Sorts the builtin table by name for lookup.
void initialize_shell_builtins();

// The value of a string of octal digits; -1 when it is empty, holds any other character or
// exceeds 0777.
int read_octal(std::string_view string);
// Which kind of command last replaced the positional parameters (0x4: `set`).
int dollar_vars_changed();
// The running builtin's usage synopsis on standard error.
void builtin_usage();
// 0 when the list holds no options (a leading "--" is skipped, list moved past it); else 1
// after the messages, and the caller returns STATUS_USAGE.
int no_options(word_list *&list);
// Abandons the command with "too many arguments" when the list is not empty.
void no_args(const word_list *list);
// The status operand of exit, logout and return.
int get_exitstat(const word_list *list);
