// Escape translation and the $'...' form: the escape table under each flag set, \u and \U in
// UTF-8 and in a locale that cannot hold them, and round trips through the parser's reading.
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "lib/sh/shquote.h"
#include "lib/sh/strtrans.h"
#include "locale_guard.h"
#include "shell_reader.h"

namespace {

using namespace std::string_view_literals;

// Escape text is decoded by ansicstr and compared with exact bytes, and in the other direction
// values are quoted and decoded again by read_back, which must return the original. The table
// covers the flag sets, and separate tests cover results that depend on the locale, since that
// decides what a Unicode escape becomes and which characters may stay unescaped. The quoting tests
// end with quote_for_reading, which picks one of the quoting forms, tried on chosen values and
// then on random bytes. Locale guards must be in place before the functions they affect are
// called.
struct escape_case {
  std::string_view input;
  int flags;
  std::string_view expected;
};

// The copy to std::string lets PrintToString show control bytes as escapes instead of sending them
// raw to the terminal.
void PrintTo(const escape_case &c, std::ostream *os) {
  *os << testing::PrintToString(std::string(c.input)) << " flags " << c.flags;
}

class AnsicstrCases : public ::testing::TestWithParam<escape_case> {};

TEST_P(AnsicstrCases, Translates) {
  const escape_case &c = GetParam();
  std::optional<std::string> r = ansicstr(c.input, c.flags, nullptr);
  // The result is optional, so it has to be checked before it is dereferenced on the next line.
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, c.expected);
}

// The sv suffix keeps the length of the literal, so a row can hold a NUL. With ANSIC_ECHO an octal
// escape needs a leading 0 and up to three more digits, so "\0101" is A. With no flags it reads
// three digits, giving \010 and then "1". Values are cut to a byte: \777 is 511 and becomes ff,
// and \x{141} becomes 41. Control escapes keep the low five bits, so "?" (3f) gives 1f. Under
// ANSIC_QUOTE_CTL bytes 001 and 177 gain a 001 in front, so one "\cA" yields two bytes there,
// while 1c gains none.
INSTANTIATE_TEST_SUITE_P(
    Escapes, AnsicstrCases,
    ::testing::Values(
        escape_case{"\\a\\b\\f\\n\\r\\t\\v\\e\\E"sv, 0, "\a\b\f\n\r\t\v\033\033"sv},
        escape_case{"x\\\\y"sv, 0, "x\\y"sv}, escape_case{"\\'\\\"\\?"sv, 0, "'\"?"sv},
        escape_case{"\\'\\\"\\?"sv, ANSIC_ECHO, "\\'\\\"\\?"sv},
        escape_case{"\\0101"sv, ANSIC_ECHO, "A"sv}, escape_case{"\\101"sv, ANSIC_ECHO, "\\101"sv},
        escape_case{"\\101"sv, 0, "A"sv}, escape_case{"\\0101"sv, 0, "\b1"sv},
        escape_case{"\\777"sv, 0, "\xff"sv}, escape_case{"a\\0b"sv, 0, "a\0b"sv},
        escape_case{"\\x41"sv, 0, "A"sv}, escape_case{"\\x41"sv, ANSIC_QUOTE_CTL, "A"sv},
        escape_case{"\\x414"sv, 0, "A4"sv}, escape_case{"\\xZ"sv, 0, "\\xZ"sv},
        escape_case{"\\x{41}"sv, ANSIC_QUOTE_CTL, "A"sv},
        escape_case{"\\x{141}"sv, ANSIC_QUOTE_CTL, "A"sv},
        escape_case{"\\x{}z"sv, ANSIC_QUOTE_CTL, "\0z"sv},
        escape_case{"\\x{41"sv, ANSIC_QUOTE_CTL, "A"sv}, escape_case{"\\x{41}"sv, 0, "\\x{41}"sv},
        escape_case{"\\u"sv, 0, "\\u"sv}, escape_case{"\\uzz"sv, 0, "\\uzz"sv},
        escape_case{"\\U"sv, 0, "\\U"sv}, escape_case{"\\u41"sv, 0, "A"sv},
        escape_case{"\\u0041B"sv, 0, "AB"sv}, escape_case{"\\cA\\ca"sv, 0, "\001\001"sv},
        escape_case{"\\c?"sv, 0, "\x1f"sv}, escape_case{"\\cA"sv, ANSIC_QUOTE_CTL, "\001\001"sv},
        escape_case{"\\c\\\\x"sv, ANSIC_QUOTE_CTL, "\x1cx"sv},
        escape_case{"\\cA"sv, ANSIC_ECHO, "\\cA"sv}, escape_case{"\\c"sv, 0, "\\c"sv},
        escape_case{"\\x7f\\001"sv, ANSIC_QUOTE_CTL, "\001\177\001\001"sv},
        escape_case{"\\x7f"sv, 0, "\177"sv}, escape_case{"\\q"sv, 0, "\\q"sv},
        escape_case{"\\q"sv, ANSIC_DROP_BACKSLASH, "q"sv}, escape_case{"end\\"sv, 0, "end\\"sv}));

