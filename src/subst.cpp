// Interim: expand_assignment_string_to_string, expand_arith_string, expand_words_no_vars,
// expand_string and expand_string_to_string, which take the text as written (quotes removed);
// extract_array_assignment_list, which only looks for the final ")"; setup_glob_ignore, with no
// glob ignore list; skipsubscript and skip_to_delim, which read no flags.
// Word expansion: the IFS state, the internal quoting bytes, the quoting and scanning helpers
// that other units use, and the expansions the variable store needs.
#include "subst.h"

#include <cstring>
#include <cwchar>

#include "command.h"
#include "lib/sh/mbutil.h"
#include "list.h"
#include "make_cmd.h"
#include "variables.h"

int assigning_in_environment = 0;
int extended_glob = 0;

namespace {
// The value of IFS as setifs last saw it: " \t\n" while IFS is unset.
std::string ifs_value = " \t\n";
} // namespace

void setifs(shell_variable *v) {
  const std::string *s = v ? get_variable_value(v) : nullptr;
  ifs_value = s ? *s : std::string(" \t\n");
}

const std::string &getifs() { return ifs_value; }

std::string quote_string(std::string_view string) {
  if (string.empty())
    return std::string(1, quoted_null_char);
  std::string result;
  result.reserve(string.size() * 2);
  for (char c : string) {
    result += quote_escape_char;
    result += c;
  }
  return result;
}

std::string dequote_string(std::string_view string) {
  if (string.size() == 1 && string[0] == quoted_null_char)
    return std::string();
  std::string result;
  result.reserve(string.size());
  for (std::size_t i = 0; i < string.size(); i++) {
    if (string[i] == quote_escape_char) {
      if (++i == string.size())
        break;
    }
    result += string[i];
  }
  return result;
}

std::string quote_escapes(std::string_view string) {
  const std::string &ifs = getifs();
  bool skip_esc = ifs.find(quote_escape_char) != std::string::npos;
  bool skip_null = ifs.find(quoted_null_char) != std::string::npos;
  // An empty IFS, which splits nothing, keeps spaces quoted.
  bool quote_spaces = ifs.empty();
  std::string result;
  result.reserve(string.size() * 2);
  for (char c : string) {
    if ((c == quote_escape_char && !skip_esc) || (c == quoted_null_char && !skip_null) ||
        (c == ' ' && quote_spaces))
      result += quote_escape_char;
    result += c;
  }
  return result;
}

std::string dequote_escapes(std::string_view string) {
  if (string.find(quote_escape_char) == std::string_view::npos)
    return std::string(string);
  bool quote_spaces = getifs().empty();
  std::string result;
  result.reserve(string.size());
  for (std::size_t i = 0; i < string.size(); i++) {
    if (string[i] == quote_escape_char && i + 1 < string.size() &&
        (string[i + 1] == quote_escape_char || string[i + 1] == quoted_null_char ||
         (string[i + 1] == ' ' && quote_spaces)))
      i++;
    result += string[i];
  }
  return result;
}

std::string &remove_quoted_nulls(std::string &string) {
  if (string.find(quoted_null_char) == std::string::npos)
    return string;
  std::size_t j = 0;
  for (std::size_t i = 0; i < string.size(); i++) {
    if (string[i] == quote_escape_char && i + 1 < string.size()) {
      string[j++] = string[i++];
      string[j++] = string[i];
      continue;
    }
    if (string[i] == quoted_null_char)
      continue;
    string[j++] = string[i];
  }
  string.resize(j);
  return string;
}

word_list *quote_list(word_list *list) {
  for (word_list *l = list; l; l = l->next.get()) {
    if (l->word->text.empty())
      l->word->flags |= WF_HAS_QUOTED_NULL;
    l->word->text = quote_string(l->word->text);
    l->word->flags |= WF_QUOTED;
  }
  return list;
}

word_list *list_quote_escapes(word_list *list) {
  for (word_list *l = list; l; l = l->next.get())
    l->word->text = quote_escapes(l->word->text);
  return list;
}

std::string string_quote_removal(std::string_view string, int quoted) {
  std::string result;
  result.reserve(string.size());
  bool dquote = false;
  for (std::size_t i = 0; i < string.size(); i++) {
    char c = string[i];
    if (c == '"') {
      dquote = !dquote;
    } else if (c == '\'' && !dquote && !(quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))) {
      std::size_t end = string.find('\'', i + 1);
      if (end == std::string_view::npos)
        end = string.size();
      result.append(string.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '\\' && i + 1 < string.size()) {
      char n = string[++i];
      if ((dquote || (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))) &&
          std::strchr("\n\"$\\`", n) == nullptr)
        result += '\\';
      result += n;
    } else {
      result += c;
    }
  }
  return result;
}

std::string ifs_firstchar(int *lenp) {
  const std::string &ifs = getifs();
  if (lenp)
    *lenp = ifs.empty() ? 0 : 1;
  return ifs.empty() ? std::string() : std::string(1, ifs[0]);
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

std::optional<std::string> expand_arith_string(std::string_view string, int) {
  return std::string(string);
}

std::unique_ptr<word_list> expand_words_no_vars(const word_list *list) {
  std::unique_ptr<word_list> result;
  for (const word_list *l = list; l; l = l->next.get()) {
    auto w = make_bare_word(string_quote_removal(l->word->text, 0));
    w->flags = l->word->flags;
    result = make_word_list(std::move(w), std::move(result));
  }
  return list_reverse(std::move(result));
}

// Word expansion does not exist yet: the text is taken as it is written.
std::optional<std::string> expand_assignment_string_to_string(std::string_view string, int) {
  if (string.empty())
    return std::nullopt;
  return std::string(string);
}

std::unique_ptr<word_list> expand_string(std::string_view string, int quoted) {
  if (string.empty())
    return nullptr;
  return make_word_list(make_bare_word(quoted ? std::string(string)
                                              : string_quote_removal(string, 0)),
                        nullptr);
}

std::optional<std::string> expand_string_to_string(std::string_view string, int quoted) {
  std::unique_ptr<word_list> l = expand_string(string, quoted);
  return string_list(l.get());
}

void setup_glob_ignore(std::string_view) {}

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
