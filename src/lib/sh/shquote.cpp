// Quoting of text as shell input that reads back as the same text.
#include "lib/sh/shquote.h"

#include "subst.h"
#include "syntax.h"

namespace {

// Newline, '"', '$', '\\' and '`': what a backslash escapes inside double quotes.
bool dquote_escapable(char c) { return sh_syntax_has(c, SYN_DQUOTE_ESCAPABLE); }

// In the double-quoted forms below, these two bytes get quote_escape_char in front of them instead
// of a backslash.
bool is_internal_quoting_byte(char c) { return c == quote_escape_char || c == quoted_null_char; }

// Holds the same bytes as bstab except the comma, so text whose only special byte is a comma is no
// metacharacter here although sh_backslash_quote escapes it. '#' and '~' depend on position and
// are tested in sh_contains_shell_metas.
bool is_shell_meta(char c) {
  switch (c) {
  case '\t':
  case '\n':
  case ' ':
  case '"':
  case '`':
  case '!':
  case '$':
  case '&':
  case '\'':
  case '(':
  case ')':
  case '*':
  case ';':
  case '<':
  case '>':
  case '?':
  case '[':
  case '\\':
  case ']':
  case '^':
  case '{':
  case '|':
  case '}':
    return true;
  default:
    return false;
  }
}

} // namespace

// Nothing can be escaped inside single quotes, so each embedded quote closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'. A lone quote takes the shorter \' and
// empty text gives ''.
std::string sh_single_quote(std::string_view string) {
  if (string == "'")
    return "\\'";
  std::string result;
  result.reserve(string.size() + 3);
  result += '\'';
  for (char c : string) {
    if (c == '\'')
      result += "'\\''";
    else
      result += c;
  }
  result += '\'';
  return result;
}

std::string sh_double_quote(std::string_view string) {
  std::string result;
  result.reserve(string.size() + 3);
  result += '"';
  for (char c : string) {
    // Newline is escapable but stays bare, because the shell removes a backslash-newline pair
    // inside double quotes and the newline would be lost.
    if (dquote_escapable(c) && c != '\n')
      result += '\\';
    else if (is_internal_quoting_byte(c))
      result += quote_escape_char;
    result += c;
  }
  result += '"';
  return result;
}

std::string sh_mkdoublequoted(std::string_view s, int flags) {
  // The text ends at its first NUL; without one, find gives npos and all of it is kept.
  s = s.substr(0, s.find('\0'));
  std::string result;
  result.reserve(s.size() + 3);
  result += '"';
  for (char c : s) {
    if (flags && c == '"')
      result += '\\';
    result += c;
  }
  result += '"';
  return result;
}

std::string sh_un_double_quote(std::string_view string) {
  std::string result;
  result.reserve(string.size());
  for (std::size_t i = 0; i < string.size(); i++) {
    // Skipping the backslash makes the line below copy the escaped byte, so that byte cannot start
    // another escape: \$ becomes $, while \a and a trailing backslash stay whole.
    if (string[i] == '\\' && i + 1 < string.size() && dquote_escapable(string[i + 1]))
      i++;
    result += string[i];
  }
  return result;
}

std::string sh_backslash_quote(std::string_view string, const char *table, int flags) {
  // The table is indexed by any byte value, so a caller's own table needs 256 entries, and only
  // the value 1 marks a byte.
  const char *backslash_table = table ? table : bstab.data();
  std::string result;
  result.reserve(string.size() * 2);
  for (std::size_t i = 0; i < string.size(); i++) {
    char c = string[i];
    bool escape =
        backslash_table[static_cast<unsigned char>(c)] == 1 || (c == '#' && i == 0) ||
        ((flags & 1) && c == '~' && (i == 0 || string[i - 1] == ':' || string[i - 1] == '='));
    if (escape)
      result += '\\';
    result += c;
  }
  return result;
}

// Adds no surrounding quotes, and unlike sh_double_quote it puts a backslash before a newline too.
std::string sh_backslash_quote_for_double_quotes(std::string_view string) {
  std::string result;
  result.reserve(string.size() * 2);
  for (char c : string) {
    if (dquote_escapable(c))
      result += '\\';
    else if (is_internal_quoting_byte(c))
      result += quote_escape_char;
    result += c;
  }
  return result;
}

int sh_contains_shell_metas(std::string_view string) {
  for (std::size_t i = 0; i < string.size(); i++) {
    char c = string[i];
    if (is_shell_meta(c))
      return 1;
    if (c == '#' && i == 0)
      return 1;
    // The '~' positions are those where the shell may expand a tilde, as in PATH=~/bin; a~b does
    // not count.
    if (c == '~' && (i == 0 || string[i - 1] == '=' || string[i - 1] == ':'))
      return 1;
  }
  return 0;
}

int sh_contains_quotes(std::string_view string) {
  for (char c : string)
    if (c == '"' || c == '\'' || c == '\\')
      return 1;
  return 0;
}
