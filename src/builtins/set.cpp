// Interim: set_minus_o_option, list_minus_o_opts and initialize_shell_options, over the named
// options that are single-letter flags or plain variables; the set builtin replaces this file.
#include "builtins/set.h"

#include <cstdio>
#include <string>

#include "builtins/common.h"
#include "flags.h"
#include "general.h"
#include "parse/parse.h"
#include "shell.h"
#include "variables.h"

namespace {

struct o_option {
  const char *name;
  int letter;
  int *variable;
};

// The named options in listing order: a row with a letter aliases that flag.
const o_option o_options[] = {
    {"allexport", 'a', nullptr},
    {"braceexpand", 'B', nullptr},
    {"errexit", 'e', nullptr},
    {"errtrace", 'E', nullptr},
    {"functrace", 'T', nullptr},
    {"hashall", 'h', nullptr},
    {"histexpand", 'H', nullptr},
    {"ignoreeof", 0, &ignoreeof},
    {"interactive-comments", 0, &interactive_comments},
    {"keyword", 'k', nullptr},
    {"monitor", 'm', nullptr},
    {"noclobber", 'C', nullptr},
    {"noexec", 'n', nullptr},
    {"noglob", 'f', nullptr},
    {"notify", 'b', nullptr},
    {"nounset", 'u', nullptr},
    {"onecmd", 't', nullptr},
    {"physical", 'P', nullptr},
    {"pipefail", 0, &pipefail_opt},
    {"posix", 0, &posixly_correct},
    {"privileged", 'p', nullptr},
    {"verbose", 'v', nullptr},
    {"xtrace", 'x', nullptr},
};

int option_value(const o_option &o) {
  if (o.letter) {
    const int *on = find_flag(o.letter);
    return on ? *on : 0;
  }
  return *o.variable;
}

} // namespace

int minus_o_option_value(std::string_view name) {
  for (const o_option &o : o_options)
    if (name == o.name)
      return option_value(o);
  return -1;
}

int set_minus_o_option(int on_or_off, const char *option_name) {
  for (const o_option &o : o_options) {
    if (std::string_view(option_name) != o.name)
      continue;
    if (o.letter)
      return change_flag(o.letter, on_or_off) == FLAG_ERROR ? 1 : 0;
    *o.variable = on_or_off == FLAG_ON;
    if (o.variable == &posixly_correct && posixly_correct)
      sv_strict_posix("POSIXLY_CORRECT");
    return 0;
  }
  builtin_error("%s: invalid option name", option_name);
  return 1;
}

void list_minus_o_opts(int mode, int reusable) {
  for (const o_option &o : o_options) {
    int value = option_value(o);
    if (mode != -1 && value != mode)
      continue;
    if (reusable)
      std::printf("set %co %s\n", value ? '-' : '+', o.name);
    else
      std::printf("%-15s\t%s\n", o.name, value ? "on" : "off");
  }
}

void initialize_shell_options(int no_import) {
  if (no_import)
    return;
  const std::string *value = get_string_value("SHELLOPTS");
  if (!value)
    return;
  int index = 0;
  while (std::optional<std::string> name = extract_colon_unit(*value, &index))
    for (const o_option &o : o_options)
      if (*name == o.name)
        set_minus_o_option(FLAG_ON, o.name);
}
