// The shell's process-wide state from start-up: invocation, identity, the input it reads, the
// start-up files, restricted and privileged mode, and the ways the process ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// argv[0] as given (with a login shell's leading "-"), or "yosk"; used in messages.
extern const char *shell_name;
// The shell was started interactive.
extern int interactive_shell;
// Commands are being read interactively right now (the evaluators switch it).
extern int interactive;
// 1 when running under the zelto editor, 2 inside its terminal emulator.
extern int running_under_zelto;
// 1 for a login shell named with a leading "-", negative when -l or --login made it one
// (-(value + 1)), 0 otherwise.
extern int login_shell;
// -l or --login was given.
extern int make_login_shell;
// Started as "sh": POSIX-style start-up.
extern int act_like_sh;
// Started as "su".
extern int su_shell;
inline constexpr int STARTUP_NONINTERACTIVE = 0;
inline constexpr int STARTUP_INTERACTIVE = 1;
inline constexpr int STARTUP_STRING = 2;
// How the shell reads its commands (STARTUP_*); 2 while the -c string runs.
extern int startup_state;
// Start-up is complete; 0 on a first start, set just before the read-execute loop.
extern int shell_initialized;
// shell_reinitialize ran in this process.
extern int shell_reinitialized;
// The real and effective user or group ids differed at start-up.
extern int running_setuid;
// The -c command string; null without -c.
extern const char *command_execution_string;
// -c was given.
extern int want_pending_command;
// -s: commands are read from standard input.
extern int read_from_stdin;
// The stream an interactive shell reads without the line editor.
extern std::FILE *default_input;
// Input is read without the line editor.
extern int no_line_editing;
// --debugger (also shopt extdebug).
extern int debugging_mode;
// --debug; accepted and without further effect.
extern int debugging;
// --norc, --noprofile.
extern int no_rc;
extern int no_profile;
// The interactive start-up file; --rcfile and --init-file replace it.
extern std::string yoskrc_file;
// $ENV or $YOSK_ENV has been read in this process.
extern int sourced_env;
// shopt huponexit.
extern int hup_on_exit;
// -D, --dump-strings: $"..." strings are printed instead of translated;
// --dump-po-strings: printed in the message-catalog source form.
extern int dump_translatable_strings;
extern int dump_po_strings;
// POSIX mode.
extern int posixly_correct;
// The shell's process id, the value of $$.
extern std::intmax_t dollar_dollar_pid;
// When the shell started, for SECONDS.
extern std::time_t shell_start_time;
// The current SHLVL.
extern int shell_level;
// The host name found at start-up.
extern const char *current_host_name;
// The environment main received.
extern char **shell_environment;
// Thrown to main to re-run the shell in this process on subshell_argv (a script without "#!").
struct subshell_restart {};

// The user the shell runs as.
struct user_info {
  std::int32_t uid = -1;
  std::int32_t euid = -1;
  std::int32_t gid = -1;
  std::int32_t egid = -1;
  std::optional<std::string> user_name;
  std::optional<std::string> shell;
  std::optional<std::string> home_dir;
};
extern user_info current_user;

// The shell was started restricted (as ryosk or with -r).
extern int restricted_shell;
// The debugger start file.
extern const char *const debugger_start_file;

// Internal statuses a builtin may return; the executor maps them before they become $?.
inline constexpr int STATUS_BAD_SYNTAX = 257;
inline constexpr int STATUS_USAGE = 258;
inline constexpr int STATUS_REDIR_FAIL = 259;
inline constexpr int STATUS_BAD_ASSIGN = 260;
inline constexpr int STATUS_EXPANSION_FAIL = 261;
// The status a process may leave with: internal statuses are mapped as the executor maps them,
// anything else keeps its low eight bits.
int exit_status_of(int status);

// ignoreeof: end of input at a prompt is ignored up to eof_encountered_limit times.
extern int ignoreeof;
extern int eof_encountered;
extern int eof_encountered_limit;

// Start-up.
void set_shell_name(const char *argv0);
void show_shell_usage(std::FILE *stream, int extra);
void show_shell_version(int extended);
void init_interactive();
void init_noninteractive();
void init_interactive_script();
void shell_initialize();
// 1 when the real and effective ids differ.
int uidget();
// Drops set-user and set-group privileges (also set +p); the shell exits when they stay.
void disable_priv_mode();
void get_current_user_info();
int shell_is_restricted(const char *name);
// Makes the shell restricted when asked or named so; the new value of `restricted`.
int maybe_make_restricted(const char *name);

// Start-up files.
void run_startup_files();
void execute_env_file(const std::string *name);

// Script input and the -c string.
int run_one_command(const char *command);
int open_shell_script(const char *script_name);
void set_yosk_input();
void unset_yosk_input(int check_zero);
int bind_args(char **argv, int start, int end, int start_index);
void unbind_args();
void start_debugger();

// Leaves the shell with `status` through the full exit path.
[[noreturn]] void exit_shell(int status);
// A forked subshell's end: its EXIT trap, then sh_exit.
[[noreturn]] void subshell_exit(int status);
// The last step of every exit: ends the process, flushing stdio and running exit handlers.
[[noreturn]] void sh_exit(int status);
// Resets the shell for a script without an interpreter line started in this process.
void shell_reinitialize();

// Invocation options.
// The index of the first argument that is not a long option.
int parse_long_options(char **argv, int arg_index, int arg_end);
// The index of the first operand.
int parse_shell_options(char **argv, int arg_index, int arg_end);
// Queues an -O/+O option to apply after the environment is imported.
void add_shopt_to_alist(char *opt, int on_or_off);
void run_shopt_alist();
// --help and --version were given.
extern int want_initial_help;
extern int do_version;

// The arguments, argument count and environment of a script re-run in place (a script without
// "#!"), for main to restart on.
extern int subshell_argc;
extern std::vector<std::string> subshell_argv;
extern std::vector<std::string> subshell_envp;
