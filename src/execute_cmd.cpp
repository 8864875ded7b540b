// Interim: executing_line_number, which names the parser's line.
// Running command trees: the executor's state that the rest of the shell reads.
#include "execute_cmd.h"

#include "parse/shell_input.h"

int last_command_exit_value = 0;
int match_ignore_case = 0;
int executing_builtin = 0;
int expanding_redir = 0;
int subshell_environment = 0;
int subshell_level = 0;
std::optional<std::string> the_printed_command_except_trap;
int funcnest_max = 0;
int builtin_ignoring_errexit = 0;

int executing_line_number() { return line_number; }
