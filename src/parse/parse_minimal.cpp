// Splitting the text of a compound assignment into its words until the lexer reads them: blanks
// and newlines separate words, quotes, backslashes, subscripts and $( ), ${ } keep them whole.
#include "parse.h"

#include <cstring>

#include "list.h"
#include "make_cmd.h"

namespace {

// Splits a string into a word list in one pass: blanks are skipped, then a word is scanned up to
// the next blank outside quotes and groups. The scanner hands bracketed parts to skip_group, which
// counts nesting and returns the index after the closing character, or the end if it is unclosed.
std::size_t skip_group(std::string_view s, std::size_t i, char open, char close) {
  int level = 1;
  while (i < s.size() && level > 0) {
    char c = s[i];
    if (c == '\\')
      i++;
    else if (c == '\'' || c == '"') {
      std::size_t q = s.find(c, i + 1);
      i = q == std::string_view::npos ? s.size() : q;
    } else if (c == open)
      level++;
    else if (c == close)
      level--;
    i++;
  }
  // A trailing backslash or an unclosed quote leaves i one past the end.
  return std::min(i, s.size());
}

} // namespace

std::unique_ptr<word_list> parse_string_to_word_list(char *string, int flags, std::string_view) {
  std::string_view s(string);
  std::unique_ptr<word_list> list;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::strchr(" \t\n", s[i]))
      i++;
    if (i >= s.size())
      break;
    std::size_t start = i;
    while (i < s.size() && !std::strchr(" \t\n", s[i])) {
      char c = s[i];
      if (c == '\\') {
        i += 2;
      } else if (c == '\'' || c == '"') {
        std::size_t q = s.find(c, i + 1);
        // An opening bracket counts only at a word's start: `[a b]=c` is one word, but `x[a b]`
        // gives two.
        i = q == std::string_view::npos ? s.size() : q + 1;
      } else if (c == '[' && i == start) {
        i = skip_group(s, i + 1, '[', ']');
      } else if (c == '$' && i + 1 < s.size() && (s[i + 1] == '(' || s[i + 1] == '{')) {
        i = skip_group(s, i + 2, s[i + 1], s[i + 1] == '(' ? ')' : '}');
      } else {
        i++;
      }
    }
    i = std::min(i, s.size());
    auto w = make_bare_word(s.substr(start, i - start));
    // The word is never empty here, so text[0] is its first character.
    if ((flags & 1) && w->text[0] == '[' && w->text.find('=') != std::string::npos)
      w->flags |= WF_ASSIGNMENT;
    // Words are put in front, which avoids walking the list; the final reversal restores their
    // order.
    list = make_word_list(std::move(w), std::move(list));
  }
  return list_reverse(std::move(list));
}
