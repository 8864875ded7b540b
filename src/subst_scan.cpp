// Interim: string_extract, string_extract_double_quoted, skip_double_quoted,
// string_extract_single_quoted, skip_single_quoted, string_extract_verbatim,
// extract_command_subst, extract_arithmetic_subst, extract_dollar_brace_string, de_backslash,
// skipsubscript, skip_to_delim and extract_array_assignment_list: byte scanners that count
// brackets and step over quotes without the parser's reading of $( ) bodies.
// Word expansion: finding the ends of quoted strings and nested constructs without expanding.
#include <cstring>
#include <cwchar>

#include "error.h"
#include "execute_cmd.h"
#include "lib/sh/mbutil.h"
#include "shlocale.h"
#include "sig.h"
#include "subst.h"

int no_longjmp_on_fatal_error = 0;

namespace {

// How deeply nested constructs are followed before the scan gives up on them.
constexpr int max_scan_depth = 1024;

inline std::size_t char_len(std::string_view s, std::size_t i) {
  if (i >= s.size())
    return 1;
  if (locale_mb_cur_max == 1)
    return 1;
  std::mbstate_t state{};
  return mb_char_length(s, i, state);
}

std::size_t skip_backquoted(std::string_view s, std::size_t i) {
  while (i < s.size() && s[i] != '`')
    i += s[i] == '\\' ? 2 : 1;
  return std::min(i, s.size());
}

// The offset of the closer of the construct whose body starts at i (open is '(' for $( ),
// '[' for $[ ], '{' for ${ }), or s.size() when there is none.
std::size_t find_closer(std::string_view s, std::size_t i, char open, char close, int depth) {
  if (depth > max_scan_depth)
    return s.size();
  int level = 1;
  bool command = open == '(';
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\' || c == quote_escape_char) {
      i += 2;
      continue;
    }
    if (command && c == '#' &&
        (i == 0 || s[i - 1] == '\n' || s[i - 1] == ' ' || s[i - 1] == '\t')) {
      while (i < s.size() && s[i] != '\n')
        i++;
      continue;
    }
    if (c == '$' && i + 1 < s.size() && (s[i + 1] == '(' || s[i + 1] == '{' || s[i + 1] == '[')) {
      char o = s[i + 1];
      i = find_closer(s, i + 2, o, o == '(' ? ')' : o == '{' ? '}' : ']', depth + 1) + 1;
      continue;
    }
    if (c == close && --level == 0)
      return i;
    if (c == open && open != '{')
      level++;
    if (c == '`') {
      i = skip_backquoted(s, i + 1) + 1;
      continue;
    }
    if (c == '\'') {
      i = skip_single_quoted(s, i + 1);
      continue;
    }
    if (c == '"') {
      i = skip_double_quoted(s, i + 1);
      continue;
    }
    i += char_len(s, i);
  }
  return s.size();
}

// The text from *pos to the closer; reports and jumps when there is none.
std::optional<std::string> extract_to_closer(std::string_view s, std::size_t *pos, char open,
                                             char close, int flags) {
  std::size_t end = find_closer(s, *pos, open, close, 0);
  if (end >= s.size()) {
    *pos = s.size();
    if (no_longjmp_on_fatal_error)
      return std::nullopt;
    last_command_exit_value = 1;
    char closer[2] = {close, 0};
    report_error("bad substitution: no closing `%s' in %s", closer, std::string(s).c_str());
    exp_jump_to_top_level(TL_DROP_COMMAND);
  }
  std::size_t start = *pos;
  *pos = end;
  if (flags & XF_NO_ALLOC)
    return std::nullopt;
  return std::string(s.substr(start, end - start));
}

} // namespace

string_expansion string_extract(std::string_view string, std::size_t *pos,
                                std::string_view stop_set, int flags) {
  std::size_t i = *pos;
  bool found = false;
  while (i < string.size()) {
    char c = string[i];
    if (c == '\\') {
      if (i + 1 >= string.size())
        break;
      i += 1 + char_len(string, i + 1);
      continue;
    }
    if (c == '[' && (flags & XF_VARNAME)) {
      std::size_t close = skipsubscript(string, i, 0);
      if (close < string.size() && string[close] == ']') {
        i = close + 1;
        continue;
      }
    }
    if (stop_set.find(c) != std::string_view::npos) {
      found = true;
      break;
    }
    i += char_len(string, i);
  }
  i = std::min(i, string.size());
  if ((flags & XF_REQUIRE_MATCH) && !found) {
    *pos = i;
    return {std::nullopt, EXP_ERROR};
  }
  std::size_t start = *pos;
  *pos = i;
  if (flags & XF_NO_ALLOC)
    return {};
  return {std::string(string.substr(start, i - start))};
}