// With ANSIC_ECHO and a place to report it, "\c" ends the output: the "b" is dropped and sawc
// becomes 1. Empty input gives no value at all instead of an empty string, so callers must test
// the result before using it.
TEST(AnsicstrTest, StopFlagEndsTheText) {
  int sawc = 0;
  std::optional<std::string> r = ansicstr("a\\cb", ANSIC_ECHO, &sawc);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "a");
  EXPECT_EQ(sawc, 1);
  EXPECT_EQ(ansicstr("", 0, &sawc), std::nullopt);
}

TEST(AnsicstrTest, UnicodeEscapesInUtf8) {
  scoped_locale utf8("en_US.UTF-8");
  ASSERT_TRUE(utf8.ok());
  const escape_case cases[] = {
      {"\\u00e9"sv, 0, "\xc3\xa9"sv},
      {"\\u00E9x"sv, 0, "\xc3\xa9x"sv},
      {"\\u20ac"sv, 0, "\xe2\x82\xac"sv},
      {"\\u20ac5"sv, 0,
       "\xe2\x82\xac"
       "5"sv},
      {"\\U0001F600"sv, 0, "\xf0\x9f\x98\x80"sv},
      {"\\U1F600"sv, 0, "\xf0\x9f\x98\x80"sv},
      {"\\U000000e9"sv, ANSIC_QUOTE_CTL, "\xc3\xa9"sv},
      {"\\u0080"sv, ANSIC_QUOTE_CTL, "\xc2\x80"sv},
      {"\\u7f"sv, ANSIC_QUOTE_CTL, "\001\177"sv},
  };
  for (const auto &c : cases) {
    std::optional<std::string> r = ansicstr(c.input, c.flags, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.expected) << c.input;
  }
}

TEST(AnsicstrTest, UnicodeEscapesWithoutARepresentation) {
  scoped_locale c("C");
  EXPECT_EQ(ansicstr("\\u00e9", 0, nullptr), "\\u00E9");
  EXPECT_EQ(ansicstr("\\U0001F600", 0, nullptr), "\\u0001F600");
  EXPECT_EQ(ansicstr("\\u41", 0, nullptr), "A");
}

// The end index is exclusive. In "$'a\tb'" positions 2 to 5 hold the text between the quotes, and
// 6 is the closing quote. An empty range gives an empty string, and the doubled 001 shows that
// control bytes are prefixed here too.
TEST(AnsiexpandTest, TranslatesARange) {
  EXPECT_EQ(ansiexpand("$'a\\tb'", 2, 6), "a\tb");
  EXPECT_EQ(ansiexpand("xx", 1, 1), "");
  EXPECT_EQ(ansiexpand("\\cA", 0, 3), "\001\001"sv);
}

// Values picked to stress the quoting: quotes and a trailing backslash, control bytes, an embedded
// NUL that needs the sv length, valid multibyte text, stray bytes, a sequence cut short, and
// U+0085, which is valid but not printable.
const std::string_view quote_texts[] = {
    "tab\tand'quote"sv,
    "bs\\"sv,
    "all\033\a\b\t\n\v\f\r"sv,
    "ctl\001\002\177"sv,
    "nul\0inside"sv,
    "caf\xc3\xa9"sv,
    "\xe4\xb8\xad\xe6\x96\x87"sv,
    "bad\x80\xff"sv,
    "cut\xe2\x82"sv,
    "$dollar@at`tick"sv,
    "\xc2\x85 NEL is not printable"sv,
};

TEST(AnsicQuoteTest, ReadsBackInUtf8AndInC) {
  // In C the multibyte texts are handled as separate bytes, so the same values go through
  // different quoting and must still read back unchanged.
  for (const char *name : {"C.UTF-8", "C"}) {
    scoped_locale loc(name);
    ASSERT_TRUE(loc.ok());
    for (std::string_view t : quote_texts) {
      std::optional<std::string> q = ansic_quote(t, 0);
      ASSERT_TRUE(q);
      EXPECT_EQ(read_back(*q), std::string(t)) << name << ": " << *q;
    }
  }
}

