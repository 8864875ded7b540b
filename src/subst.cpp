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

namespace {

// The index just past the character that closes the construct whose opening character came
// just before i: open and close are the same for quotes and backquotes.
std::size_t skip_nested(std::string_view s, std::size_t i, char open, char close) {
  int depth = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '\'' && open != '"') {
      std::size_t end = s.find('\'', i + 1);
      i = end == std::string_view::npos ? s.size() : end + 1;
      continue;
    }
    if (c == '"' && open != '"') {
      i = skip_nested(s, i + 1, '"', '"');
      continue;
    }
    if (c == '`' && open != '`') {
      i = skip_nested(s, i + 1, '`', '`');
      continue;
    }
    if (c == '$' && i + 1 < s.size() && (s[i + 1] == '(' || s[i + 1] == '{' || s[i + 1] == '[')) {
      char o = s[i + 1];
      i = skip_nested(s, i + 2, o, o == '(' ? ')' : o == '{' ? '}' : ']');
      continue;
    }
    if (c == close && (depth == 0 || open == close))
      return i + 1;
    if (c == open && open != close)
      depth++;
    else if (c == close)
      depth--;
    i++;
  }
  return s.size();
}

} // namespace

std::size_t skip_to_delim(std::string_view string, std::size_t start, std::string_view delims,
                          int) {
  std::size_t i = start;
  while (i < string.size()) {
    char c = string[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '\'') {
      std::size_t end = string.find('\'', i + 1);
      i = end == std::string_view::npos ? string.size() : end + 1;
    } else if (c == '"' || c == '`') {
      i = skip_nested(string, i + 1, c, c);
    } else if (c == '$' && i + 1 < string.size() &&
               (string[i + 1] == '(' || string[i + 1] == '{' || string[i + 1] == '[')) {
      char o = string[i + 1];
      i = skip_nested(string, i + 2, o, o == '(' ? ')' : o == '{' ? '}' : ']');
    } else if (delims.find(c) != std::string_view::npos) {
      return i;
    } else {
      i++;
    }
  }
  return string.size();
}

std::string &remove_quoted_escapes(std::string &string) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < string.size(); i++) {
    if (string[i] == quote_escape_char && ++i >= string.size())
      break;
    string[out++] = string[i];
  }
  string.resize(out);
  return string;
}
