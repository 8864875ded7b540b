// String operations shared by the parser, input, expansion, redirection and history code.
#include "stringlib.h"

#include <cstring>

#include "lib/glob/glob.h"
#include "lib/glob/strmatch.h"
#include "subst.h"

int find_index_in_alist(std::string_view string, const alist_entry *alist, int flags) {
  std::string subject;
  // strmatch needs a null-terminated subject, which a string_view does not promise, so a copy is
  // made, but only for pattern matching.
  if (flags)
    subject.assign(string);
  for (int i = 0; alist[i].text; i++) {
    if (flags ? strmatch(alist[i].text, subject.c_str(), PAT_EXTENDED) == 0
              : string == alist[i].text)
      return i;
  }
  return -1;
}

int find_string_in_alist(std::string_view string, const alist_entry *alist, int flags) {
  int i = find_index_in_alist(string, alist, flags);
  // A row whose own value is -1 cannot be told from no match here.
  return i < 0 ? -1 : alist[i].value;
}

std::optional<std::string> find_token_in_alist(int token, const alist_entry *alist, int flags) {
  (void)flags;
  for (int i = 0; alist[i].text; i++)
    if (alist[i].value == token)
      return std::string(alist[i].text);
  return std::nullopt;
}

std::string substring(std::string_view string, int start, int end) {
  // Out-of-range indices are clamped rather than trusted.
  std::size_t from = start < 0 ? 0 : static_cast<std::size_t>(start);
  // Both ends are clamped: for "hello", 2 to 10 gives "llo", and 4 to 2 gives an empty string.
  if (from > string.size())
    from = string.size();
  std::size_t to = end < 0 ? 0 : static_cast<std::size_t>(end);
  if (to < from)
    to = from;
  return std::string(string.substr(from, to - from));
}

std::string strsub(std::string_view string, std::string_view pat, std::string_view rep,
                   int global) {
  std::string result;
  result.reserve(string.size());
  bool replacing = true;
  // The scan moves past each match and never rereads inserted text. Without global, replacing
  // turns false after the first match: "aXbX" with X replaced by -- gives "a--bX".
  for (std::size_t i = 0; i < string.size();) {
    if (replacing && (pat.empty() || string.substr(i).starts_with(pat))) {
      result += rep;
      // An empty pattern consumes the byte it stands before.
      i += pat.empty() ? 1 : pat.size();
      replacing = global != 0;
    } else {
      result += string[i++];
    }
  }
  if (result.empty())
    return std::string(string);
  return result;
}

std::string strcreplace(std::string_view string, int c, std::string_view text, int do_glob) {
  std::string replacement(text);
  if (do_glob && (glob_pattern_p(text) || text.find('\\') != std::string_view::npos))
    replacement = quote_globbing_chars(text);

  // Narrowing c to char lets it equal a byte of 0x80 or above where char is signed.
  char ch = static_cast<char>(c);
  std::string result;
  result.reserve(string.size() + replacement.size());
  for (std::size_t i = 0; i < string.size(); i++) {
    // Only a backslash right before c is dropped; others are copied. With c '&' and text X, a\&b&
    // becomes a&bX.
    if (string[i] == '\\' && i + 1 < string.size() && string[i + 1] == ch) {
      result += ch;
      i++;
    } else if (string[i] == ch) {
      result += replacement;
    } else {
      result += string[i];
    }
  }
  return result;
}

void strip_trailing(std::string &string, int len, int newlines_only) {
  // len is an index, not a length. For "ab \t" and len 3 it falls to 1 and the string keeps 2
  // bytes; an empty string makes it -1, which skips the loop and resizes to 0.
  if (len >= static_cast<int>(string.size()))
    len = static_cast<int>(string.size()) - 1;
  while (len >= 0) {
    char c = string[static_cast<std::size_t>(len)];
    bool skip = newlines_only ? c == '\n' : (c == ' ' || c == '\t');
    if (!skip)
      break;
    len--;
  }
  string.resize(static_cast<std::size_t>(len + 1));
}

void xbcopy(const char *s, char *d, int n) { std::memmove(d, s, static_cast<std::size_t>(n)); }
