// The alias and unalias builtins: defining, listing and removing aliases.
#include <libintl.h>

#include <cstdio>

#include "alias.h"
#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "general.h"
#include "lib/sh/shquote.h"
#include "shell.h"

// Defines, lists and removes aliases on behalf of the two builtins. Each one resets the shared
// option parser, reads its options and then takes its operands from loptend. An operand that fails
// is reported and counted while the later ones are still handled, so the count settles the status
// only at the end.
#define _(s) gettext(s)

namespace {

// One alias as "name='value'", after "alias " in the reusable form.
void print_alias(const alias *a, bool reusable) {
  std::string value = sh_single_quote(a->value);
  std::printf("%s%s=%s\n", reusable ? "alias " : "", a->name.c_str(), value.c_str());
}

} // namespace

int alias_builtin(word_list *list) {
  bool pflag = false;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "p")) != -1) {
    switch (opt) {
    case 'p':
      pflag = true;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;
  bool reusable = !posixly_correct || pflag;

  // The full list comes before the operands are handled, so alias -p x prints x in the list and
  // then once more on its own.
  if (list == nullptr || pflag) {
    for (const alias *a : all_aliases()) {
      print_alias(a, reusable);
      std::fflush(stdout);
    }
    if (list == nullptr)
      return sh_chkwrite(EXIT_SUCCESS);
  }

  int any_failed = 0;
  for (; list; list = list->next.get()) {
    const std::string &name = list->word->text;
    std::size_t offset = name.find('=');
    // The first equals sign splits the word: a=b=c defines a as b=c. With the sign at offset 0, as
    // in =x, there is no name before it, so the whole word is looked up as an alias.
    if (offset != std::string::npos && offset > 0) {
      std::string_view n(name.data(), offset);
      if (legal_alias_name(n)) {
        add_alias(n, std::string_view(name).substr(offset + 1));
      } else {
        builtin_error(_("`%s': invalid alias name"), std::string(n).c_str());
        any_failed++;
      }
    } else if (const alias *a = find_alias(name)) {
      print_alias(a, reusable);
    } else {
      sh_notfound(name.c_str());
      any_failed++;
    }
  }
  return sh_chkwrite(any_failed ? EXIT_FAILURE : EXIT_SUCCESS);
}

int unalias_builtin(word_list *list) {
  bool aflag = false;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "a")) != -1) {
    switch (opt) {
    case 'a':
      aflag = true;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;
  if (aflag) {
    delete_all_aliases();
    return EXIT_SUCCESS;
  }
  if (list == nullptr) {
    builtin_usage();
    return STATUS_USAGE;
  }
  int any_failed = 0;
  for (; list; list = list->next.get()) {
    if (remove_alias(list->word->text) < 0) {
      sh_notfound(list->word->text.c_str());
      any_failed++;
    }
  }
  return any_failed ? EXIT_FAILURE : EXIT_SUCCESS;
}
