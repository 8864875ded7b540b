// Unicode output: the encodings of code points and the choice of converter by locale.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "lib/sh/unicode.h"
#include "locale_guard.h"

namespace {

using namespace std::string_view_literals;

// The returned count has to leave out the terminator, since buf[n] is checked for the NUL and n is
// the string's length. Eight bytes hold the longest form, six bytes, and its NUL.
std::string utf8(std::uint32_t c) {
  char buf[8];
  int n = u32toutf8(c, buf);
  EXPECT_EQ(buf[n], '\0');
  return std::string(buf, static_cast<std::size_t>(n));
}

// Values sit on both sides of each change in length: 0x7ff fills the 11 bits of a two-byte form,
// so 0x800 takes three. Six bytes carry 31 bits, so 0x80000000 gives length 0.
TEST(UnicodeTest, Utf8InTheSixByteForm) {
  EXPECT_EQ(utf8(0x41), "A");
  EXPECT_EQ(utf8(0x7f), "\x7f");
  EXPECT_EQ(utf8(0x80), "\xc2\x80");
  EXPECT_EQ(utf8(0x7ff), "\xdf\xbf");
  EXPECT_EQ(utf8(0x800), "\xe0\xa0\x80");
  EXPECT_EQ(utf8(0xd800), "\xed\xa0\x80"); // surrogates are encoded like any other value
  EXPECT_EQ(utf8(0xffff), "\xef\xbf\xbf");
  EXPECT_EQ(utf8(0x10000), "\xf0\x90\x80\x80");
  EXPECT_EQ(utf8(0x1fffff), "\xf7\xbf\xbf\xbf");
  EXPECT_EQ(utf8(0x200000), "\xf8\x88\x80\x80\x80");
  EXPECT_EQ(utf8(0x3ffffff), "\xfb\xbf\xbf\xbf\xbf");
  EXPECT_EQ(utf8(0x4000000), "\xfc\x84\x80\x80\x80\x80");
  EXPECT_EQ(utf8(0x7fffffff), "\xfd\xbf\xbf\xbf\xbf\xbf");
  EXPECT_EQ(utf8(0x80000000), "");
}

TEST(UnicodeTest, Utf16EscapeTextAndRawBytes) {
  std::uint16_t u[3];
  EXPECT_EQ(u32toutf16(0x41, u), 1);
  EXPECT_EQ(u[0], 0x41);
  EXPECT_EQ(u[1], 0);
  // 0x1f600 less 0x10000 is 0xf600: its upper ten bits, 0x3d, go into 0xd83d and its lower ten,
  // 0x200, into 0xde00.
  EXPECT_EQ(u32toutf16(0x1f600, u), 2);
  EXPECT_EQ(u[0], 0xd83d);
  EXPECT_EQ(u[1], 0xde00);
  EXPECT_EQ(u[2], 0);
  EXPECT_EQ(u32toutf16(0xdc00, u), 0);
  EXPECT_EQ(u32toutf16(0x110000, u), 0);
  EXPECT_EQ(u32toutf16(0xe000, u), 1);

  char buf[12];
  // Values below 0x10000 take four digits, larger ones eight, so ten characters and a NUL are the
  // most written here.
  EXPECT_EQ(u32tocesc(0xe9, buf), 6);
  EXPECT_STREQ(buf, "\\u00E9");
  EXPECT_EQ(u32tocesc(0x1f600, buf), 10);
  EXPECT_STREQ(buf, "\\u0001F600");

  EXPECT_EQ(u32tochar(0x41, buf), 1);
  // The view is one byte longer than the result, so the terminator is compared too.
  EXPECT_EQ(std::string_view(buf, 2), "A\0"sv);
  EXPECT_EQ(u32tochar(0x1234, buf), 2);
  EXPECT_EQ(std::string_view(buf, 3), "\x12\x34\0"sv);
  EXPECT_EQ(u32tochar(0x12345678, buf), 4);
  EXPECT_EQ(std::string_view(buf, 5), "\x12\x34\x56\x78\0"sv);
}

std::string cconv(std::uint32_t c) {
  char buf[U32CCONV_BUFSIZE];
  int n = u32cconv(c, buf);
  EXPECT_EQ(buf[n], '\0');
  return std::string(buf, static_cast<std::size_t>(n));
}

TEST(UnicodeTest, ConverterFollowsTheLocale) {
  {
    scoped_locale u("en_US.UTF-8");
    ASSERT_TRUE(u.ok());
    EXPECT_EQ(cconv(0xe9), "\xc3\xa9");
    EXPECT_EQ(cconv(0x1f600), "\xf0\x9f\x98\x80");
  }
  {
    scoped_locale c("C");
    EXPECT_EQ(cconv(0x41), "A");
    // The C locale has no character for 0xe9, so the escape text comes out.
    EXPECT_EQ(cconv(0xe9), "\\u00E9");
    EXPECT_EQ(cconv(0x10ffff), "\\u0010FFFF");
  }
  // Changing back without a reset in between must not keep the old choice.
  scoped_locale u("C.UTF-8");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(cconv(0x20ac), "\xe2\x82\xac");
}

} // namespace
