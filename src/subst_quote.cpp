// Word expansion: the internal quoting bytes that mark literal characters and quoted empty
// strings in expanded text, the functions that add and remove them, and quote removal of
// shell-quoted source text.
#include <algorithm>
#include <cstring>
#include <cwchar>

#include "command.h"
#include "lib/sh/mbutil.h"
#include "shlocale.h"
#include "subst.h"
#include "syntax.h"

// Marks characters of expanded text as literal with two bytes: quote_escape_char protects the
// character after it, and a quoted_null_char standing alone is a quoted empty string. quote_string
// and quote_list protect whole texts and dequote_string undoes them, while quote_escapes and
// dequote_escapes deal only with data that happens to contain the marker bytes. That second pair
// reads ifs_is_null, so both halves must run under the same IFS state. string_quote_removal
// handles the quotes a user types instead.
std::size_t subst_char_length(std::string_view s, std::size_t i, std::mbstate_t &state) {
  return locale_mb_cur_max > 1 ? mb_char_length(s, i, state) : 1;
}

namespace {

// The length of the character at s[i] for the quoting loops below: an ASCII byte in the initial
// shift state is one character in every locale, so only other bytes ask the locale.
inline std::size_t quoted_char_length(std::string_view s, std::size_t i, std::mbstate_t &state,
                                      bool &initial) {
  // Outside the initial shift state even an ASCII byte may belong to a longer character, so the
  // shortcut needs both conditions.
  if (static_cast<unsigned char>(s[i]) < 0x80 && initial)
    return 1;
  std::size_t n = subst_char_length(s, i, state);
  // With one-byte characters the state is never touched, so it stays initial and mbsinit need not
  // be asked.
  initial = locale_mb_cur_max == 1 || std::mbsinit(&state);
  return n;
}

} // namespace

// Puts one escape before each character, not each byte: "ab" becomes four bytes, a single
// three-byte character also four. An empty string becomes a lone quoted_null_char, so the word
// keeps a visible trace of its quotes.
std::string quote_string(std::string_view string) {
  if (string.empty())
    return std::string(1, quoted_null_char);
  // Each character gains one escape byte in front: at most twice the length.
  std::string result(string.size() * 2, '\0');
  char *out = result.data();
  std::mbstate_t state{};
  bool initial = true;
  for (std::size_t i = 0; i < string.size();) {
    std::size_t n = quoted_char_length(string, i, state, initial);
    *out++ = quote_escape_char;
    if (n == 1) {
      *out++ = string[i++];
      continue;
    }
    std::memcpy(out, string.data() + i, n);
    out += n;
    i += n;
  }
  result.resize(static_cast<std::size_t>(out - result.data()));
  return result;
}

// Drops each escape and copies the character after it untested, so two escapes in a row give one.
// A quoted null counts as empty only when it is the whole string; an escape at the very end is
// dropped.
std::string dequote_string(std::string_view string) {
  if (string.size() == 1 && string[0] == quoted_null_char)
    return std::string();
  std::string result(string.size(), '\0');
  char *out = result.data();
  std::mbstate_t state{};
  bool initial = true;
  for (std::size_t i = 0; i < string.size();) {
    if (string[i] == quote_escape_char && ++i == string.size())
      break;
    std::size_t n = quoted_char_length(string, i, state, initial);
    if (n == 1) {
      *out++ = string[i++];
      continue;
    }
    std::memcpy(out, string.data() + i, n);
    out += n;
    i += n;
  }
  result.resize(static_cast<std::size_t>(out - result.data()));
  return result;
}

std::string quote_escapes(std::string_view string) {
  // A marker byte that ifs_cmap flags is left without an escape.
  const bool skip_esc = ifs_cmap[static_cast<unsigned char>(quote_escape_char)];
  const bool skip_null = ifs_cmap[static_cast<unsigned char>(quoted_null_char)];
  // With IFS empty, $* is split on spaces: spaces of values must not split.
  const bool quote_spaces = ifs_is_null;
  // A value with nothing to quote, which is nearly every value, comes back as it is.
  if (std::none_of(string.begin(), string.end(), [quote_spaces](char c) {
        return c == quote_escape_char || c == quoted_null_char || (c == ' ' && quote_spaces);
      }))
    return std::string(string);
  std::string result;
  result.reserve(string.size() * 2);
  std::mbstate_t state{};
  for (std::size_t i = 0; i < string.size();) {
    char c = string[i];
    if ((c == quote_escape_char && !skip_esc) || (c == quoted_null_char && !skip_null) ||
        (c == ' ' && quote_spaces))
      result += quote_escape_char;
    std::size_t n = subst_char_length(string, i, state);
    result.append(string, i, n);
    i += n;
  }
  return result;
}

