// Unicode code points written in the current locale's encoding, with the UTF-8, UTF-16,
// escape-text and raw-byte forms that the escape translators and printf need.
#pragma once

#include <cstdint>

// Largest output of u32cconv: the longest converted character and its NUL.
inline constexpr int U32CCONV_BUFSIZE = 25;

// Writes `c` into `s` (U32CCONV_BUFSIZE bytes) NUL-terminated in the locale's encoding and
// returns the byte count; a character the locale cannot represent comes out as its escape
// text, and a locale without a converter gets raw UTF-8.
int u32cconv(std::uint32_t c, char *s);
// Forgets the locale set-up so that the next u32cconv chooses its converter again.
void u32reset();
// UTF-8 in the six-byte form (RFC 2279); 0 bytes above 0x7FFFFFFF. `s` holds 7 bytes.
int u32toutf8(std::uint32_t wc, char *s);
// "\uXXXX" below 0x10000, else "\uXXXXXXXX". `s` holds 11 bytes.
int u32tocesc(std::uint32_t wc, char *s);
// One unit, a surrogate pair, or none outside the Unicode range; a zero unit follows.
int u32toutf16(std::uint32_t c, std::uint16_t *s);
// The value as 1, 2 or 4 bytes, most significant first, NUL-terminated.
int u32tochar(std::uint32_t wc, char *s);
