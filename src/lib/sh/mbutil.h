// Multibyte character helpers: the basic character set that needs no conversion, character
// stepping that survives invalid sequences, and counting, search and width measurement that
// respect the locale's multibyte characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string_view>

// TAB, VT, FF and printable ASCII except '$', '@' and '`': one byte and one whole character in
// every locale the shell supports. Bit c % 32 of word c / 32.
extern const std::uint32_t is_basic_table[8];

inline int is_basic(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (is_basic_table[u >> 5] >> (u & 31)) & 1;
}

// Display width of a wide character; an unprintable one counts 0 if it is a control
// character, else 1, so that columns never go negative.
int mb_width_aux(wchar_t wc);

// One character of a scanned text, as the character iterators hand it around.
struct multibyte_char {
  const char *text = nullptr;
  std::size_t length = 0;
  int has_wide = 0;
  wchar_t wide = 0;
  char own_bytes[24] = {};
};

void mb_copy(multibyte_char *dst, const multibyte_char *src);

// Length in bytes of the character at s[i] (i < s.size()): a basic byte is 1; otherwise the
// platform measures it, and an invalid or incomplete sequence, or a NUL, counts as one byte
// with `state` put back to what it was before. Advancing by this never stalls.
std::size_t mb_char_length_slow(std::string_view s, std::size_t i, std::mbstate_t &state);
inline std::size_t mb_char_length(std::string_view s, std::size_t i, std::mbstate_t &state) {
  return is_basic(s[i]) ? 1 : mb_char_length_slow(s, i, state);
}

// Whether every byte of s is an ASCII byte, each a character of its own: eight bytes at a
// time, the last eight read as one word that may overlap the one before.
inline bool ascii_text(std::string_view s) {
  constexpr std::uint64_t highs = 0x8080808080808080;
  const char *p = s.data();
  const std::size_t n = s.size();
  if (n < 8) {
    unsigned char acc = 0;
    for (std::size_t i = 0; i < n; i++)
      acc |= static_cast<unsigned char>(p[i]);
    return (acc & 0x80) == 0;
  }
  std::uint64_t acc = 0, w;
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&w, p + i, 8);
    acc |= w;
  }
  std::memcpy(&w, p + n - 8, 8);
  return ((acc | w) & highs) == 0;
}

// Characters of `s` up to its end or its first NUL.
std::size_t mbstrlen(std::string_view s);
// First character longer than one byte, or null.
const char *mbsmbchar(std::string_view s);
// Number of characters that begin at byte offsets 0 to `maxlen`.
int sh_mbsnlen(std::string_view s, int maxlen);
// First occurrence of `c` as a whole one-byte character, or null.
const char *mbschr(std::string_view s, int c);
// Number of leading wide characters, at most `n` and stopping at a NUL, that fit into `max`
// columns; -1 when one of them has no display width.
int wcsnwidth(std::wstring_view pwcs, std::size_t n, int max);
