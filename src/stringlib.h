// String operations shared by the parser, input, expansion, redirection and history code:
// string/integer association tables, substrings, literal and single-character replacement,
// trailing-blank stripping.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// One row of a static association table; a row whose text is null ends the table.
struct alist_entry {
  const char *text;
  int value;
};

// The value of the first row whose text equals `string` (with flags non-zero: whose text, as
// an extended pattern, matches it); -1 if none.
int find_string_in_alist(std::string_view string, const alist_entry *alist, int flags);
// The same search, giving the row's index.
int find_index_in_alist(std::string_view string, const alist_entry *alist, int flags);
// The text of the first row whose value is `token`; none if no row has it.
std::optional<std::string> find_token_in_alist(int token, const alist_entry *alist, int flags);

// string[start, end); the caller guarantees 0 <= start <= end <= the string's length.
std::string substring(std::string_view string, int start, int end);
// The first (every, with global) occurrence of the literal `pat` replaced by `rep`.
std::string strsub(std::string_view string, std::string_view pat, std::string_view rep, int global);
// Every unescaped `c` replaced by `text` (quoted against globbing when do_glob is set and the
// text is a pattern); a backslash before `c` keeps that `c` literal and is dropped.
std::string strcreplace(std::string_view string, int c, std::string_view text, int do_glob);
// Truncates after the last byte at or before index `len` that is not a newline (with
// newlines_only) or not a blank or tab (without).
void strip_trailing(std::string &string, int len, int newlines_only);
// n bytes from s to d; the areas may overlap.
void xbcopy(const char *s, char *d, int n);
