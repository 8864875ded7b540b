// The single-letter option flags of the shell.
#pragma once

// `set -e` is in force.
extern int exit_immediately_on_error;
// `set -u`: expanding an unset parameter is an error.
extern int unbound_vars_is_error;
// `set -v`: input lines are echoed to standard error as they are read.
extern int echo_input_at_read;
// A word beginning with '#' starts a comment in an interactive shell.
extern int interactive_comments;