// A valid printable character stays as it is. A stray byte, or the bytes of an unprintable
// character, are written in octal: 80 is 200, and U+0085 becomes \302\205. Three digits are always
// safe to follow with a digit, since an octal escape reads no more than three. Empty text has no
// quoted form here and gives no value.
TEST(AnsicQuoteTest, ExactForms) {
  scoped_locale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  EXPECT_EQ(ansic_quote("\t'", 0), "$'\\t\\''");
  EXPECT_EQ(ansic_quote("\x80", 0), "$'\\200'");
  EXPECT_EQ(ansic_quote("caf\xc3\xa9", 0), "$'caf\xc3\xa9'");
  EXPECT_EQ(ansic_quote("\xc2\x85", 0), "$'\\302\\205'");
  EXPECT_EQ(ansic_quote("a\\b\033", 0), "$'a\\\\b\\E'");
  EXPECT_EQ(ansic_quote("\001", 0), "$'\\001'");
  EXPECT_EQ(ansic_quote("", 0), std::nullopt);
}

// Shell specials such as "$" and the backquote do not ask for this form, as ordinary quoting
// covers them. Control bytes do, wherever they stand in the text.
TEST(AnsicShouldquoteTest, OnlyUnprintableCharactersNeedIt) {
  scoped_locale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  EXPECT_EQ(ansic_shouldquote("plain text with blanks"), 0);
  EXPECT_EQ(ansic_shouldquote("a\nb"), 1);
  EXPECT_EQ(ansic_shouldquote("a\001b"), 1);
  EXPECT_EQ(ansic_shouldquote("$x and `y` @z"), 0);
  EXPECT_EQ(ansic_shouldquote("caf\xc3\xa9"), 0);
  EXPECT_EQ(ansic_shouldquote("caf\xc3\xa9\x7f"), 1);
  EXPECT_EQ(ansic_shouldquote(""), 0);
  // Text that does not convert is left to the other quoting forms.
  EXPECT_EQ(ansic_wshouldquote("\n\xff"), 0);
  EXPECT_EQ(ansic_wshouldquote("\xc3\xa9\n"), 1);
}

} // namespace

namespace {

// The choice every printer of re-readable values makes.
std::string quote_for_reading(std::string_view value) {
  // The order matters: a value with control characters may also hold blanks or quotes, and must
  // take the $'...' form before the metacharacter test sees it. The dereference relies on
  // ansic_shouldquote returning 0 for empty text, since ansic_quote has no value to give for it.
  if (ansic_shouldquote(value))
    return *ansic_quote(value, 0);
  if (sh_contains_shell_metas(value))
    return sh_single_quote(value);
  return std::string(value);
}

TEST(QuotingPolicyTest, EveryChoiceReadsBack) {
  scoped_locale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  const std::string_view values[] = {"plain"sv,       "with space"sv, "it's"sv,
                                     "line\nbreak"sv, "\033[0m"sv,    "a\n\xff"sv,
                                     "caf\xc3\xa9"sv, "x=~"sv,        "#not a comment"sv,
                                     "\\"sv,          "'"sv,          "tab\t'q'\x01"sv};
  for (std::string_view v : values) {
    std::string q = quote_for_reading(v);
    EXPECT_EQ(read_back(q), std::string(v)) << q;
  }
  // One value per branch: a newline selects $'...', a blank selects single quotes, and a plain
  // word is returned unchanged.
  EXPECT_EQ(quote_for_reading("line\nbreak"), "$'line\\nbreak'");
  EXPECT_EQ(quote_for_reading("with space"), "'with space'");
  EXPECT_EQ(quote_for_reading("plain"), "plain");
}

} // namespace

namespace {

TEST(QuotingPolicyTest, RandomBytesReadBack) {
  // A fixed seed, so a failing value turns up again on the next run.
  std::mt19937 gen(20261221);
  // The distribution works on int because the standard does not allow a char type there. Lengths
  // start at 1 because ansic_quote gives no value for empty text and its result is dereferenced
  // below.
  std::uniform_int_distribution<int> byte(0, 255), length(1, 24);
  for (const char *name : {"C.UTF-8", "C"}) {
    scoped_locale loc(name);
    ASSERT_TRUE(loc.ok());
    for (int round = 0; round < 2000; round++) {
      std::string v;
      // The length is drawn once, in the initializer, and then counted down. NUL bytes can occur,
      // and std::string carries them.
      for (int n = length(gen); n > 0; n--)
        v += static_cast<char>(byte(gen));
      std::string a = *ansic_quote(v, 0);
      // An assertion, so the first mismatch ends the test instead of flooding the log. The failing
      // text is printed in escaped form.
      ASSERT_EQ(read_back(a), v) << name << ": " << testing::PrintToString(a);
      std::string s = sh_single_quote(v);
      ASSERT_EQ(read_back(s), v) << testing::PrintToString(s);
      std::string p = quote_for_reading(v);
      ASSERT_EQ(read_back(p), v) << testing::PrintToString(p);
    }
  }
}

} // namespace
