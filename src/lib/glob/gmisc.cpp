// Quick tests on patterns: possible match starts, fixed match lengths, extended-group starts
// and the split of a pattern into its directory and file parts.
#include "lib/glob/gmisc.h"

#include <cstring>

#include "lib/glob/strmatch.h"

namespace {

template <class C> int ext_pattern_p(std::basic_string_view<C> pat) {
  if (pat.size() < 2)
    return 0;
  switch (pat[0]) {
  case '?':
  case '*':
  case '+':
  case '@':
  case '!':
    return pat[1] == '(';
  default:
    return 0;
  }
}

template <class C> int pattern_char_p(const C *pat, const C *string) {
  if (*string == 0)
    return 0;
  switch (*pat) {
  case '*':
  case '?':
  case '[':
    return 1;
  case '+':
  case '@':
  case '!':
    return pat[1] == '(' || *string == *pat;
  case '\\':
    return *string == pat[1];
  default:
    return *string == *pat;
  }
}

inline const char *bracket_end(const char *p) { return glob_bracket_end(p); }
inline const wchar_t *bracket_end(const wchar_t *p) { return glob_bracket_end_wc(p); }

// A bracket expression counts one character; one that is not terminated is read as the
// matcher reads it, a literal "[" followed by more pattern.
template <class C> int matchlen(const C *pat) {
  int matlen = 0;
  for (const C *p = pat; *p; p++) {
    switch (*p) {
    case '*':
      return -1;
    case '?':
    case '+':
    case '@':
    case '!':
      if (p[1] == '(')
        return -1;
      matlen++;
      break;
    case '\\':
      matlen++;
      if (p[1] == 0)
        return matlen;
      p++;
      break;
    case '[': {
      matlen++;
      if (const C *end = bracket_end(p + 1))
        p = end - 1;
      break;
    }
    default:
      matlen++;
      break;
    }
  }
  return matlen;
}

} // namespace

int extglob_pattern_p(std::string_view pat) { return ext_pattern_p(pat); }
int extglob_pattern_p(std::wstring_view pat) { return ext_pattern_p(pat); }

int match_pattern_char(const char *pat, const char *string) { return pattern_char_p(pat, string); }
int match_pattern_wchar(const wchar_t *pat, const wchar_t *string) {
  return pattern_char_p(pat, string);
}

int umatchlen(const char *pat, std::size_t) { return matchlen(pat); }
int wmatchlen(const wchar_t *pat, std::size_t) { return matchlen(pat); }

const char *glob_dirscan(const char *pat, int dirsep) {
  const char *found = nullptr;
  const char *end = pat + std::strlen(pat);
  for (const char *p = pat; *p; p++) {
    if (extglob_pattern_p(std::string_view(p, end - p))) {
      // The group is passed over whole; one that is not closed is read character by character.
      if (const char *close = glob_patscan(p + 2, end, 0)) {
        p = close - 1;
        continue;
      }
    }
    if (*p == dirsep)
      found = p;
  }
  return found;
}
