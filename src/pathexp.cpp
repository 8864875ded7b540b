// Interim: setup_glob_ignore, with no glob ignore list; unquoted_glob_pattern_p,
// quote_string_for_globbing and shell_glob_filename without regular-expression mode, dotglob,
// globstar or GLOBIGNORE; the dotglob and globstar options glob_dot_filenames and glob_star,
// which nothing reads yet.
// Pathname expansion: quoting text for the pattern matcher and the ignore lists.
#include <algorithm>
#include <cstring>
#include <cwchar>

#include "lib/sh/mbutil.h"
#include "pathexp.h"
#include "subst.h"

int allow_null_glob_expansion = 0;
int fail_glob_expansion = 0;
int glob_dot_filenames = 0;
int glob_star = 0;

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

void setup_glob_ignore(std::string_view) {}

int unquoted_glob_pattern_p(std::string_view string) {
  int open = 0;
  for (std::size_t i = 0; i < string.size(); i++) {
    switch (string[i]) {
    case '?':
    case '*':
      return 1;
    case '[':
      open++;
      break;
    case ']':
      if (open)
        return 1;
      break;
    case '!':
    case '+':
    case '@':
      if (i + 1 < string.size() && string[i + 1] == '(')
        return 1;
      break;
    case quote_escape_char:
    case '\\':
      if (++i == string.size())
        return 0;
      break;
    default:
      break;
    }
  }
  return 0;
}

std::string quote_string_for_globbing(std::string_view pathname, int qflags) {
  if ((qflags & QG_NULL_TO_EMPTY) && pathname.size() == 1 && pathname[0] == quoted_null_char)
    return std::string();
  std::string result;
  result.reserve(pathname.size() * 2);
  for (std::size_t i = 0; i < pathname.size(); i++) {
    char c = pathname[i];
    if (c == quote_escape_char && i + 1 < pathname.size()) {
      if (!((qflags & QG_FILENAME) && pathname[i + 1] == '/'))
        result += '\\';
      result += pathname[++i];
    } else if (c == '\\' && i + 1 < pathname.size()) {
      result += c;
      result += pathname[++i];
    } else {
      result += c;
    }
  }
  return result;
}

glob_result shell_glob_filename(std::string_view pathname, int) {
  std::string pattern = quote_string_for_globbing(pathname, QG_FILENAME);
  glob_result r = glob_filename(pattern, 0);
  if (r && !glob_failed(r))
    std::sort(r->begin(), r->end(), [](const std::string &a, const std::string &b) {
      return std::strcoll(a.c_str(), b.c_str()) < 0;
    });
  return r;
}
