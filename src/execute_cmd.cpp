// Running command trees: the executor's state that the rest of the shell reads.
#include "execute_cmd.h"

#include "shell_input.h"

int last_command_exit_value = 0;
int match_ignore_case = 0;

int executing_line_number() { return line_number; }
