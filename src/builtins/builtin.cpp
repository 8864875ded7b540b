// The builtin builtin: runs a shell builtin by name, bypassing functions of the same name.
#include <libintl.h>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "shell.h"

#define _(s) gettext(s)

int builtin_builtin(word_list *list) {
  if (no_options(list))
    return STATUS_USAGE;
  list = loptend;
  if (list == nullptr)
    return EXIT_SUCCESS;

  const char *command = list->word->text.c_str();
  sh_builtin_func_t function = find_shell_builtin(list->word->text);
  if (function == nullptr) {
    sh_notbuiltin(command);
    return EXIT_FAILURE;
  }
  this_command_name = command;
  return function(list->next.get());
}
