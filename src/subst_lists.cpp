// Word expansion: joining word lists into one string.
#include "command.h"
#include "subst.h"

int extended_glob = 0;

std::optional<std::string> string_list_internal(const word_list *list, std::string_view sep) {
  if (!list)
    return std::nullopt;
  std::string result;
  for (const word_list *l = list; l; l = l->next.get()) {
    if (l != list)
      result += sep;
    result += l->word->text;
  }
  return result;
}

std::optional<std::string> string_list(const word_list *list) {
  return string_list_internal(list, " ");
}
