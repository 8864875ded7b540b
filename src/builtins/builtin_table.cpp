// Interim: builtin_address_internal, which knows only the assignment builtins;
// initialize_shell_builtins, with no table to sort.
// Looking builtins up, and the builtins the parser runs itself.
#include <string>

#include "builtins/common.h"
#include "command.h"
#include "execute_cmd.h"
#include "general.h"
#include "sig.h"

sh_builtin_func_t last_shell_builtin = nullptr;
sh_builtin_func_t this_shell_builtin = nullptr;

namespace {

// The rows whose flags the lexer reads: the builtins that take name=value arguments. Their
// commands are not built into this shell yet, so the rows have no function.
shell_builtin assignment_builtins[] = {
    {"alias", nullptr, BI_ENABLED | BI_STATIC | BI_ASSIGNMENT | BI_POSIX, nullptr, nullptr,
     nullptr},
    {"declare", nullptr, BI_ENABLED | BI_STATIC | BI_ASSIGNMENT, nullptr, nullptr, nullptr},
    {"typeset", nullptr, BI_ENABLED | BI_STATIC | BI_ASSIGNMENT, nullptr, nullptr, nullptr},
    {"local", nullptr, BI_ENABLED | BI_STATIC | BI_ASSIGNMENT, nullptr, nullptr, nullptr},
    {"export", nullptr, BI_ENABLED | BI_STATIC | BI_SPECIAL | BI_ASSIGNMENT, nullptr, nullptr,
     nullptr},
    {"readonly", nullptr, BI_ENABLED | BI_STATIC | BI_SPECIAL | BI_ASSIGNMENT, nullptr, nullptr,
     nullptr},
};

} // namespace

shell_builtin *builtin_address_internal(std::string_view name, int disabled_ok) {
  for (shell_builtin &b : assignment_builtins)
    if (name == b.name && ((b.flags & BI_ENABLED) || disabled_ok) && !(b.flags & BI_DELETED))
      return &b;
  return nullptr;
}

void initialize_shell_builtins() {}
