// The set and unset builtins and the table of the named `set -o` options.
#pragma once

#include <string_view>

// The value (0 or 1) of the `set -o` option called name; -1 for a name not in the table.
int minus_o_option_value(std::string_view name);
