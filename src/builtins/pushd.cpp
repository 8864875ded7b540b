// Interim: get_dirstack_from_string, get_directory_stack and set_dirstack_element, over a
// stack that holds only the current directory.
// The directory stack of pushd, popd and dirs.
#include "builtins/common.h"

#include "command.h"
#include "variables.h"

// The stack holds only the current directory, entry 0 counted from either end.
const std::string *get_dirstack_from_string(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    text.remove_prefix(1);
  if (text == "0")
    return get_string_value("PWD");
  return nullptr;
}

std::unique_ptr<word_list> get_directory_stack(int) {
  auto l = std::make_unique<word_list>();
  l->word = std::make_unique<word_desc>();
  std::optional<std::string> d = get_working_directory("dirs");
  l->word->text = d ? *d : std::string(".");
  return l;
}

void set_dirstack_element(std::int64_t, int, std::string_view) {}
