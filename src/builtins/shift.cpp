// The shift builtin: drops positional parameters from the front.
#include <libintl.h>

#include "builtins/common.h"
#include "builtins/shopt.h"
#include "command.h"
#include "shell.h"
#include "subst.h"
#include "variables.h"

// Checks the count completely before touching anything, then moves the parameters down one place
// per step, refilling the ninth from rest_of_args.
#define _(s) gettext(s)

namespace {

// The operand as the user wrote it, for the messages.
const char *count_text(word_list *list) {
  if (list && list->word->text == "--")
    list = list->next.get();
  return list ? list->word->text.c_str() : "1";
}

} // namespace

int shift_builtin(word_list *list) {
  std::intmax_t times;
  if (get_numeric_arg(list, 0, &times) == 0)
    return EXIT_FAILURE;
  if (times == 0)
    return EXIT_SUCCESS;
  if (times < 0) {
    sh_erange(count_text(list), _("shift count"));
    return EXIT_FAILURE;
  }
  // Silent unless shift_verbose is on, though the status is a failure either way; a negative count
  // is reported regardless.
  if (times > number_of_args()) {
    if (print_shift_error)
      sh_erange(count_text(list), _("shift count"));
    return EXIT_FAILURE;
  }

  positional_parameters_changed();
  while (times-- > 0) {
    for (int i = 1; i < 9; i++)
      dollar_vars[i] = std::move(dollar_vars[i + 1]);
    if (rest_of_args) {
      // first owns the node while its text and successor are moved out. With eleven parameters,
      // one step puts the tenth in slot 9 and leaves one in the list.
      std::unique_ptr<word_list> first = std::move(rest_of_args);
      dollar_vars[9] = std::move(first->word->text);
      rest_of_args = std::move(first->next);
    } else {
      dollar_vars[9].reset();
    }
  }
  return EXIT_SUCCESS;
}
