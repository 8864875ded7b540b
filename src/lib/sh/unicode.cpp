// Unicode code points written in the current locale's encoding.
#include "lib/sh/unicode.h"

#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace {

// Shared by every call until the locale's character type changes.
bool u32init = false;
bool utf8locale = false;
iconv_t localconv = reinterpret_cast<iconv_t>(-1);

bool converter_open() { return localconv != reinterpret_cast<iconv_t>(-1); }

// Leaves the converter closed for a UTF-8 locale. Otherwise it tries the locale's charset and then
// ASCII; if both fail, u32cconv returns plain UTF-8.
void u32setup() {
  const char *charset = nl_langinfo(CODESET);
  utf8locale = charset != nullptr && std::strcmp(charset, "UTF-8") == 0;
  if (!utf8locale) {
    localconv = iconv_open(charset ? charset : "ASCII", "UTF-8");
    if (!converter_open())
      localconv = iconv_open("ASCII", "UTF-8");
  }
  u32init = true;
}

} // namespace

// Writes the value's bytes, high byte first, in 1, 2 or 4 bytes: 0x20AC gives 20 AC. Bytes may be
// zero, as in 00 01 00 00 for 0x10000, so callers need the returned length. s must hold 5 bytes.
int u32tochar(std::uint32_t wc, char *s) {
  int l;
  if (wc <= 0xFF) {
    s[0] = static_cast<char>(wc);
    l = 1;
  } else if (wc <= 0xFFFF) {
    s[0] = static_cast<char>(wc >> 8);
    s[1] = static_cast<char>(wc & 0xFF);
    l = 2;
  } else {
    s[0] = static_cast<char>(wc >> 24);
    s[1] = static_cast<char>((wc >> 16) & 0xFF);
    s[2] = static_cast<char>((wc >> 8) & 0xFF);
    s[3] = static_cast<char>(wc & 0xFF);
    l = 4;
  }
  s[l] = '\0';
  return l;
}

// The sizes fit exactly: backslash, u, 4 or 8 digits and the NUL make 7 or 11 bytes.
int u32tocesc(std::uint32_t wc, char *s) {
  int l;
  if (wc < 0x10000)
    l = std::snprintf(s, 7, "\\u%04X", static_cast<unsigned>(wc));
  else
    l = std::snprintf(s, 11, "\\u%08X", static_cast<unsigned>(wc));
  return l;
}

// The lead byte carries the length mark and the top bits, and each following byte holds 6 more:
// 0x20AC becomes E2 82 AC. Surrogates are encoded like other values, and the 5- and 6-byte forms
// reach past Unicode's range. From 0x80000000 on the result is empty with length 0. s must hold 7
// bytes.
int u32toutf8(std::uint32_t wc, char *s) {
  int l;
  auto cont = [](std::uint32_t v, int shift) {
    return static_cast<char>(((v >> shift) & 0x3F) | 0x80);
  };
  if (wc < 0x0080) {
    s[0] = static_cast<char>(wc);
    l = 1;
  } else if (wc < 0x0800) {
    s[0] = static_cast<char>((wc >> 6) | 0xC0);
    s[1] = cont(wc, 0);
    l = 2;
  } else if (wc < 0x10000) {
    s[0] = static_cast<char>((wc >> 12) | 0xE0);
    s[1] = cont(wc, 6);
    s[2] = cont(wc, 0);
    l = 3;
  } else if (wc < 0x200000) {
    s[0] = static_cast<char>((wc >> 18) | 0xF0);
    s[1] = cont(wc, 12);
    s[2] = cont(wc, 6);
    s[3] = cont(wc, 0);
    l = 4;
  } else if (wc < 0x04000000) {
    s[0] = static_cast<char>((wc >> 24) | 0xF8);
    s[1] = cont(wc, 18);
    s[2] = cont(wc, 12);
    s[3] = cont(wc, 6);
    s[4] = cont(wc, 0);
    l = 5;
  } else if (wc < 0x80000000) {
    s[0] = static_cast<char>((wc >> 30) | 0xFC);
    s[1] = cont(wc, 24);
    s[2] = cont(wc, 18);
    s[3] = cont(wc, 12);
    s[4] = cont(wc, 6);
    s[5] = cont(wc, 0);
    l = 6;
  } else {
    l = 0;
  }
  s[l] = '\0';
  return l;
}

int u32toutf16(std::uint32_t c, std::uint16_t *s) {
  int l = 0;
  if (c < 0xD800 || (c >= 0xE000 && c <= 0xFFFF)) {
    s[0] = static_cast<std::uint16_t>(c);
    l = 1;
  } else if (c >= 0x10000 && c <= 0x10FFFF) {
    // The 20 bits left after the subtraction split into two halves of 10: 0x1F600 leaves 0xF600,
    // giving D83D and DE00.
    c -= 0x10000;
    s[0] = static_cast<std::uint16_t>((c >> 10) + 0xD800);
    s[1] = static_cast<std::uint16_t>((c & 0x3FF) + 0xDC00);
    l = 2;
  }
  // Surrogate values and those above 0x10FFFF match neither branch, so only the terminator is
  // written and 0 returned.
  s[l] = 0;
  return l;
}

int u32cconv(std::uint32_t c, char *s) {
  if (!u32init)
    u32setup();

  int n = u32toutf8(c, s);
  if (utf8locale || !converter_open())
    return n;

  // Reset the shift state, then convert; anything the target cannot hold is escaped.
  iconv(localconv, nullptr, nullptr, nullptr, nullptr);
  char obuf[U32CCONV_BUFSIZE];
  char *iptr = s;
  std::size_t sn = static_cast<std::size_t>(n);
  char *optr = obuf;
  // One byte is held back for the NUL written after the conversion.
  std::size_t obytesleft = sizeof obuf - 1;
  // The second call, with no input, writes any sequence a stateful encoding needs to return to its
  // initial state. On failure the escape is built from c, replacing the UTF-8 in s.
  if (iconv(localconv, &iptr, &sn, &optr, &obytesleft) == static_cast<std::size_t>(-1) ||
      iconv(localconv, nullptr, nullptr, &optr, &obytesleft) == static_cast<std::size_t>(-1))
    return u32tocesc(c, s);
  *optr = '\0';
  std::size_t len = static_cast<std::size_t>(optr - obuf);
  std::memcpy(s, obuf, len + 1);
  return static_cast<int>(len);
}

void u32reset() {
  // The handle must go back to its closed value, since u32setup does not assign it for a UTF-8
  // locale. The next u32cconv then sets up again from the new locale.
  if (u32init && converter_open()) {
    iconv_close(localconv);
    localconv = reinterpret_cast<iconv_t>(-1);
  }
  u32init = false;
  utf8locale = false;
}
