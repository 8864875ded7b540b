// What the builtins share: their messages, the write check, numeric arguments and exit
// statuses, octal modes, the positional-parameter bookkeeping, the cached current directory and
// job specifications.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/builtins.h"
#include "sig.h"

struct word_list;

// The name of the running command; message prefixes print it.
extern const char *this_command_name;

// Messages, all on standard error with the builtin prefix: the shell's or script's name, the
// line in a non-interactive shell, and this_command_name.
void builtin_error_prolog();
void builtin_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void builtin_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "NAME: usage: SYNOPSIS" of current_builtin; the caller returns STATUS_USAGE.
void builtin_usage();
// "too many arguments" and the command dropped when list is not empty.
void no_args(const word_list *list);
// 0 when list has no options (a leading "--" is consumed); else the usage and 1.
int no_options(word_list *list);

void sh_needarg(const char *s);
void sh_neednumarg(const char *s);
void sh_notfound(const char *s);
void sh_invalidopt(const char *s);
void sh_invalidoptname(const char *s);
void sh_invalidid(const char *s);
void sh_invalidnum(const char *s);
void sh_invalidsig(const char *s);
void sh_badpid(const char *s);
void sh_readonly(const char *s);
// "%s: %s out of range"; s may be null, desc defaults to "argument".
void sh_erange(const char *s, const char *desc);
void sh_badjob(const char *s);
void sh_nojobs(const char *s);
void sh_restricted(const char *s);
void sh_notbuiltin(const char *s);
// "write error: %s"; a fatal signal that interrupted the write is acted on first.
void sh_wrerror();
void sh_ttyerror(int set);

// Flushes standard output; after a write error reports it, discards the rest and gives 1,
// else gives status. A write cut short by a fatal signal ends the shell by that signal instead.
int sh_chkwrite(int status);
// Writes n bytes to standard output in pieces that a pipe takes whole or not at all, acting on
// a fatal signal before each: a signal that interrupted one piece ends the shell instead of
// the next write blocking on the same full pipe.
void sh_write_stdout(const char *s, std::size_t n);
// Raises terminate_immediately for its lifetime, while a builtin may block writing its output.
class [[nodiscard]] terminate_immediately_scope {
public:
  terminate_immediately_scope() { terminate_immediately = terminate_immediately + 1; }
  ~terminate_immediately_scope() { terminate_immediately = terminate_immediately - 1; }
  terminate_immediately_scope(const terminate_immediately_scope &) = delete;
  terminate_immediately_scope &operator=(const terminate_immediately_scope &) = delete;
};
// this_command_name followed by the words' texts (not copies), null-terminated.
std::vector<char *> make_builtin_argv(word_list *list, int *ip);

// Makes the words of list the positional parameters; with destructive set, parameters past the
// list are cleared.
void remember_args(const word_list *list, int destructive);
// Which kind of command last replaced the positional parameters: 0x1 outside a function by a
// command other than set, 0x2 inside a function, 0x4 set outside a function.
extern int changed_dollar_vars;
int dollar_vars_changed();
void set_dollar_vars_unchanged();
void set_dollar_vars_changed();

// The count argument of break, continue, shift and history in *count (1 when there is none);
// 0 for a bad number when fatal is 0, else the command is abandoned.
int get_numeric_arg(word_list *list, int fatal, std::intmax_t *count);
// The status argument of exit, logout and return: its low eight bits, $? when there is none,
// 2 after a message for one that is not a number.
int get_exitstat(word_list *list);
// The value of a string of octal digits; -1 when it is empty, holds any other character or
// exceeds 0777.
int read_octal(std::string_view string);

// The current directory as the shell last set it, filled from the system when there is none;
// none after a message naming for_whom.
std::optional<std::string> get_working_directory(const char *for_whom);
void set_working_directory(std::string_view name);

// How get_job_by_name compares a name with the jobs' command texts.
inline constexpr int JN_PREFIX = 0x1;
inline constexpr int JN_SUBSTRING = 0x2;
inline constexpr int JN_WHOLE_COMMAND = 0x4;
inline constexpr int JN_STOPPED_ONLY = 0x8;
inline constexpr int JN_FIRST_MATCH = 0x10;

// The job-table index of the job list's first word names (%N, %%, %+, %-, %?text, %text or
// the same without "%"; the current job when there is no list); -1 when none matches, -2 when
// the name is ambiguous.
int get_job_spec(const word_list *list);
// The index of the newest job one of whose processes matches name as flags ask; -1 or -2.
int get_job_by_name(std::string_view name, int flags);

// The signal listing of trap -l and kill -l: every signal numbered in columns, or for each word
// the name of a number (128 + N names N) or the number of a name; 1 when a word is no signal.
int display_signal_list(word_list *list, int forcecols);

// `.` searches PATH for a name without '/', and falls back to the current directory.
extern int source_uses_path;
extern int source_searches_cwd;

// The getopts scanner's position: the index of the next argument to look at, 0 to start over.
extern int sh_optind;
// Non-zero lets getopts print its own errors.
extern int sh_opterr;
// Restarts the getopts scan at argument newind.
void getopts_reset(int newind);
// The POSIX scanner of getopts: the next option character of argv, '?' (or ':') for an error,
// -1 when the options are over.
int sh_getopt(int argc, char *const *argv, const char *optstring);
// Finds the word being scanned again in argv (argc words), which may be a new vector.
void sh_getopt_restore_state(int argc, char **argv);

// Rebuilds SHELLOPTS from the enabled options.
void set_shellopts();
// The compatibility level set by YOSK_COMPAT, 43 by default.
extern int shell_compatibility_level;
void set_compatibility_opts();

// The current directory followed by the directory stack, most recent first.
std::unique_ptr<word_list> get_directory_stack(int flags);
void set_dirstack_element(std::int64_t ind, int sign, std::string_view value);
// The directory-stack entry named by "N", "+N" or "-N", not a copy; null when there is none.
const std::string *get_dirstack_from_string(std::string_view text);
