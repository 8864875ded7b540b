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

char apply_byte(change c, unsigned char b) {
  switch (c) {
  case change::lower:
    return static_cast<char>(std::isupper(b) ? std::tolower(b) : b);
  case change::upper:
    return static_cast<char>(std::islower(b) ? std::toupper(b) : b);
  case change::swap:
    return static_cast<char>(apply(change::swap, b));
  default:
    return static_cast<char>(b);
  }
}

} // namespace

std::string sh_modcase(std::string_view string, std::string_view pattern, int flags) {
  std::string result;
  result.reserve(string.size());
  std::string pat(pattern);
  bool in_word = false;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < string.size();) {
    std::size_t n = mb_char_length(string, i, state);
    unsigned char b = static_cast<unsigned char>(string[i]);
    wchar_t wc = b;
    bool decoded = false;
    if (n > 1) {
      std::mbstate_t ps{};
      decoded = std::mbrtowc(&wc, string.data() + i, n, &ps) == n;
      if (!decoded) {
        wc = b;
        n = 1;
      }
    }
    if (!std::iswalnum(static_cast<wint_t>(wc)))
      in_word = false;
    if (!pat.empty() &&
        strmatch(pat.c_str(), std::string(string.substr(i, n)).c_str(), PAT_EXTENDED) != 0) {
      result.append(string.substr(i, n));
      in_word = true;
      i += n;
      continue;
    }
    bool first = (flags & ~CASEMOD_PER_WORD) == CASEMOD_TOGGLE_FIRST || (flags & CASEMOD_PER_WORD)
                     ? !in_word
                     : i == 0;
    change c = decide(flags, first);
    if (sets_in_word(flags))
      in_word = true;
    if (!decoded) {
      result += apply_byte(c, b);
    } else {
      wint_t nwc = apply(c, static_cast<wint_t>(wc));
      char buf[MB_LEN_MAX];
      std::mbstate_t ps{};
      std::size_t len = nwc == static_cast<wint_t>(wc)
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
