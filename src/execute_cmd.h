// Running command trees: the executor's state that the rest of the shell reads.
#pragma once

// $?: the status of the last command.
extern int last_command_exit_value;

// The line to name in messages about the command being run.
int executing_line_number();

#include <optional>
#include <string>

// What the variable store reads of the executor.
// A builtin is running: lookups see the temporary environment first.
extern int executing_builtin;
// The words of a redirection are being expanded: lookups never see the temporary environment.
extern int expanding_redir;
// SUBENV_* bits: which kind of child this process is; 0 in the shell itself.
extern int subshell_environment;
// Subshell nesting depth.
extern int subshell_level;
// The text of the running command, not overwritten while traps run.
extern std::optional<std::string> the_printed_command_except_trap;
// Maximum function-call depth, 0 for no limit.
extern int funcnest_max;
// A builtin runs with `set -e` suspended.
extern int builtin_ignoring_errexit;
// shopt nocasematch: case patterns, [[ ]] pattern and regular-expression matches ignore case.
extern int match_ignore_case;

// Loop and function-call state that the top-level clean-ups zero.
// Enclosing loops still to leave, or to skip to their next iteration.
extern int breaking;
extern int continuing;
// Loop nesting depth.
extern int loop_level;
// Above 0 while a function, sourced file, eval string or trap can be returned from.
extern int return_catch_flag;
// The status `return` carries.
extern int return_catch_value;
// A `return` is on its way out to the nearest return target: loops, lists and evaluators stop
// as they do for breaking, and the target clears it and takes return_catch_value.
extern int returning;

// Kinds of child process, or-ed into subshell_environment.
inline constexpr int SUBENV_ASYNC = 0x01;
inline constexpr int SUBENV_PAREN = 0x02;
inline constexpr int SUBENV_COMSUB = 0x04;
inline constexpr int SUBENV_FORKED = 0x08;
inline constexpr int SUBENV_PIPE = 0x10;
inline constexpr int SUBENV_PROCSUB = 0x20;
inline constexpr int SUBENV_COPROC = 0x40;
inline constexpr int SUBENV_TRAPS_RESET = 0x80;
