// The test and [ builtins over the conditional-expression evaluator.
#include <libintl.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "builtins/common.h"
#include "command.h"
#include "shell.h"
#include "test.h"

#define _(s) gettext(s)

int test_builtin(word_list *list) {
  const char *name = this_command_name ? this_command_name : "test";
  if (list == nullptr) {
    if (std::strcmp(name, "[") == 0) {
      builtin_error(_("missing `]'"));
      return 2;
    }
    return EXIT_FAILURE;
  }
  // The evaluator reads the words where they are; a short command needs no allocation, and
  // neither does the command's name under either of its own names.
  static const std::string bracket("[");
  static const std::string test("test");
  std::optional<std::string> other;
  const std::string *command = &test;
  if (name[0] == '[' && name[1] == '\0')
    command = &bracket;
  else if (std::strcmp(name, "test") != 0)
    command = &other.emplace(name);
  std::array<const std::string *, 16> small;
  std::vector<const std::string *> large;
  const std::string **argv = small.data();
  argv[0] = command;
  std::size_t argc = 1;
  const word_list *l = list;
  for (; l && argc < small.size(); l = l->next.get())
    argv[argc++] = &l->word->text;
  if (l) {
    large.assign(small.begin(), small.end());
    for (; l; l = l->next.get())
      large.push_back(&l->word->text);
    argv = large.data();
    argc = large.size();
  }
  return test_command_args(static_cast<int>(argc), argv);
}
