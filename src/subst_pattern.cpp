// Word expansion: pattern matching on parts of a string and pattern substitution, in byte or
// wide-character form.
#include <cwchar>
#include <vector>

#include "lib/glob/gmisc.h"
#include "lib/glob/strmatch.h"
#include "lib/glob/xmbsrtowcs.h"
#include "lib/sh/mbutil.h"
#include "shlocale.h"
#include "subst.h"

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

int do_match(const char *pat, const char *s) { return strmatch(pat, s, match_flags()); }
int do_match(const wchar_t *pat, const wchar_t *s) { return wcsmatch(pat, s, match_flags()); }
int fixed_match_length(const char *pat) { return umatchlen(pat, 0); }
int fixed_match_length(const wchar_t *pat) { return wmatchlen(pat, 0); }
int may_start_at(const char *pat, const char *s) { return match_pattern_char(pat, s); }
int may_start_at(const wchar_t *pat, const wchar_t *s) { return match_pattern_wchar(pat, s); }

// Whether the pattern matches buf[i, j): the buffer is ended at j for the moment, so that no
// try copies the text.
template <class C>
bool matches_between(std::basic_string<C> &buf, const std::basic_string<C> &pat, std::size_t i,
                     std::size_t j) {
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
  if (pat[0] != '*' || (extended_glob && pat.size() > 1 && pat[1] == '('))
    starred += C{'*'};
  starred += pat;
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
        if (i + mlen > len)
          return false;
        if (matches_between(buf, pat, i, i + mlen)) {
          *sp = i;
          *ep = i + mlen;
          return true;
        }
        continue;
      }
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

int match_pattern(std::string_view string, std::string_view pattern, int type, std::size_t *sp,
                  std::size_t *ep) {
  if (string.empty() || pattern.empty())
    return 0;
  // Multibyte text is matched in wide form, so that a match never splits a character.
  if (locale_mb_cur_max > 1 && (mbsmbchar(string) != nullptr || mbsmbchar(pattern) != nullptr)) {
    std::wstring wstring, wpattern;
    std::vector<std::size_t> offsets;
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
  std::string buf(string);
  std::string pat(pattern);
  return match_positions(buf, pat, type, sp, ep) ? 1 : 0;
}

std::string pat_subst(std::string_view string, std::string_view pattern,
                      std::string_view replacement, int mflags) {
  int mtype = mflags & MF_TYPE_MASK;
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
  while (match_pattern(string.substr(pos), pattern, mtype, &s, &e)) {
    result.append(string.substr(pos, s));
    result.append(replacement);
    pos += e;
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
