// The shell's process-wide state from start-up, and the ways the process ends.
#pragma once

// argv[0] as given (with a login shell's leading "-"), or "yosk"; used in messages.
extern const char *shell_name;
// The shell was started interactive.
extern int interactive_shell;
// Commands are being read interactively right now (the evaluators switch it).
extern int interactive;
// 1 when running under the zelto editor, 2 inside its terminal emulator.
extern int running_under_zelto;

// Leaves the shell with `status` through the full exit path.
[[noreturn]] void exit_shell(int status);
// Leaves a subshell: flushes the standard streams, runs an EXIT trap set in it, exits.
[[noreturn]] void subshell_exit(int status);
// Thrown to main to re-run the shell in this process on subshell_argv (a script without "#!").
struct subshell_restart {};
// Removes the positional parameters.
void unbind_args();
// The last step of every exit: ends the process, flushing stdio and running exit handlers.
[[noreturn]] void sh_exit(int status);
// Closes the buffered script input in a child (descriptor 0 too when check_zero is set).
void unset_yosk_input(int check_zero);

// Input is read without the line editor.
extern int no_line_editing;
// -D, --dump-strings: $"..." strings are printed instead of translated;
// --dump-po-strings: printed in the message-catalog source form.
extern int dump_translatable_strings;
extern int dump_po_strings;
#include <cstdint>
#include <ctime>

// Start-up state that the variable store reads.
// POSIX mode.
extern int posixly_correct;
// 1 for a login shell named with a leading "-", -1 when -l or --login made it one, 0 otherwise.
extern int login_shell;
// Start-up is complete.
extern int shell_initialized;
// A command string was given with -c.
extern int want_pending_command;
// The -c command string; null without -c.
extern const char *command_execution_string;
// Commands are read from standard input.
extern int read_from_stdin;
// The shell's process id, the value of $$.
extern std::intmax_t dollar_dollar_pid;
// When the shell started, for SECONDS.
extern std::time_t shell_start_time;
// The current SHLVL.
extern int shell_level;
// The host name found at start-up.
extern const char *current_host_name;
// Makes the shell restricted after start-up (set -r).
void maybe_make_restricted(const char *name);
// Drops set-user and set-group privileges (set +p).
void disable_priv_mode();
// ignoreeof: end of input at a prompt is ignored up to eof_encountered_limit times.
extern int ignoreeof;
extern int eof_encountered;
extern int eof_encountered_limit;
// Internal statuses a builtin may return; the executor maps them before they become $?.
inline constexpr int STATUS_BAD_SYNTAX = 257;
inline constexpr int STATUS_USAGE = 258;
inline constexpr int STATUS_REDIR_FAIL = 259;
inline constexpr int STATUS_BAD_ASSIGN = 260;
inline constexpr int STATUS_EXPANSION_FAIL = 261;
