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
// The last step of every exit: ends the process, flushing stdio and running exit handlers.
[[noreturn]] void sh_exit(int status);

// Input is read without the line editor.
extern int no_line_editing;

// POSIX mode is on.
extern int posixly_correct;
// > 0 when argv[0] began with "-"; < 0 after -l or --login; 0 otherwise.
extern int login_shell;
// The compatibility level the shell emulates; 43 when no compatibility option is on.
extern int shell_compatibility_level;

// Internal statuses a builtin may return; the executor maps them before they become $?.
inline constexpr int STATUS_BAD_SYNTAX = 257;
inline constexpr int STATUS_USAGE = 258;
inline constexpr int STATUS_REDIR_FAIL = 259;
inline constexpr int STATUS_BAD_ASSIGN = 260;
inline constexpr int STATUS_EXPANSION_FAIL = 261;
