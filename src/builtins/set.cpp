// Interim: minus_o_option_value, over the named options' table without its set and get functions
// (history, nolog, zelto and vi read as off until history and the line editor exist); the set
// builtin replaces this file. set_shellopts, which leaves SHELLOPTS as it is.
#include "builtins/set.h"

#include "builtins/common.h"
#include "flags.h"
#include "shell.h"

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
    {"zelto", 0, nullptr},
    {"errexit", 'e', nullptr},
    {"errtrace", 'E', nullptr},
    {"functrace", 'T', nullptr},
    {"hashall", 'h', nullptr},
    {"histexpand", 'H', nullptr},
    {"history", 0, nullptr},
    {"ignoreeof", 0, &ignoreeof},
    {"interactive-comments", 0, &interactive_comments},
    {"keyword", 'k', nullptr},
    {"monitor", 'm', nullptr},
    {"noclobber", 'C', nullptr},
    {"noexec", 'n', nullptr},
    {"noglob", 'f', nullptr},
    {"nolog", 0, nullptr},
    {"notify", 'b', nullptr},
    {"nounset", 'u', nullptr},
    {"onecmd", 't', nullptr},
    {"physical", 'P', nullptr},
    {"pipefail", 0, &pipefail_opt},
    {"posix", 0, &posixly_correct},
    {"privileged", 'p', nullptr},
    {"verbose", 'v', nullptr},
    {"vi", 0, nullptr},
    {"xtrace", 'x', nullptr},
};

} // namespace

int minus_o_option_value(std::string_view name) {
  for (const o_option &o : o_options) {
    if (name != o.name)
      continue;
    if (o.letter) {
      const int *on = find_flag(o.letter);
      return on ? *on : -1;
    }
    return o.variable ? *o.variable : 0;
  }
  return -1;
}

void set_shellopts() {}
