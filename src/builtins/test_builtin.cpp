// The test and [ builtins over the conditional-expression evaluator.
#include <libintl.h>

#include <cstring>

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
  string_vector argv;
  argv.reserve(8);
  argv.emplace_back(name);
  for (; list; list = list->next.get())
    argv.push_back(list->word->text);
  return test_command(static_cast<int>(argv.size()), argv);
}
