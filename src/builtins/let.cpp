// The let builtin: each argument evaluated as an arithmetic expression.
#include <libintl.h>

#include "builtins/common.h"
#include "command.h"
#include "expr.h"
#include "shell.h"

// Evaluates the words left to right and stops at the first invalid one, after earlier expressions
// have already run.
#define _(s) gettext(s)

int let_builtin(word_list *list) {
  if (list && list->word->text == "--")
    list = list->next.get();
  if (list == nullptr) {
    builtin_error(_("expression expected"));
    return EXIT_FAILURE;
  }
  std::int64_t value = 0;
  for (; list; list = list->next.get()) {
    int valid = 1;
    value = evalexp(list->word->text, &valid);
    if (!valid)
      return EXIT_FAILURE;
  }
  // The last value decides, inverted: "let 1 0" fails, "let 0 5" succeeds.
  return value == 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}
