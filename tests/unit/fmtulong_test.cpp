// Numbers to text: every base from 2 to 64, the prefix flags, signs and refused bases.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>

#include "lib/sh/fmtulong.h"
#include "lib/sh/itos.h"

namespace {

// The 68 bytes hold the longest text: 64 binary digits, the two characters of "2#", a sign and the
// NUL. The result becomes a std::string before buf goes out of scope, so callers never hold a
// pointer into it.
std::string fmt(std::uint64_t v, int base, int flags) {
  char buf[68];
  return fmtulong(v, base, buf, sizeof buf, flags);
}

// Reads digits of the documented alphabet back, to check every base independently.
std::uint64_t parse_digits(const std::string &s, int base) {
  static const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ@_";
  std::uint64_t v = 0;
  for (char c : s) {
    std::size_t d = alphabet.find(c);
    // In the alphabet a capital A stands at place 36, out of range for base 16, so up to that base
    // A to F are read as 10 to 15: "FF" gives 15 * 16 + 15 = 255. A character outside the alphabet
    // yields npos and fails the range check below.
    if (base <= 16 && c >= 'A' && c <= 'F')
      d = static_cast<std::size_t>(c - 'A' + 10);
    EXPECT_LT(d, static_cast<std::size_t>(base)) << "digit " << c << " in base " << base;
    v = v * static_cast<std::uint64_t>(base) + d;
  }
  return v;
}

TEST(FmtulongTest, EveryBaseRoundTrips) {
  // 63 and 64 are the largest one-digit and the smallest two-digit values in base 64; the last two
  // have the top bit set.
  const std::uint64_t values[] = {0,
                                  1,
                                  63,
                                  64,
                                  12345678901234ULL,
                                  std::numeric_limits<std::uint64_t>::max(),
                                  std::uint64_t{1} << 63};
  for (int base = 2; base <= 64; base++) {
    for (std::uint64_t v : values) {
      // Without FMT_UNSIGNED the values with the top bit set would come out as negative numbers.
      std::string s = fmt(v, base, FMT_UNSIGNED);
      ASSERT_FALSE(s.empty());
      EXPECT_EQ(parse_digits(s, base), v) << "base " << base << " text " << s;
      if (v != 0) {
        EXPECT_NE(s[0], '0') << "leading zero in base " << base;
      }
      std::string prefixed = fmt(v, base, FMT_UNSIGNED | FMT_BASE_PREFIX);
      // Base 10 is the one base that gets no prefix.
      std::string expected = base == 10 ? s : std::to_string(base) + "#" + s;
      EXPECT_EQ(prefixed, expected);
    }
  }
}

TEST(FmtulongTest, MaximumValueFillsSixtyFourBinaryDigits) {
  std::string s = fmt(std::numeric_limits<std::uint64_t>::max(), 2, FMT_UNSIGNED | FMT_BASE_PREFIX);
  EXPECT_EQ(s, "2#" + std::string(64, '1'));
  // The documented bound: digits, prefix, sign and NUL in 68 bytes.
  std::string neg = fmt(std::uint64_t{1} << 63, 2, FMT_BASE_PREFIX);
  // Read as signed, this is the most negative value, whose magnitude is again 2 to the power 63.
  // Sign, prefix, 64 digits and NUL take 1 + 2 + 64 + 1 = 68 bytes, the whole buffer.
  EXPECT_EQ(neg, "-2#1" + std::string(63, '0'));
}

struct fmt_case {
  std::int64_t value;
  int base;
  int flags;
  const char *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// fmt_case; without it a failure would show the raw bytes of the struct.
void PrintTo(const fmt_case &c, std::ostream *os) {
  *os << c.value << " base " << c.base << " flags " << c.flags;
}

class FmtulongCases : public ::testing::TestWithParam<fmt_case> {};

TEST_P(FmtulongCases, Formats) {
  const fmt_case &c = GetParam();
  // The cast keeps the bits, and the flags decide how they are read: -1 prints as "-1" in base 10,
  // but as sixteen f digits in base 16 with FMT_UNSIGNED.
  EXPECT_EQ(fmt(static_cast<std::uint64_t>(c.value), c.base, c.flags), c.expected);
}

// Base 0 means 10. The C prefix wins when both prefixes are asked for, adds nothing to a zero in
// base 8 and has no effect in base 2. A sign goes in front of the prefix.
INSTANTIATE_TEST_SUITE_P(
    Flags, FmtulongCases,
    ::testing::Values(
        fmt_case{255, 0, 0, "255"}, fmt_case{255, 10, 0, "255"}, fmt_case{0, 8, FMT_C_PREFIX, "0"},
        fmt_case{8, 8, FMT_C_PREFIX, "010"}, fmt_case{255, 16, FMT_C_PREFIX, "0xff"},
        fmt_case{255, 16, FMT_UPPER_HEX | FMT_C_PREFIX, "0XFF"},
        fmt_case{255, 16, FMT_UPPER_HEX, "FF"}, fmt_case{255, 16, FMT_BASE_PREFIX, "16#ff"},
        fmt_case{255, 16, FMT_BASE_PREFIX | FMT_C_PREFIX, "0xff"},
        fmt_case{8, 8, FMT_BASE_PREFIX, "8#10"}, fmt_case{5, 2, FMT_C_PREFIX, "101"},
        fmt_case{-255, 16, FMT_C_PREFIX, "-0xff"}, fmt_case{-255, 16, FMT_BASE_PREFIX, "-16#ff"},
        fmt_case{-1, 10, 0, "-1"}, fmt_case{63, 64, 0, "_"}, fmt_case{62, 64, 0, "@"},
        fmt_case{36, 64, 0, "A"}, fmt_case{35, 64, 0, "z"}, fmt_case{35, 36, 0, "z"},
        fmt_case{64, 64, FMT_BASE_PREFIX, "64#10"},
        fmt_case{std::numeric_limits<std::int64_t>::min(), 10, 0, "-9223372036854775808"},
        fmt_case{std::numeric_limits<std::int64_t>::min(), 10, FMT_UNSIGNED, "9223372036854775808"},
        fmt_case{-1, 16, FMT_UNSIGNED, "ffffffffffffffff"}));

TEST(FmtulongTest, RefusesBasesOutsideTwoToSixtyFour) {
  for (int base : {1, 65, -2}) {
    char buf[68];
    // Cleared in each round so that EINVAL cannot be left over from the round before.
    errno = 0;
    char *p = fmtulong(10, base, buf, sizeof buf, 0);
    EXPECT_EQ(p, buf);
    EXPECT_STREQ(p, "invalid base");
    EXPECT_EQ(errno, EINVAL);
  }
  // The message is cut to fit a small buffer.
  char small[5];
  // Five bytes leave room for four characters and the NUL.
  EXPECT_STREQ(fmtulong(10, 99, small, sizeof small, 0), "inva");
}

TEST(FmtulongTest, NeverWritesInFrontOfTheBuffer) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  errno = 0;
  // The nine digits cannot fit in 4 bytes, so the result is empty rather than cut short. The two
  // bytes in front of the given start act as guards.
  char *p = fmtulong(123456789, 10, buf + 2, 4, 0);
  EXPECT_STREQ(p, "");
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(buf[1], 'x');
  // With size 0 not even a NUL may be stored, yet the caller still gets a valid empty string.
  EXPECT_STREQ(fmtulong(1, 10, buf, 0, 0), "");
  EXPECT_EQ(errno, ERANGE);
  // When both the base and the size are unusable, errno reports the base.
  EXPECT_STREQ(fmtulong(1, 1, buf, 0, 0), "");
  EXPECT_EQ(errno, EINVAL);
  // A text that just fits is written whole.
  EXPECT_STREQ(fmtulong(-999, 10, buf, 5, 0), "-999");
}

TEST(ItosTest, DecimalForms) {
  EXPECT_EQ(itos(-1), "-1");
  EXPECT_EQ(uitos(static_cast<std::uint64_t>(-1)), "18446744073709551615");
  EXPECT_EQ(itos(0), "0");
  EXPECT_EQ(mitos(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  // 22 bytes are enough for 20 digits, a sign and the NUL.
  char buf[22];
  EXPECT_STREQ(inttostr(std::numeric_limits<std::int64_t>::max(), buf, sizeof buf),
               "9223372036854775807");
  EXPECT_STREQ(uinttostr(std::numeric_limits<std::uint64_t>::max(), buf, sizeof buf),
               "18446744073709551615");
}

} // namespace
