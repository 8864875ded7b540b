// Running command trees: the executor's state that the rest of the shell reads.
#include "execute_cmd.h"

int last_command_exit_value = 0;

// The line reader's count of input lines, until the reader provides it.
int line_number = 0;

int executing_line_number() { return line_number; }
