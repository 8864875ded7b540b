// A builtin that the shell cases load with enable -f: it greets each operand, and it offers a
// second row named like a compiled-in builtin, which replaces that builtin's row.
#include <cstdio>

#include "builtins/loadable.h"

namespace {

int hello_builtin(word_list *list) {
  const char *greeting = "hello";
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "g:")) != -1) {
    if (opt != 'g') {
      builtin_usage();
      return 2;
    }
    greeting = list_optarg;
  }
  list = loptend;
  if (list == nullptr) {
    builtin_error("%s", "nobody to greet");
    return 1;
  }
  for (; list; list = list->next.get())
    std::printf("%s, %s\n", greeting, list->word->text.c_str());
  return sh_chkwrite(0);
}

int loaded_true_builtin(word_list *) {
  std::puts("the loaded true");
  return 0;
}

const char *const hello_doc[] = {"Greet people.\n"
                                 "    \n"
                                 "    Prints a greeting for each NAME.",
                                 nullptr};

} // namespace

shell_builtin hello_struct = {
    "hello", hello_builtin, BI_ENABLED, hello_doc, "hello [-g greeting] name ...", nullptr};
shell_builtin true_struct = {"true", loaded_true_builtin, BI_ENABLED, nullptr, "true", nullptr};
