// The set and unset builtins and the table of the named `set -o` options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct word_list;

int set_builtin(word_list *list);
int unset_builtin(word_list *list);

// The value (0 or 1) of the `set -o` option called name; -1 for a name not in the table.
int minus_o_option_value(std::string_view name);
// Turns a `set -o` option on (FLAG_ON) or off (FLAG_OFF): 0, STATUS_USAGE for an unknown name,
// 1 for a refused change (both reported). SHELLOPTS is left for the caller to rebuild.
int set_minus_o_option(int on_or_off, const char *option_name);
// Prints the `set -o` options whose value is mode (-1 for all), as `set -o`/`set +o` lines
// when reusable is non-zero.
void list_minus_o_opts(int mode, int reusable);
// The option names, for completion.
std::vector<std::string> get_minus_o_opts();
// Turns on each option of a colon-separated list; unknown names are reported and skipped.
void parse_shellopts(const std::string &value);
// Applies SHELLOPTS from the environment unless no_import is set, then rebuilds it.
void initialize_shell_options(int no_import);
// A child shell that starts running a script: history on, ignoreeof off.
void reset_shell_options();
// Binds the read-only list variable SHELLOPTS or YOSKOPTS to the names joined by ':': readonly
// lifted for the assignment and put back, and an export that set -a added only now taken away.
void bind_option_list_variable(const char *name, const std::vector<const char *> &names);
