// Running command trees: the executor's state that the rest of the shell reads.
#pragma once

// $?: the status of the last command.
extern int last_command_exit_value;

// The line to name in messages about the command being run.
int executing_line_number();
