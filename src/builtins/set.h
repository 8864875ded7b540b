// The set and unset builtins and the table of the named `set -o` options.
#pragma once

#include <string_view>

// The value (0 or 1) of the `set -o` option called name; -1 for a name not in the table.
int minus_o_option_value(std::string_view name);
// Turns a `set -o` option on (FLAG_ON) or off (FLAG_OFF); an unknown name is reported and gives
// non-zero.
int set_minus_o_option(int on_or_off, const char *option_name);
// Prints the `set -o` options (mode -1 for all, else only those with that value), as
// `set -o`/`set +o` lines when reusable is non-zero.
void list_minus_o_opts(int mode, int reusable);
// Applies SHELLOPTS from the environment unless no_import is set.
void initialize_shell_options(int no_import);
