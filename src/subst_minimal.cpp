// The expansion services the variable store and the arithmetic evaluator need before word
// expansion itself exists: internal quoting, the subscript scanner and literal-text expansion.
#include <cstring>
#include <cwchar>
#include <vector>

#include "command.h"
#include "glob/gmisc.h"
#include "glob/strmatch.h"
#include "glob/xmbsrtowcs.h"
#include "list.h"
#include "make_cmd.h"
#include "sh/mbutil.h"
#include "shlocale.h"
#include "subst.h"
#include "variables.h"

namespace {

// Tells an unset IFS, which yields the default blanks, from an empty one. The view may point into
// the variable's own storage, so it must not be kept across a change to IFS.
std::string_view current_ifs(bool *is_set) {
  const std::string *ifs = get_string_value("IFS");
  if (is_set)
    *is_set = ifs != nullptr;
  return ifs ? std::string_view(*ifs) : std::string_view(" \t\n");
}

std::string join_words(const word_list *list, std::string_view sep) {
  std::string result;
  for (const word_list *l = list; l; l = l->next.get()) {
    result += l->word->text;
    if (l->next)
      result += sep;
  }
  return result;
}

} // namespace

// Every byte gets an escape in front, so ab becomes four bytes. An empty string becomes a lone
// null marker, because otherwise a quoted empty word could not be told from no word.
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

// Undoes quote_string. The null marker means empty only when it is the whole string, and an escape
// at the very end, with nothing to protect, is dropped.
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

// Escapes only bytes that could be mistaken for internal markers, unlike quote_string. A marker
// byte that is itself in IFS is left bare, and spaces are protected when IFS is set but empty.
std::string quote_escapes(std::string_view string) {
  bool is_set;
  std::string_view ifs = current_ifs(&is_set);
  bool skip_esc = ifs.find(quote_escape_char) != std::string_view::npos;
  bool skip_null = ifs.find(quoted_null_char) != std::string_view::npos;
  bool quote_spaces = is_set && ifs.empty();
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
  bool is_set;
  std::string_view ifs = current_ifs(&is_set);
  bool quote_spaces = is_set && ifs.empty();
  std::string result;
  result.reserve(string.size());
  for (std::size_t i = 0; i < string.size(); i++) {
    // Only an escape in front of something quote_escapes may have protected is dropped. Stepping
    // onto the protected byte copies it unexamined, so two escapes give one and the second is not
    // read as a new escape.
    if (string[i] == quote_escape_char && i + 1 < string.size() &&
        (string[i + 1] == quote_escape_char || string[i + 1] == quoted_null_char ||
         (string[i + 1] == ' ' && quote_spaces)))
      i++;
    result += string[i];
  }
  return result;
}

// Compacts the string in place; the write position j never passes the read position i.
std::string &remove_quoted_nulls(std::string &string) {
  if (string.find(quoted_null_char) == std::string::npos)
    return string;
  std::size_t j = 0;
  for (std::size_t i = 0; i < string.size(); i++) {
    // An escape and the byte after it are copied as a pair, so an escaped null marker is data and
    // survives.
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
    // The empty test must come before quoting, since quote_string makes the text non-empty.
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

// Removes one level of shell quoting. The quoted argument says the text already sits inside double
// quotes or a here-document, where single quotes are ordinary characters.
std::string string_quote_removal(std::string_view string, int quoted) {
  std::string result;
  result.reserve(string.size());
  bool dquote = false;
  for (std::size_t i = 0; i < string.size(); i++) {
    char c = string[i];
    if (c == '"') {
      dquote = !dquote;
    } else if (c == '\'' && !dquote && !(quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))) {
      // Everything up to the closing quote is taken literally, backslashes included; an unclosed
      // quote runs to the end of the text.
      std::size_t end = string.find('\'', i + 1);
      if (end == std::string_view::npos)
        end = string.size();
      result.append(string.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '\\' && i + 1 < string.size()) {
      // Inside double quotes a backslash goes only before a newline, a double quote, a dollar
      // sign, a backslash or a backquote: \$ gives $ but \a stays \a. Outside them \a gives a. A
      // trailing backslash is kept as it is.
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
  bool is_set;
  std::string_view ifs = current_ifs(&is_set);
  if (lenp)
    *lenp = ifs.empty() ? 0 : 1;
  return ifs.empty() ? std::string() : std::string(1, ifs[0]);
}

// Checks only that the text ends in a closing parenthesis. For (a b) with *pos at 1 it returns a b
// and sets *pos to 4, the parenthesis itself. On failure *pos is unchanged.
std::optional<std::string> extract_array_assignment_list(std::string_view string,
                                                         std::size_t *pos) {
  if (string.empty() || string.back() != ')')
    return std::nullopt;
  std::size_t end = string.size() - 1;
  // The clamp keeps the length from wrapping below zero when *pos lies beyond the parenthesis.
  std::size_t start = std::min(*pos, end);
  *pos = end;
  return std::string(string.substr(start, end - start));
}

std::optional<std::string> expand_arith_string(std::string_view string, int) {
  return std::string(string);
}

// Performs quote removal and nothing else, so each word gives exactly one word and keeps its
// flags. The input list is left as it was.
std::unique_ptr<word_list> expand_words_no_vars(const word_list *list) {
  std::unique_ptr<word_list> result;
  for (const word_list *l = list; l; l = l->next.get()) {
    auto w = make_bare_word(string_quote_removal(l->word->text, 0));
    w->flags = l->word->flags;
    // Prepending is cheap but builds the result backwards, hence the reversal at the end.
    result = make_word_list(std::move(w), std::move(result));
  }
  return list_reverse(std::move(result));
}

std::string string_list_dollar_star(const word_list *list) {
  return join_words(list, ifs_firstchar(nullptr));
}

std::string string_list_dollar_at(word_list *list, int quoted) {
  bool is_set;
  std::string_view ifs = current_ifs(&is_set);
  // Here an empty IFS still separates with a space, unlike string_list_dollar_star, which joins
  // with nothing.
  std::string sep = (is_set && !ifs.empty()) ? std::string(1, ifs[0]) : std::string(" ");
  if (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC | QF_PATTERN))
    quote_list(list);
  else
    list_quote_escapes(list);
  return join_words(list, sep);
}

// Quoted forms rewrite the words of the list, so the caller must pass one it can let change.
// Unquoted * and @ are joined untouched.
std::string string_list_pos_params(int which, word_list *list, int quoted) {
  if (which == '*' && (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))) {
    quote_list(list);
    for (word_list *l = list; l; l = l->next.get())
      remove_quoted_nulls(l->word->text);
    return (quoted & QF_DOUBLE_QUOTES) ? string_list_dollar_star(list) : join_words(list, " ");
  }
  if (which == '@' && (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC)))
    return string_list_dollar_at(list, quoted);
  if (which == '*' || which == '@')
    return join_words(list, ifs_firstchar(nullptr));
  if (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))
    quote_list(list);
  return join_words(list, " ");
}

