// Multibyte helpers: the basic character set, stepping over invalid sequences, counting,
// one-byte search and display widths.
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "lib/sh/mbutil.h"
#include "locale_guard.h"

namespace {

using namespace std::string_view_literals;

// is_basic must answer exactly 0 or 1, because the loop adds its results up to count the members.
TEST(MbutilTest, BasicCharacterSet) {
  int count = 0;
  for (int c = 0; c < 256; c++)
    count += is_basic(static_cast<char>(c));
  // Printable ASCII has 95 characters from space to ~; dropping $, @ and ` and adding tab,
  // vertical tab and form feed gives 95 again.
  EXPECT_EQ(count, 95);
  for (char c : {'$', '@', '`', '\n', '\r', '\0', '\177'})
    EXPECT_EQ(is_basic(c), 0) << static_cast<int>(c);
  // Where plain char is signed these bytes arrive as negative values, and the answer must still be
  // 0.
  for (int c = 0x80; c < 256; c++)
    EXPECT_EQ(is_basic(static_cast<char>(c)), 0) << c;
  for (char c : {'A', '0', ' ', '~', '\t', '\v', '\f', '#', '_'})
    EXPECT_EQ(is_basic(c), 1) << static_cast<int>(c);
}

TEST(MbutilTest, StepsOverInvalidAndIncompleteSequences) {
  scoped_locale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  // A lone lead byte, a stray continuation byte, a truncated three-byte character at the end.
  std::string_view s = "\xc3"
                       "a\xa9\xc3\xa9"
                       "b\xe2\x82"sv;
  std::mbstate_t state{};
  std::size_t lengths[8];
  int n = 0;
  // The body stores the length at lengths[n], then the increment adds it to i and moves n on. A
  // length of 0 would keep i in place, so even an invalid byte has to count as 1.
  for (std::size_t i = 0; i < s.size(); i += lengths[n++])
    lengths[n] = mb_char_length(s, i, state);
  ASSERT_EQ(n, 7);
  // The 8 bytes split as c3, a, a9, c3 a9, b, e2, 82: only the fourth character takes two bytes.
  const std::size_t expected[] = {1, 1, 1, 2, 1, 1, 1};
  for (int k = 0; k < n; k++)
    EXPECT_EQ(lengths[k], expected[k]) << "character " << k;
  // One state is shared by all the calls, so the truncated character at the end must not leave it
  // halfway through a sequence.
  EXPECT_TRUE(std::mbsinit(&state));
  EXPECT_EQ(mbstrlen(s), 7u);
}

TEST(MbutilTest, CountsCharactersInUtf8) {
  scoped_locale utf8("en_US.UTF-8");
  ASSERT_TRUE(utf8.ok());
  EXPECT_EQ(mbstrlen("\xc3\xa9\xc3\xa8\xc3\xa0"), 3u);
  EXPECT_EQ(mbstrlen("\xc3"
                     "a"),
            2u);
  EXPECT_EQ(mbstrlen(""), 0u);
  // The view is five bytes long, but counting ends at the embedded null byte.
  EXPECT_EQ(mbstrlen("ab\0cd"sv), 2u);

  std::string_view text = "ab\xc3\xa9z";
  EXPECT_EQ(mbsmbchar(text), text.data() + 2);
  EXPECT_EQ(mbsmbchar("plain"), nullptr);
  EXPECT_EQ(mbsmbchar("\xff\xfe"), nullptr); // invalid bytes are single characters

  // Characters beginning at offsets 0..limit: a(0) é(1) b(3) c(4).
  std::string_view t = "a\xc3\xa9"
                       "bc";
  EXPECT_EQ(sh_mbsnlen(t, 0), 1);
  EXPECT_EQ(sh_mbsnlen(t, 1), 2);
  // Offset 2 is the second byte of é, where no character begins, so the count stays at 2.
  EXPECT_EQ(sh_mbsnlen(t, 2), 2);
  EXPECT_EQ(sh_mbsnlen(t, 3), 3);
  EXPECT_EQ(sh_mbsnlen(t, 100), 4);
}

TEST(MbutilTest, SingleByteLocaleCountsBytes) {
  scoped_locale c("C");
  EXPECT_EQ(mbstrlen("\xc3\xa9\xc3\xa8"), 4u);
  EXPECT_EQ(mbsmbchar("\xc3\xa9"), nullptr);
  EXPECT_EQ(sh_mbsnlen("\xc3\xa9"
                       "ab",
                       2),
            3);
  std::string_view s = "x\xc3\xa9";
  EXPECT_EQ(mbschr(s, 0xa9), s.data() + 2);
}

TEST(MbutilTest, MbschrFindsOnlyWholeOneByteCharacters) {
  scoped_locale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  std::string_view s = "\xc3\xa9x\xa9";
  EXPECT_EQ(mbschr(s, 0xa9), s.data() + 3); // the stray byte, not the one inside é
  EXPECT_EQ(mbschr("\xc3\xa9", 0xa9), nullptr);
  EXPECT_EQ(mbschr("\xc3\xa9", static_cast<char>(0xa9)),
            nullptr); // a plain char, as callers hold it
  std::string_view t = "a/b/c";
  EXPECT_EQ(mbschr(t, '/'), t.data() + 1); // below '0': the plain byte search
  EXPECT_EQ(mbschr(t, 'c'), t.data() + 4);
  EXPECT_EQ(mbschr(t, 'z'), nullptr);
}

TEST(MbutilTest, Widths) {
  scoped_locale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  const wchar_t wide2[] = L"\u4e2d\u6587";
  // Each character is two columns wide, so three columns hold one of them and four hold both. The
  // result counts characters, not columns.
  EXPECT_EQ(wcsnwidth(wide2, 10, 3), 1);
  EXPECT_EQ(wcsnwidth(wide2, 10, 4), 2);
  EXPECT_EQ(wcsnwidth(L"abc", 10, 1000), 3);
  EXPECT_EQ(wcsnwidth(L"abc", 2, 1000), 2);
  // One control character makes the whole result -1, while mb_width_aux below gives 0 for it.
  EXPECT_EQ(wcsnwidth(L"a\x01z", 10, 1000), -1);
  EXPECT_EQ(mb_width_aux(L'\x01'), 0);
  EXPECT_EQ(mb_width_aux(L'a'), 1);
  EXPECT_EQ(mb_width_aux(L'\u4e2d'), 2);
}

TEST(MbutilTest, CopyKeepsOwnBytesPrivate) {
  multibyte_char src;
  src.own_bytes[0] = '\xc3';
  src.own_bytes[1] = '\xa9';
  src.text = src.own_bytes;
  src.length = 2;
  src.has_wide = 1;
  src.wide = L'\u00e9';
  multibyte_char dst;
  mb_copy(&dst, &src);
  // The text pointer must be redirected to the copy's own buffer; copied as it was, it would still
  // point into src.
  EXPECT_EQ(dst.text, dst.own_bytes);
  EXPECT_EQ(std::string_view(dst.text, dst.length), "\xc3\xa9");
  EXPECT_EQ(dst.wide, L'\u00e9');

  const char shared[] = "xyz";
  src.text = shared;
  src.length = 1;
  src.has_wide = 0;
  mb_copy(&dst, &src);
  // Text outside own_bytes is not duplicated: the copy points at the same characters, so they must
  // outlive it.
  EXPECT_EQ(dst.text, shared);
  EXPECT_EQ(dst.has_wide, 0);
}

} // namespace
