// Case modification: every operation, with and without a pattern, in single-byte and UTF-8
// text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/sh/casemod.h"
#include "locale_guard.h"

namespace {

// Table-driven checks of sh_modcase, and of cval, which reads one character at a byte offset. Rows
// of text, optional pattern, flags and expected result reach the one parameterized body through
// modcase, which turns a null pattern into an absent one. The UTF-8 rows run in their own test,
// because they need a locale the system may lack. Each test sets its locale before the first call,
// since the locale decides what counts as a character and which characters have case.
struct casemod_case {
  const char *text;
  const char *pattern; // null: no pattern
  int flags;
  const char *result;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a failing row. The null
// test is needed because streaming a null char pointer is undefined.
void PrintTo(const casemod_case &c, std::ostream *os) {
  *os << "'" << c.text << "' pattern " << (c.pattern ? c.pattern : "(none)") << " flags "
      << c.flags;
}

// Null and "" must stay apart: null becomes nullopt and leaves every character open to change,
// while "" is a real pattern. Building a string_view from null would be undefined.
std::string modcase(const casemod_case &c) {
  return sh_modcase(c.text, c.pattern ? std::optional<std::string_view>(c.pattern) : std::nullopt,
                    c.flags);
}

class CaseModTest : public ::testing::TestWithParam<casemod_case> {};

TEST_P(CaseModTest, Changes) {
  scoped_locale c("C");
  EXPECT_EQ(modcase(GetParam()), GetParam().result);
}

// The rows that use this expect "Big red dog", just what the same operation gives without the
// per-word flag.
constexpr int PW = CASEMOD_PER_WORD;

INSTANTIATE_TEST_SUITE_P(
    Operations, CaseModTest,
    ::testing::Values(casemod_case{"hELLO wORLD", nullptr, CASEMOD_CAPITALIZE, "Hello world"},
                      casemod_case{"Hello wORLD", nullptr, CASEMOD_UNCAPITALIZE, "hELLO WORLD"},
                      casemod_case{"aBc", nullptr, CASEMOD_TOGGLE_ALL, "AbC"},
                      casemod_case{"aBc", nullptr, CASEMOD_TOGGLE_FIRST, "ABc"},
                      casemod_case{"x-yz", nullptr, CASEMOD_TOGGLE_FIRST, "X-yz"},
                      casemod_case{"-yz", nullptr, CASEMOD_TOGGLE_FIRST, "-yz"},
                      casemod_case{"abc", nullptr, CASEMOD_UPPER_FIRST, "Abc"},
                      casemod_case{"ABC", nullptr, CASEMOD_LOWER_FIRST, "aBC"},
                      casemod_case{"1abc", nullptr, CASEMOD_UPPER_FIRST, "1abc"},
                      casemod_case{"MiXeD 1", nullptr, CASEMOD_LOWER, "mixed 1"},
                      casemod_case{"MiXeD 1", nullptr, CASEMOD_UPPER, "MIXED 1"},
                      casemod_case{"MiXeD", nullptr, 0, "MiXeD"},
                      casemod_case{"MiXeD", nullptr, CASEMOD_LOWER | CASEMOD_UPPER, "MiXeD"},
                      // The blank itself takes the first position, so "red" stays small.
                      casemod_case{"big red dog", nullptr, CASEMOD_CAPITALIZE | PW, "Big red dog"},
                      casemod_case{"big red dog", nullptr, CASEMOD_UPPER_FIRST | PW, "Big red dog"},
                      casemod_case{"", nullptr, CASEMOD_UPPER, ""}));

// The pattern is tried on one character at a time. For "HELLO" with [HL] and capitalize, H is
// first and stays large, both L become small, and E and O do not match and are kept: "HEllO".
INSTANTIATE_TEST_SUITE_P(
    Patterns, CaseModTest,
    ::testing::Values(casemod_case{"banana", "[aeiou]", CASEMOD_UPPER, "bAnAnA"},
                      casemod_case{"hello", "[el]", CASEMOD_UPPER, "hELLo"},
                      casemod_case{"abc", "b", CASEMOD_UPPER_FIRST, "abc"},
                      casemod_case{"abc", "a", CASEMOD_UPPER_FIRST, "Abc"},
                      casemod_case{"hello", "?", CASEMOD_UPPER, "HELLO"},
                      casemod_case{"hello", "@(h|o)", CASEMOD_UPPER, "HellO"},
                      casemod_case{"hello", "!(l)", CASEMOD_TOGGLE_ALL, "HEllO"},
                      // An empty pattern matches no single character.
                      casemod_case{"hello", "", CASEMOD_UPPER, "hello"},
                      // A character that does not match still begins no word.
                      casemod_case{"hello", "l", CASEMOD_CAPITALIZE, "hello"},
                      casemod_case{"HELLO", "[HL]", CASEMOD_CAPITALIZE, "HEllO"}));

TEST(CaseModUtf8Test, MultibyteCharactersChangeWhole) {
  scoped_locale u("C.UTF-8");
  if (!u.ok())
    GTEST_SKIP() << "no UTF-8 locale";
  struct row {
    const char *text;
    const char *pattern;
    int flags;
    const char *result;
  };
  // The bytes c3 a9 are small e acute and c3 89 the capital. The dotless i row shrinks from three
  // bytes to two, so a result cannot be assumed to be as long as its text.
  const row rows[] = {
      {"\xc3\xa9t\xc3\xa9", nullptr, CASEMOD_UPPER_FIRST, "\xc3\x89t\xc3\xa9"},
      {"\xc3\xa9t\xc3\xa9", nullptr, CASEMOD_UPPER, "\xc3\x89T\xc3\x89"},
      {"\xc3\x89T\xc3\x89", nullptr, CASEMOD_CAPITALIZE, "\xc3\x89t\xc3\xa9"},
      {"\xc3\xa9T\xc3\x89", nullptr, CASEMOD_TOGGLE_ALL, "\xc3\x89t\xc3\xa9"},
      // Upper and lower case of different lengths: dotless i (2 bytes) and I (1 byte).
      {"\xc4\xb1x", nullptr, CASEMOD_UPPER, "IX"},
      // The pattern sees the whole character.
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9", CASEMOD_UPPER, "\xc3\x89t\xc3\x89"},
      {"\xc3\xa9t\xc3\xa9", "?", CASEMOD_UPPER, "\xc3\x89T\xc3\x89"},
      // A byte that is no character is kept as it is, whatever the operation.
      {"a\xff", nullptr, CASEMOD_UPPER, "A\xff"},
      {"a\xff", nullptr, CASEMOD_TOGGLE_ALL, "A\xff"},
      {"a\xc3", nullptr, CASEMOD_TOGGLE_ALL, "A\xc3"},
      {"\xe9t\xe9", nullptr, CASEMOD_UPPER, "\xe9T\xe9"},
  };
  for (const row &r : rows)
    EXPECT_EQ(sh_modcase(r.text,
                         r.pattern ? std::optional<std::string_view>(r.pattern) : std::nullopt,
                         r.flags),
              r.result)
        << r.text << " " << r.flags;
}

TEST(CaseModUtf8Test, CharacterValues) {
  {
    // The inner block ends the UTF-8 locale before the C locale is set below.
    scoped_locale u("C.UTF-8");
    if (!u.ok())
      GTEST_SKIP() << "no UTF-8 locale";
    // Offset 1 is where the two-byte character starts: c3 a9 decodes to (0x03 << 6) | 0x29 = 0xe9.
    EXPECT_EQ(cval("a\xc3\xa9", 1), 0xe9u);
    EXPECT_EQ(cval("a\xc3\xa9", 0), static_cast<wint_t>('a'));
    // An incomplete or invalid sequence yields its first byte as an unsigned value, not a
    // sign-extended negative one.
    EXPECT_EQ(cval("\xc3", 0), 0xc3u);
    EXPECT_EQ(cval("\xff\x41", 0), 0xffu);
  }
  scoped_locale c("C");
  EXPECT_EQ(cval("\xc3\xa9", 0), 0xc3u);
}

// In a locale of one-byte characters, bytes from 0x80 are the locale's to classify: in the C
// locale they have no case.
TEST(CaseModBytesTest, HighBytesInTheCLocale) {
  scoped_locale c("C");
  // The literal is split because a hex escape takes every hex digit that follows: "\xffa" would be
  // read as one escape, too large for a char.
  EXPECT_EQ(sh_modcase("\xe9\xff"
                       "a",
                       std::nullopt, CASEMOD_UPPER),
            "\xe9\xff"
            "A");
  EXPECT_EQ(sh_modcase("\xe9\xff"
                       "a",
                       std::nullopt, CASEMOD_TOGGLE_ALL),
            "\xe9\xff"
            "A");
}

} // namespace
