// Word expansion: the quoting helpers that other units use to make text match literally.
#include "subst.h"

#include <cwchar>

#include "sh/mbutil.h"

std::string quote_globbing_chars(std::string_view string) {
  std::string result;
  result.reserve(string.size() * 2);
  std::mbstate_t state{};
  for (std::size_t i = 0; i < string.size();) {
    char c = string[i];
    switch (c) {
    case '*':
    case '?':
    case '[':
    case ']':
    case '\\':
      result += '\\';
      break;
    case '!':
    case '+':
    case '@':
      if (i + 1 < string.size() && string[i + 1] == '(')
        result += '\\';
      break;
    default:
      break;
    }
    std::size_t n = mb_char_length(string, i, state);
    result.append(string, i, n);
    i += n;
  }
  return result;
}
