// The directory stack of pushd, popd and dirs.
#include "builtins/common.h"

#include "variables.h"

// The stack holds only the current directory, entry 0 counted from either end.
const std::string *get_dirstack_from_string(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    text.remove_prefix(1);
  if (text == "0")
    return get_string_value("PWD");
  return nullptr;
}
