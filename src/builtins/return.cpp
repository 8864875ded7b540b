// return: leaves the innermost function, sourced file or eval string with a status.
#include <libintl.h>

#include "builtins/common.h"
#include "execute_cmd.h"

#define _(s) gettext(s)

// Not an exception: the status goes to return_catch_value and the pending-return flag makes
// every loop and list stop until the target that armed return_catch_flag takes it.
int return_builtin(word_list *list) {
  int status = get_exitstat(list);
  if (return_catch_flag) {
    return_catch_value = status;
    returning = 1;
    return status;
  }
  builtin_error("%s", _("can only `return' from a function or sourced script"));
  return 1;
}
