// echo: its words on standard output, separated by blanks and ended by a newline, with the
// options -n, -e and -E and the backslash escapes of -e.
#include <cstdio>
#include <optional>
#include <string>

#include "builtins/common.h"
#include "command.h"
#include "lib/sh/strtrans.h"
#include "shell.h"

int xpg_echo = 0;

namespace {
// A word of '-' and then only the letters n, e and E (at least one).
bool echo_option_word(const std::string &w) {
  if (w.size() < 2 || w[0] != '-')
    return false;
  return w.find_first_not_of("neE", 1) == std::string::npos;
}
} // namespace

int echo_builtin(word_list *list) {
  int display_return = 1;
  int do_v9 = xpg_echo;
  if (!(posixly_correct && xpg_echo)) {
    for (; list && echo_option_word(list->word->text); list = list->next.get())
      for (char c : std::string_view(list->word->text).substr(1)) {
        if (c == 'n')
          display_return = 0;
        else if (c == 'e')
          do_v9 = 1;
        else
          do_v9 = 0;
      }
  }

  std::clearerr(stdout);
  // A fatal signal ends the shell at once while echo may be blocked writing.
  terminate_immediately_scope terminate_at_once;
  for (; list; list = list->next.get()) {
    const std::string &w = list->word->text;
    if (do_v9) {
      int saw_c = 0;
      std::optional<std::string> s = ansicstr(w, ANSIC_ECHO, &saw_c);
      if (s)
        sh_write_stdout(s->data(), s->size());
      if (saw_c)
        return sh_chkwrite(0);
    } else {
      sh_write_stdout(w.data(), w.size());
    }
    if (list->next)
      std::putchar(' ');
  }
  if (display_return)
    std::putchar('\n');
  return sh_chkwrite(0);
}
