// The single-letter option flags of the shell.
#pragma once

// `set -e` is in force.
extern int exit_immediately_on_error;
// `set -u`: expanding an unset parameter is an error.
extern int unbound_vars_is_error;
