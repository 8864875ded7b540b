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

std::size_t skipsubscript(std::string_view s, std::size_t start, int) {
  int depth = 0;
  for (std::size_t i = start; i < s.size(); i++) {
    char c = s[i];
    if (c == '\\') {
      i++;
    } else if (c == '\'' || c == '"') {
      std::size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos)
        return s.size();
      i = close;
    } else if (c == '[') {
      depth++;
    } else if (c == ']' && --depth == 0) {
      return i;
    }
  }
  return s.size();
}
