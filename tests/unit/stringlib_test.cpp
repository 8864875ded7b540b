// String utilities: association tables, literal and single-character replacement, stripping.
#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "stringlib.h"

namespace {

// Pins down the results of small text helpers on short literal inputs: table lookup, replacement,
// stripping, substrings and copying. The lookups walk a table of strings and numbers whose end is
// a row with a null string, so a table without that row would be read past its end. A last
// argument of 1 compares the rows as patterns, and the first row that fits wins. The replacement
// cases are data rows run by one parameterized test.
const alist_entry table[] = {
    {"*.c", 1}, {"x.c", 2}, {"foo", 3}, {"bar", 3}, {nullptr, 0},
};

TEST(AlistTest, LiteralAndPatternLookup) {
  EXPECT_EQ(find_string_in_alist("x.c", table, 0), 2);
  EXPECT_EQ(find_string_in_alist("x.c", table, 1), 1); // the pattern row comes first
  EXPECT_EQ(find_index_in_alist("foo", table, 0), 2);
  EXPECT_EQ(find_string_in_alist("y.h", table, 1), -1);
  EXPECT_EQ(find_index_in_alist("*.c", table, 0), 0);
  // foo and bar share the number 3, and the earlier row is returned.
  EXPECT_EQ(find_token_in_alist(3, table, 0), "foo");
  EXPECT_EQ(find_token_in_alist(9, table, 0), std::nullopt);
  const alist_entry ext[] = {{"@(a|b)z", 7}, {nullptr, 0}};
  EXPECT_EQ(find_string_in_alist("bz", ext, 1), 7);
}

// One replacement; global is 0 to replace the first match and 1 to replace them all.
struct strsub_case {
  const char *string, *pat, *rep;
  int global;
  const char *expected;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case as text instead of
// raw bytes.
void PrintTo(const strsub_case &c, std::ostream *os) {
  *os << '"' << c.string << "\" /" << c.pat << "/" << c.rep << "/" << c.global;
}

class StrsubCases : public ::testing::TestWithParam<strsub_case> {};

TEST_P(StrsubCases, Replaces) {
  const strsub_case &c = GetParam();
  EXPECT_EQ(strsub(c.string, c.pat, c.rep, c.global), c.expected);
}

// Edge cases: a replacement that would leave nothing gives back the text unchanged, and an empty
// pattern replaces single characters, so abc becomes -bc or, with global set, three dashes. The
// search goes on behind each match, which turns aaa into ba.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrsubCases,
    ::testing::Values(strsub_case{"a.b.c", ".", "-", 0, "a-b.c"},
                      strsub_case{"a.b.c", ".", "-", 1, "a-b-c"},
                      strsub_case{"abc", "abc", "", 0, "abc"},
                      strsub_case{"abcabc", "abc", "", 1, "abcabc"},
                      strsub_case{"aXbX", "X", "", 1, "ab"}, strsub_case{"abc", "", "-", 0, "-bc"},
                      strsub_case{"abc", "", "-", 1, "---"}, strsub_case{"aaa", "aa", "b", 1, "ba"},
                      strsub_case{"", "x", "y", 1, ""}, strsub_case{"xyz", "q", "r", 1, "xyz"}));

TEST(StrcreplaceTest, ReplacesUnescapedCharacter) {
  // The last argument asks for pattern characters in the inserted text to be quoted, so * arrives
  // as \*.
  EXPECT_EQ(strcreplace("x&y", '&', "*", 1), "x\\*y");
  EXPECT_EQ(strcreplace("x&y", '&', "*", 0), "x*y");
  // An escaped & is not replaced; it only loses its backslash. A backslash before another
  // character stays.
  EXPECT_EQ(strcreplace("a\\&b", '&', "zz", 1), "a&b");
  EXPECT_EQ(strcreplace("a&b&", '&', "", 0), "ab");
  EXPECT_EQ(strcreplace("a\\b&", '&', "q", 0), "a\\bq");
  EXPECT_EQ(strcreplace("&", '&', "a\\b", 1), "a\\\\b"); // a backslash in the text is quoted
  EXPECT_EQ(strcreplace("&", '&', "+(x)", 1), "\\+(x)");
}

TEST(StripTrailingTest, NewlinesOrBlanks) {
  std::string s = "ab \n\n";
  // The second argument is the index of the last character, so an empty string passes -1. The
  // third picks what goes: 1 strips newlines, 0 strips blanks and tabs, and each stops at the
  // other kind.
  strip_trailing(s, static_cast<int>(s.size()) - 1, 1);
  EXPECT_EQ(s, "ab ");
  s = "ab  \t";
  strip_trailing(s, static_cast<int>(s.size()) - 1, 0);
  EXPECT_EQ(s, "ab");
  s = "ab\n ";
  strip_trailing(s, static_cast<int>(s.size()) - 1, 0);
  EXPECT_EQ(s, "ab\n");
  s = " \t ";
  strip_trailing(s, static_cast<int>(s.size()) - 1, 0);
  EXPECT_EQ(s, "");
  s = "";
  strip_trailing(s, -1, 1);
  EXPECT_EQ(s, "");
}

TEST(SubstringTest, ByteRangesAndOverlappingCopy) {
  // The end index is not included, so 1 to 3 gives two bytes.
  EXPECT_EQ(substring("hello", 1, 3), "el");
  EXPECT_EQ(substring("hello", 5, 5), "");
  EXPECT_EQ(substring("hello", 0, 5), "hello");
  char buf[] = "abcdef";
  // Source and target overlap. A plain forward copy would read bytes it had just written and end
  // with ababab.
  xbcopy(buf, buf + 2, 4);
  EXPECT_STREQ(buf, "ababcd");
}

} // namespace
