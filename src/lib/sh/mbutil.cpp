// Multibyte character helpers.
#include "lib/sh/mbutil.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

#include "shlocale.h"

const std::uint32_t is_basic_table[8] = {
    0x00001a00, // TAB, VT, FF
    0xffffffef, // space to '?', without '$'
    0xfffffffe, // '@' to '_', without '@'
    0x7ffffffe, // '`' to '~', without '`' and DEL
    0,          0, 0, 0,
};

int mb_width_aux(wchar_t wc) {
  int width = wcwidth(wc);
  if (width >= 0)
    return width;
  return std::iswcntrl(static_cast<wint_t>(wc)) ? 0 : 1;
}

void mb_copy(multibyte_char *dst, const multibyte_char *src) {
  if (src->text == src->own_bytes) {
    std::memcpy(dst->own_bytes, src->own_bytes, src->length);
    dst->text = dst->own_bytes;
  } else {
    dst->text = src->text;
  }
  dst->length = src->length;
  dst->has_wide = src->has_wide;
  if (src->has_wide)
    dst->wide = src->wide;
}

std::size_t mb_char_length_slow(std::string_view s, std::size_t i, std::mbstate_t &state) {
  // An ASCII byte in the initial shift state is a character of its own in every locale the
  // platform offers.
  const auto b = static_cast<unsigned char>(s[i]);
  if (locale_mb_cur_max == 1 || is_basic(s[i]) || (b != 0 && b < 0x80 && std::mbsinit(&state)))
    return 1;
  std::size_t left = s.size() - i;
  std::size_t max = static_cast<std::size_t>(locale_mb_cur_max);
  std::mbstate_t saved = state;
  std::size_t n = std::mbrlen(s.data() + i, left < max ? left : max, &state);
  if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
    state = saved;
    return 1;
  }
  return n == 0 ? 1 : n;
}

std::size_t mbstrlen(std::string_view s) {
  std::mbstate_t state{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size() && s[i] != '\0'; i += mb_char_length(s, i, state))
    count++;
  return count;
}

const char *mbsmbchar(std::string_view s) {
  std::mbstate_t state{};
  // ASCII bytes are characters of one byte each: the search starts at the first other byte.
  // Eight bytes at a time while none of them is a NUL or has its high bit set.
  std::size_t i = 0;
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  for (std::uint64_t w; i + 8 <= s.size(); i += 8) {
    std::memcpy(&w, s.data() + i, 8);
    if ((w & highs) || ((w - ones) & ~w & highs))
      break;
  }
  while (i < s.size() && s[i] != '\0' && static_cast<unsigned char>(s[i]) < 0x80)
    i++;
  while (i < s.size() && s[i] != '\0') {
    std::size_t n = mb_char_length(s, i, state);
    if (n > 1)
      return s.data() + i;
    i += n;
  }
  return nullptr;
}

int sh_mbsnlen(std::string_view s, int maxlen) {
  if (maxlen < 0)
    return 0;
  std::size_t limit = static_cast<std::size_t>(maxlen);
  std::mbstate_t state{};
  int count = 0;
  for (std::size_t i = 0; i < s.size() && s[i] != '\0' && i <= limit;
       i += mb_char_length(s, i, state))
    count++;
  return count;
}

const char *mbschr(std::string_view s, int c) {
  unsigned char target = static_cast<unsigned char>(c);
  // The text ends at a NUL, which is never found; without the byte anywhere there is no such
  // character.
  if (target == '\0')
    return nullptr;
  const char *hit = static_cast<const char *>(std::memchr(s.data(), target, s.size()));
  if (!hit)
    return nullptr;
  if (target < '0' || locale_mb_cur_max == 1)
    return std::memchr(s.data(), '\0', static_cast<std::size_t>(hit - s.data())) ? nullptr : hit;
  // Up to the first byte that is not ASCII every byte is a character of its own.
  std::size_t i = 0;
  for (; i < s.size() && s[i] != '\0' && static_cast<unsigned char>(s[i]) < 0x80; i++)
    if (static_cast<unsigned char>(s[i]) == target)
      return s.data() + i;
  std::mbstate_t state{};
  while (i < s.size() && s[i] != '\0') {
    std::size_t n = mb_char_length(s, i, state);
    if (n == 1 && static_cast<unsigned char>(s[i]) == target)
      return s.data() + i;
    i += n;
  }
  return nullptr;
}

int wcsnwidth(std::wstring_view pwcs, std::size_t n, int max) {
  int total = 0;
  std::size_t i = 0;
  for (; i < n && i < pwcs.size() && pwcs[i] != L'\0'; i++) {
    int width = wcwidth(pwcs[i]);
    if (width < 0)
      return -1;
    if (total + width == max)
      return static_cast<int>(i + 1);
    if (total + width > max)
      return static_cast<int>(i);
    total += width;
  }
  return static_cast<int>(i);
}