// Removes an escape only where quote_escapes could have put it: before another escape, a quoted
// null, or a space while IFS is empty. An escape followed by 'a' stays as two bytes, whereas
// dequote_string would drop it.
std::string dequote_escapes(std::string_view string) {
  if (string.find(quote_escape_char) == std::string_view::npos)
    return std::string(string);
  const bool quote_spaces = ifs_is_null;
  std::string result;
  result.reserve(string.size());
  std::mbstate_t state{};
  for (std::size_t i = 0; i < string.size();) {
    if (string[i] == quote_escape_char && i + 1 < string.size() &&
        (string[i + 1] == quote_escape_char || string[i + 1] == quoted_null_char ||
         (string[i + 1] == ' ' && quote_spaces)))
      i++;
    std::size_t n = subst_char_length(string, i, state);
    result.append(string, i, n);
    i += n;
  }
  return result;
}

// Works in place, which is possible because the write index never passes the read index. Unlike
// dequote_string it leaves a lone quoted null as it is.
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

std::string &remove_quoted_nulls(std::string &string) {
  if (string.find(quoted_null_char) == std::string::npos)
    return string;
  std::size_t j = 0;
  for (std::size_t i = 0; i < string.size(); i++) {
    // An escape and its character are copied as a pair, so an escaped quoted null is kept as data
    // and only bare ones go.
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

std::string make_quoted_char(int c) {
  if (c == 0)
    return std::string(1, quoted_null_char);
  return std::string{quote_escape_char, static_cast<char>(c)};
}

word_list *quote_list(word_list *list) {
  for (word_list *l = list; l; l = l->next.get()) {
    // The flag must be set first: after quote_string the text is no longer empty.
    if (l->word->text.empty())
      l->word->flags |= WF_HAS_QUOTED_NULL;
    l->word->text = quote_string(l->word->text);
    l->word->flags |= WF_QUOTED;
  }
  return list;
}

word_list *dequote_list(word_list *list) {
  for (word_list *l = list; l; l = l->next.get()) {
    std::string &t = l->word->text;
    if (t.size() == 1 && t[0] == quoted_null_char) {
      t.clear();
      // The empty text now speaks for itself, so the flag goes with the marker.
      l->word->flags &= ~WF_HAS_QUOTED_NULL;
    } else if (t.find(quote_escape_char) != std::string::npos) {
      t = dequote_string(t);
    }
  }
  return list;
}

word_list *list_quote_escapes(word_list *list) {
  for (word_list *l = list; l; l = l->next.get())
    l->word->text = quote_escapes(l->word->text);
  return list;
}

word_list *word_list_remove_quoted_nulls(word_list *list) {
  for (word_list *l = list; l; l = l->next.get()) {
    remove_quoted_nulls(l->word->text);
    l->word->flags &= ~WF_HAS_QUOTED_NULL;
  }
  return list;
}

// Removes user-typed quotes: a"b\c"'d' gives ab\cd, the backslash staying because c is not
// escapable in double quotes. Double quotes are dropped whatever the quoted argument says, and a
// backslash at the very end is kept as an ordinary character.
std::string string_quote_removal(std::string_view string, int quoted) {
  std::string result;
  result.reserve(string.size());
  bool dquote = false;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < string.size();) {
    char c = string[i];
    if (c == '"') {
      dquote = !dquote;
      i++;
    } else if (c == '\'' && !dquote && !(quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))) {
      std::size_t pos = i + 1;
      result += string_extract_single_quoted(string, &pos);
      i = pos;
    } else if (c == '\\' && i + 1 < string.size()) {
      // In double-quote context a backslash disappears only before a character it can escape
      // there; elsewhere it always disappears.
      if ((dquote || (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))) &&
          !sh_syntax_has(string[i + 1], SYN_DQUOTE_ESCAPABLE))
        result += '\\';
      i++;
      std::size_t n = subst_char_length(string, i, state);
      result.append(string, i, n);
      i += n;
    } else {
      std::size_t n = subst_char_length(string, i, state);
      result.append(string, i, n);
      i += n;
    }
  }
  return result;
}

std::string dump_word(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 8);
  for (char c : text) {
    if (c == quote_escape_char)
      result += "^A";
    else if (c == quoted_null_char)
      result += "^?";
    else
      result += c;
  }
  return result;
}
