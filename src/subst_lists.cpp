// Word expansion: joining word lists into one string, and the positional parameters as words,
// counts, single values and ranges.
#include "command.h"
#include "make_cmd.h"
#include "subst.h"
#include "variables.h"

unsigned long positional_parameters_generation = 0;

// A null list gives no value, while a list holding one empty word gives an empty string; callers
// can tell the two apart.
std::optional<std::string> string_list_internal(const word_list *list, std::string_view sep) {
  if (!list)
    return std::nullopt;
  if (!list->next)
    return list->word->text;
  // The total counts one separator too many, which only reserves slightly more than needed: a and
  // bc with a space reserve 5 for 4 characters.
  std::size_t total = 0;
  for (const word_list *l = list; l; l = l->next.get())
    total += l->word->text.size() + sep.size();
  std::string result;
  result.reserve(total);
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

// Builds fresh copies that the caller owns, so later quoting or cutting of the list leaves the
// shell's real parameters alone.
std::unique_ptr<word_list> list_rest_of_args() {
  std::unique_ptr<word_list> head;
  std::unique_ptr<word_list> *tail = &head;
  // Slots 1 to 9 come first and end at the first unset one. The tail pointer is the empty link at
  // the end, so each append takes constant time.
  for (int i = 1; i < 10 && dollar_vars[i]; i++) {
    *tail = make_word_list(new_word(*dollar_vars[i], 0), nullptr);
    tail = &(*tail)->next;
  }
  for (const word_list *l = rest_of_args.get(); l; l = l->next.get()) {
    *tail = make_word_list(new_word(l->word->text, 0), nullptr);
    tail = &(*tail)->next;
  }
  return head;
}

// Slot 0 holds $0 and is not counted. With eleven parameters the loop stops at 9 and the overflow
// list adds 2.
int number_of_args() {
  int n = 0;
  while (n < 9 && dollar_vars[n + 1])
    n++;
  return n + list_length(rest_of_args.get());
}

// Index 12 becomes 2 after the subtraction, so two steps along the overflow list reach its third
// word.
std::optional<std::string> get_dollar_var_value(std::int64_t ind) {
  if (ind < 0)
    return std::nullopt;
  if (ind < 10)
    return dollar_vars[ind];
  ind -= 10;
  const word_list *p = rest_of_args.get();
  for (; p && ind > 0; ind--)
    p = p->next.get();
  if (!p)
    return std::nullopt;
  return p->word->text;
}

namespace {

// The words joined by sep; empty for an empty list.
std::string join_words(const word_list *list, std::string_view sep) {
  return string_list_internal(list, sep).value_or(std::string());
}

} // namespace

// With an empty IFS the separator is empty and the words run together.
std::string string_list_dollar_star(const word_list *list) {
  return join_words(list, ifs_firstchar(nullptr));
}

// Rewrites the words of the list in place before joining. An unset or empty IFS falls back to a
// space here.
std::string string_list_dollar_at(word_list *list, int quoted) {
  std::string_view sep =
      ifs_is_set && !ifs_value.empty() ? std::string_view(ifs_firstc, ifs_firstc_len) : " ";
  if (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC | QF_PATTERN))
    quote_list(list);
  else
    list_quote_escapes(list);
  return join_words(list, sep);
}

std::string string_list_pos_params(int which, word_list *list, int quoted) {
  if (which == '*' && (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))) {
    quote_list(list);
    // Quoting turned each empty word into a null marker; removing it leaves only the separators,
    // so a, an empty word and b still join with two separators between them.
    for (word_list *l = list; l; l = l->next.get())
      remove_quoted_nulls(l->word->text);
    // A here-document without double quotes joins with a space, whatever IFS holds.
    return (quoted & QF_DOUBLE_QUOTES) ? string_list_dollar_star(list) : join_words(list, " ");
  }
  if (which == '@' && (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC)))
    return string_list_dollar_at(list, quoted);
  if (which == '*' || which == '@')
    return string_list_dollar_star(list);
  if (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))
    quote_list(list);
  return join_words(list, " ");
}

// The range includes start and excludes end: 2 and 4 select $2 and $3.
std::optional<std::string> pos_params(std::string_view string, std::int64_t start, std::int64_t end,
                                      int quoted) {
  if (start == end)
    return std::nullopt;
  std::unique_ptr<word_list> params = list_rest_of_args();
  // Position 0 is $0, which is there even when no positional parameter is set.
  if (!params && start != 0)
    return std::nullopt;
  if (start == 0) {
    params =
        make_word_list(make_bare_word(dollar_vars[0].value_or(std::string())), std::move(params));
  } else {
    // Without $0 in front the list begins at $1, so both bounds shift down by one to count from
    // its head.
    start--;
    end--;
  }
  std::unique_ptr<word_list> *cell = &params;
  for (std::int64_t i = 0; i < start && *cell; i++)
    cell = &(*cell)->next;
  if (!*cell)
    return std::nullopt;
  word_list *first = cell->get();
  word_list *last = first;
  for (std::int64_t i = start + 1; i < end && last->next; i++)
    last = last->next.get();
  // The list is cut after the last wanted word so that the join sees only the range, then put back
  // together.
  std::unique_ptr<word_list> rest = std::move(last->next);
  std::string result = string_list_pos_params(string.empty() ? '@' : string[0], first, quoted);
  last->next = std::move(rest);
  return result;
}