// Looks at the start of s only. A plus, at sign or exclamation mark counts just when a parenthesis
// follows, so +( qualifies and +a does not.
int glob_char_p(std::string_view s) {
  if (s.empty())
    return 0;
  switch (s[0]) {
  case '*':
  case '?':
  case '[':
  case ']':
  case '\\':
    return 1;
  case '+':
  case '@':
  case '!':
    return s.size() > 1 && s[1] == '(';
  default:
    return 0;
  }
}

namespace {

int match_flags() { return extended_glob ? PAT_EXTENDED : 0; }

// These overload pairs let the templates below serve byte and wide text with the same code. A zero
// result means a match.
int do_match(const char *pat, const char *s) { return strmatch(pat, s, match_flags()); }
int do_match(const wchar_t *pat, const wchar_t *s) { return wcsmatch(pat, s, match_flags()); }
// A negative length means that matches can differ in length, and callers then try every candidate
// end.
int fixed_match_length(const char *pat) { return umatchlen(pat, 0); }
int fixed_match_length(const wchar_t *pat) { return wmatchlen(pat, 0); }
int may_start_at(const char *pat, const char *s) { return match_pattern_char(pat, s); }
int may_start_at(const wchar_t *pat, const wchar_t *s) { return match_pattern_wchar(pat, s); }

// Whether the pattern matches buf[i, j): the buffer is ended at j for the moment, so that no
// try copies the text.
template <class C>
bool matches_between(std::basic_string<C> &buf, const std::basic_string<C> &pat, std::size_t i,
                     std::size_t j) {
  // When j equals the size this overwrites the terminator with the same zero, which the string
  // type permits. The saved character must go back before returning, as the next try uses the same
  // buffer.
  C saved = buf[j];
  buf[j] = C{0};
  bool r = do_match(pat.c_str(), buf.c_str() + i) == 0;
  buf[j] = saved;
  return r;
}

// The match of `type` in character positions of buf; positions where no match can begin are
// passed over, and a pattern whose matches all have one length is tried at that length only.
template <class C>
bool match_positions(std::basic_string<C> &buf, const std::basic_string<C> &pat, int type,
                     std::size_t *sp, std::size_t *ep) {
  // One match of the pattern between stars rejects a string that holds no match at all.
  std::basic_string<C> starred;
  // Stars are added so the test covers a match at any place: b becomes *b*. With extended patterns
  // a leading *( opens a group and is no plain star, so one is still added.
  if (pat[0] != '*' || (extended_glob && pat.size() > 1 && pat[1] == '('))
    starred += C{'*'};
  starred += pat;
  // A star after a backslash is literal, so a\* needs a further star. An unneeded one does no
  // harm, while a missing one would reject strings that do match.
  if (pat.back() != '*' || (pat.size() > 1 && pat[pat.size() - 2] == '\\'))
    starred += C{'*'};
  if (do_match(starred.c_str(), buf.c_str()) != 0)
    return false;
  const std::size_t len = buf.size();
  const int mlen = fixed_match_length(pat.c_str());
  if (mlen >= 0 && static_cast<std::size_t>(mlen) > len)
    return false;
  switch (type) {
  case MF_ANYWHERE:
    // The leftmost start, and there the longest match.
    for (std::size_t i = 0; i <= len; i++) {
      if (!may_start_at(pat.c_str(), buf.c_str() + i))
        continue;
      if (mlen >= 0) {
        // Later starts leave even less room, so the search can end here.
        if (i + mlen > len)
          return false;
        if (matches_between(buf, pat, i, i + mlen)) {
          *sp = i;
          *ep = i + mlen;
          return true;
        }
        continue;
      }
      // Ends run from the full length down to i, so the first hit is the longest: b* in abcabc
      // fails at 0, then matches at 1 with end 6. Testing before decrementing keeps the unsigned j
      // from wrapping when i is 0.
      for (std::size_t j = len + 1; j-- > i;)
        if (matches_between(buf, pat, i, j)) {
          *sp = i;
          *ep = j;
          return true;
        }
    }
    return false;
  case MF_AT_START:
    if (!may_start_at(pat.c_str(), buf.c_str()))
      return false;
    // A fixed length of 2 starts j at 3, tries end 2 and breaks. Otherwise ends go from the whole
    // text down to 0, longest first.
    for (std::size_t j = (mlen >= 0 ? mlen : len) + 1; j-- > 0;) {
      if (matches_between(buf, pat, 0, j)) {
        *sp = 0;
        *ep = j;
        return true;
      }
      if (mlen >= 0)
        break;
    }
    return false;
  case MF_AT_END:
    // A suffix already ends at the terminator, so nothing is cut. Starts rise from the left, which
    // finds the longest suffix first: .* in a.b.c matches from 1. A fixed length allows just one
    // start.
    for (std::size_t i = mlen >= 0 ? len - mlen : 0; i <= len; i++) {
      if (do_match(pat.c_str(), buf.c_str() + i) == 0) {
        *sp = i;
        *ep = len;
        return true;
      }
      if (mlen >= 0)
        break;
    }
    return false;
  default:
    return false;
  }
}

} // namespace

