// Case modification: upper, lower, capitalise or swap the case of a string's characters,
// optionally only of those that match a pattern.
#include "lib/sh/casemod.h"

#include <cctype>
#include <climits>
#include <cwchar>
#include <cwctype>

#include "lib/glob/strmatch.h"
#include "lib/sh/mbutil.h"
#include "shlocale.h"

namespace {

// The operation a character gets.
enum class change { none, lower, upper, swap };

change decide(int flags, bool first) {
  switch (flags & ~CASEMOD_PER_WORD) {
  case CASEMOD_LOWER:
    return change::lower;
  case CASEMOD_UPPER:
    return change::upper;
  case CASEMOD_TOGGLE_ALL:
    return change::swap;
  case CASEMOD_CAPITALIZE:
    return first ? change::upper : change::lower;
  case CASEMOD_UNCAPITALIZE:
    return first ? change::lower : change::upper;
  case CASEMOD_TOGGLE_FIRST:
    return first ? change::swap : change::none;
  case CASEMOD_UPPER_FIRST:
    return first ? change::upper : change::none;
  case CASEMOD_LOWER_FIRST:
    return first ? change::lower : change::none;
  default:
    return change::none;
  }
}

// Whether the operation treats the first position apart, which then begins a word.
bool sets_in_word(int flags) {
  switch (flags & ~CASEMOD_PER_WORD) {
  case CASEMOD_CAPITALIZE:
  case CASEMOD_UNCAPITALIZE:
  case CASEMOD_TOGGLE_FIRST:
  case CASEMOD_UPPER_FIRST:
  case CASEMOD_LOWER_FIRST:
    return true;
  default:
    return false;
  }
}

wint_t apply(change c, wint_t wc) {
  switch (c) {
  case change::lower:
    return std::towlower(wc);
  case change::upper:
    return std::towupper(wc);
  case change::swap:
    return std::iswupper(wc) ? std::towlower(wc) : std::iswlower(wc) ? std::towupper(wc) : wc;
  default:
    return wc;
  }
}

// A byte is changed by the locale's byte tables, swapping too: the wide functions on a byte's
// value can give a character that no byte holds (the upper case of 0xff is U+0178), and in a
// locale of longer characters a byte that is no character has no case to change.
char apply_byte(change c, unsigned char b) {
  switch (c) {
  case change::lower:
    return static_cast<char>(std::isupper(b) ? std::tolower(b) : b);
  case change::upper:
    return static_cast<char>(std::islower(b) ? std::toupper(b) : b);
  case change::swap:
    return static_cast<char>(std::isupper(b)   ? std::tolower(b)
                             : std::islower(b) ? std::toupper(b)
                                               : b);
  default:
    return static_cast<char>(b);
  }
}

// The length of the character at i (1 for a byte that begins none) and, when it is longer
// than a byte and valid, its wide value in *wc.
std::size_t char_at(std::string_view s, std::size_t i, std::mbstate_t &state, wchar_t *wc,
                    bool *decoded) {
  std::size_t n = mb_char_length(s, i, state);
  *wc = static_cast<unsigned char>(s[i]);
  *decoded = false;
  if (n > 1) {
    std::mbstate_t ps{};
    *decoded = std::mbrtowc(wc, s.data() + i, n, &ps) == n;
    if (!*decoded) {
      *wc = static_cast<unsigned char>(s[i]);
      n = 1;
    }
  }
  return n;
}

} // namespace

wint_t cval(std::string_view string, std::size_t i) {
  std::mbstate_t state{};
  wchar_t wc;
  bool decoded;
  char_at(string, i, state, &wc, &decoded);
  return static_cast<wint_t>(wc);
}

std::string sh_modcase(std::string_view string, std::optional<std::string_view> pattern,
                       int flags) {
  std::string result;
  result.reserve(string.size());
  const std::string pat = pattern ? std::string(*pattern) : std::string();
  const bool per_word =
      (flags & ~CASEMOD_PER_WORD) == CASEMOD_TOGGLE_FIRST || (flags & CASEMOD_PER_WORD);
  bool in_word = false;
  std::mbstate_t state{};
  std::string one;
  for (std::size_t i = 0; i < string.size();) {
    wchar_t wc;
    bool decoded;
    const std::size_t n = char_at(string, i, state, &wc, &decoded);
    if (!std::iswalnum(static_cast<wint_t>(wc)))
      in_word = false;
    if (pattern) {
      one.assign(string.substr(i, n));
      if (strmatch(pat.c_str(), one.c_str(), PAT_EXTENDED) != 0) {
        result += one;
        in_word = true;
        i += n;
        continue;
      }
    }
    const change c = decide(flags, per_word ? !in_word : i == 0);
    if (sets_in_word(flags))
      in_word = true;
    if (!decoded) {
      result += apply_byte(c, static_cast<unsigned char>(string[i]));
    } else {
      const wint_t nwc = apply(c, static_cast<wint_t>(wc));
      char buf[MB_LEN_MAX];
      std::mbstate_t ps{};
      const std::size_t len = nwc == static_cast<wint_t>(wc)
                                  ? static_cast<std::size_t>(-1)
                                  : std::wcrtomb(buf, static_cast<wchar_t>(nwc), &ps);
      if (len == static_cast<std::size_t>(-1))
        result.append(string.substr(i, n));
      else
        result.append(buf, len);
    }
    i += n;
  }
  return result;
}
