// break and continue: they only count how many enclosing loops to leave or to skip to their
// next iteration; the loop executors act on the counts.
#include <algorithm>
#include <cstdint>
#include <libintl.h>

#include "builtins/common.h"
#include "command.h"
#include "execute_cmd.h"
#include "shell.h"

#define _(s) gettext(s)

namespace {

// 1 inside a loop; outside one, the complaint (not in POSIX mode) and 0.
bool check_loop_level() {
  if (loop_level == 0 && !posixly_correct)
    builtin_error("%s", _("only meaningful in a `for', `while', or `until' loop"));
  return loop_level != 0;
}

// The count given to break or continue; a count below 1 leaves every loop and gives -1.
std::intmax_t loop_count(word_list *list) {
  std::intmax_t n;
  get_numeric_arg(list, 1, &n);
  if (n < 1) {
    if (list && list->word->text == "--")
      list = list->next.get();
    sh_erange(list ? list->word->text.c_str() : nullptr, _("loop count"));
    breaking = loop_level;
    return -1;
  }
  return std::min<std::intmax_t>(n, loop_level);
}

// break and continue differ only in the counter they set.
int loop_control(word_list *list, int *counter) {
  if (!check_loop_level())
    return 0;
  std::intmax_t n = loop_count(list);
  if (n < 0)
    return 1;
  *counter = static_cast<int>(n);
  return 0;
}

} // namespace

int break_builtin(word_list *list) { return loop_control(list, &breaking); }

int continue_builtin(word_list *list) { return loop_control(list, &continuing); }