// Returns 1 and sets *sp and *ep to byte offsets, end excluded; otherwise they are not set. An
// empty string or pattern never matches, so callers needing those cases must handle them first.
int match_pattern(std::string_view string, std::string_view pattern, int type, std::size_t *sp,
                  std::size_t *ep) {
  if (string.empty() || pattern.empty())
    return 0;
  // Multibyte text is matched in wide form, so that a match never splits a character.
  if (locale_mb_cur_max > 1 && (mbsmbchar(string) != nullptr || mbsmbchar(pattern) != nullptr)) {
    std::wstring wstring, wpattern;
    std::vector<std::size_t> offsets;
    // Offsets map wide positions back to bytes. If a two-byte character precedes a, the wide match
    // 1 to 2 becomes bytes 2 to 3. Text that cannot be converted falls through to the byte match.
    if (xdupmbstowcs(&wstring, &offsets, string) != static_cast<std::size_t>(-1) &&
        xdupmbstowcs(&wpattern, nullptr, pattern) != static_cast<std::size_t>(-1) &&
        !wstring.empty() && !wpattern.empty()) {
      std::size_t s, e;
      if (!match_positions(wstring, wpattern, type, &s, &e))
        return 0;
      *sp = offsets[s];
      *ep = offsets[e];
      return 1;
    }
  }
  // Matching needs terminated and writable text, and a view promises neither.
  std::string buf(string);
  std::string pat(pattern);
  return match_positions(buf, pat, type, sp, ep) ? 1 : 0;
}

std::string pat_subst(std::string_view string, std::string_view pattern,
                      std::string_view replacement, int mflags) {
  int mtype = mflags & MF_TYPE_MASK;
  // match_pattern refuses an empty pattern, so inserting at the start or end is done here: abc
  // with replacement x at the start gives xabc.
  if (pattern.empty() && (mtype == MF_AT_START || mtype == MF_AT_END)) {
    std::string result;
    if (mtype == MF_AT_START)
      result.append(replacement).append(string);
    else
      result.append(string).append(replacement);
    return result;
  }
  std::string result;
  result.reserve(64);
  std::size_t pos = 0;
  std::size_t s, e;
  // Each search sees only the remaining text, so s and e count from pos. Replacing an by X
  // throughout banana matches at 1 to 3, then at 0 to 2 of ana, and the leftover a makes bXXa.
  while (match_pattern(string.substr(pos), pattern, mtype, &s, &e)) {
    result.append(string.substr(pos, s));
    result.append(replacement);
    pos += e;
    // An anchored match is replaced once even with the global flag; repeating it would treat the
    // middle of the text as a new start.
    if (!((mflags & MF_GLOBAL) && mtype == MF_ANYWHERE))
      break;
    // An empty match moves the search one character on, so that a multibyte character is
    // never split.
    if (s == e) {
      if (pos >= string.size())
        break;
      std::mbstate_t state{};
      std::size_t n = mb_char_length(string, pos, state);
      result.append(string.substr(pos, n));
      pos += n;
    }
  }
  if (pos < string.size())
    result.append(string.substr(pos));
  return result;
}
