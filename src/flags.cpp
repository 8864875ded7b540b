// The single-letter option flags of the shell.
#include "flags.h"

int exit_immediately_on_error = 0;
int unbound_vars_is_error = 0;

int echo_input_at_read = 0;
int interactive_comments = 1;