std::string string_extract_double_quoted(std::string_view string, std::size_t *pos, int stripdq) {
  std::string result;
  result.reserve(string.size() - std::min(*pos, string.size()));
  bool pass_next = false, backquote = false, dquote = false;
  std::size_t i = *pos;
  while (i < string.size()) {
    char c = string[i];
    std::size_t n = char_len(string, i);
    if (pass_next) {
      pass_next = false;
      if ((stripdq == 0 && c != '"') ||
          (stripdq && (!dquote || std::strchr("\n\"$\\`", c) != nullptr)))
        result += '\\';
      result.append(string, i, n);
      i += n;
      continue;
    }
    if (c == '\\') {
      pass_next = true;
      i++;
      continue;
    }
    if (backquote) {
      if (c == '`')
        backquote = false;
      result.append(string, i, n);
      i += n;
      continue;
    }
    if (c == '`') {
      result += c;
      backquote = true;
      i++;
      continue;
    }
    if (c == '$' && i + 1 < string.size() && (string[i + 1] == '(' || string[i + 1] == '{')) {
      char o = string[i + 1];
      std::size_t end = find_closer(string, i + 2, o, o == '(' ? ')' : '}', 0);
      if (end >= string.size()) {
        result.append(string.substr(i));
        i = string.size();
        break;
      }
      result.append(string.substr(i, end + 1 - i));
      i = end + 1;
      continue;
    }
    if (c == '"') {
      if (!stripdq)
        break;
      dquote = !dquote;
      i++;
      continue;
    }
    result.append(string, i, n);
    i += n;
  }
  if (i < string.size())
    i++;
  *pos = i;
  return result;
}

std::size_t skip_double_quoted(std::string_view string, std::size_t sind) {
  std::size_t i = sind;
  std::string_view rest = string;
  string_extract_double_quoted(rest, &i, 0);
  return i;
}

std::string string_extract_single_quoted(std::string_view string, std::size_t *pos) {
  std::size_t start = *pos;
  std::size_t i = start;
  while (i < string.size() && string[i] != '\'')
    i += char_len(string, i);
  i = std::min(i, string.size());
  std::string result(string.substr(start, i - start));
  *pos = i < string.size() ? i + 1 : i;
  return result;
}

std::size_t skip_single_quoted(std::string_view string, std::size_t sind) {
  std::size_t i = sind;
  string_extract_single_quoted(string, &i);
  return i;
}

std::string string_extract_verbatim(std::string_view string, std::size_t *pos,
                                    std::string_view stop_set, int flags) {
  std::size_t start = *pos;
  std::size_t i = start;
  while (i < string.size()) {
    char c = string[i];
    if (c == quote_escape_char && !(flags & XF_ESCAPE_IS_IFS)) {
      i += 2;
      continue;
    }
    std::size_t n = char_len(string, i);
    if (!stop_set.empty() &&
        (n > 1 ? stop_set.find(string.substr(i, n)) : stop_set.find(c)) != std::string_view::npos)
      break;
    i += n;
  }
  i = std::min(i, string.size());
  *pos = i;
  return std::string(string.substr(start, i - start));
}

std::optional<std::string> extract_command_subst(std::string_view string, std::size_t *pos,
                                                 int flags) {
  return extract_to_closer(string, pos, '(', ')', flags);
}

std::optional<std::string> extract_arithmetic_subst(std::string_view string, std::size_t *pos) {
  return extract_to_closer(string, pos, '[', ']', 0);
}

std::optional<std::string> extract_dollar_brace_string(std::string_view string, std::size_t *pos,
                                                       int, int flags) {
  return extract_to_closer(string, pos, '{', '}', flags);
}

std::string &de_backslash(std::string &string) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < string.size(); i++) {
    if (string[i] == '\\' && i + 1 < string.size() &&
        (string[i + 1] == '`' || string[i + 1] == '\\' || string[i + 1] == '$'))
      i++;
    string[j++] = string[i];
  }
  string.resize(j);
  return string;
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

std::optional<std::string> extract_array_assignment_list(std::string_view string,
                                                         std::size_t *pos) {
  if (string.empty() || string.back() != ')')
    return std::nullopt;
  std::size_t end = string.size() - 1;
  std::size_t start = std::min(*pos, end);
  *pos = end;
  return std::string(string.substr(start, end - start));
}
