// Word expansion: joining word lists into one string, and the positional parameters as words.
#include "command.h"
#include "subst.h"
#include "variables.h"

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

std::unique_ptr<word_list> list_rest_of_args() {
  std::unique_ptr<word_list> head;
  std::unique_ptr<word_list> *tail = &head;
  for (int i = 1; i < 10 && dollar_vars[i]; i++) {
    *tail = std::make_unique<word_list>();
    (*tail)->word = std::make_unique<word_desc>();
    (*tail)->word->text = *dollar_vars[i];
    tail = &(*tail)->next;
  }
  for (const word_list *l = rest_of_args.get(); l; l = l->next.get()) {
    *tail = std::make_unique<word_list>();
    (*tail)->word = std::make_unique<word_desc>();
    (*tail)->word->text = l->word->text;
    tail = &(*tail)->next;
  }
  return head;
}

namespace {

// The words joined by sep; empty for an empty list.
std::string join_words(const word_list *list, std::string_view sep) {
  return string_list_internal(list, sep).value_or(std::string());
}

} // namespace

std::string string_list_dollar_star(const word_list *list) {
  return join_words(list, ifs_firstchar(nullptr));
}

std::string string_list_dollar_at(word_list *list, int quoted) {
  const std::string &ifs = getifs();
  std::string sep = ifs.empty() ? std::string(" ") : std::string(1, ifs[0]);
  if (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC | QF_PATTERN))
    quote_list(list);
  else
    list_quote_escapes(list);
  return join_words(list, sep);
}

std::string string_list_pos_params(int which, word_list *list, int quoted) {
  if (which == '*' && (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))) {
    quote_list(list);
    for (word_list *l = list; l; l = l->next.get())
      remove_quoted_nulls(l->word->text);
    return (quoted & QF_DOUBLE_QUOTES) ? string_list_dollar_star(list) : join_words(list, " ");
  }
  if (which == '@' && (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC)))
    return string_list_dollar_at(list, quoted);
  if (which == '*' || which == '@')
    return join_words(list, ifs_firstchar(nullptr));
  if (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))
    quote_list(list);
  return join_words(list, " ");
}
