// Interim: executing_line_number, which names the parser's line; the loop and return state,
// which nothing runs loops or functions to read yet.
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
int breaking = 0;
int continuing = 0;
int loop_level = 0;
int return_catch_flag = 0;
int return_catch_value = 0;
int returning = 0;

int executing_line_number() { return line_number; }
