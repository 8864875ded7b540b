// Pattern matcher: wildcards, brackets with classes, equivalence classes and collating
// symbols, the extended operators, the flags, malformed patterns and wide matching.
#include <gtest/gtest.h>

#include <string>

#include "lib/glob/strmatch.h"
#include "lib/glob/xmbsrtowcs.h"
#include "locale_guard.h"

namespace {

// The tables pair a pattern, a subject and a flag word with the expected 0 or 1, and a single
// parameterized body runs the rows through strmatch. The separate tests cover what a row cannot
// hold: null arguments, very long or deeply nested input, a global switch, and results that depend
// on the locale. Later tests go below strmatch, to the scan for a group's end, the wide matcher,
// the shortcut for plain patterns and the multibyte conversions. Locale-dependent tests hold a
// scoped_locale while they run, so it has to be built before the first call that reads the locale.
struct match_case {
  const char *pattern;
  const char *subject;
  int flags;
  int expected; // 0 match, 1 no match
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// match_case. Without it a failing row would be reported as raw bytes.
void PrintTo(const match_case &c, std::ostream *os) {
  *os << "'" << c.pattern << "' vs '" << c.subject << "' flags " << c.flags;
}

// The fixture adds no state. Each INSTANTIATE_TEST_SUITE_P below feeds its own rows to the same
// body, and the prefix names the group in the test output, so prefixes must stay distinct.
class StrmatchTest : public ::testing::TestWithParam<match_case> {};

TEST_P(StrmatchTest, Matches) {
  const match_case &c = GetParam();
  EXPECT_EQ(strmatch(c.pattern, c.subject, c.flags), c.expected);
}

// One-letter flag names keep a table row on one line, and rows combine them with "|".
constexpr int P = PAT_PATHNAME;
constexpr int D = PAT_PERIOD;
constexpr int X = PAT_EXTENDED;
constexpr int F = PAT_CASEFOLD;

// A trailing backslash has nothing to escape, so "a\" fails even against itself until PAT_NOESCAPE
// makes it an ordinary character. Under that flag "[\]]" is a set holding a backslash followed by
// a literal "]", which is why it takes the two characters "\]". PAT_LEADING_DIR accepts "a" for
// "a/b" because the unmatched rest begins with a slash. In "xxzzy" no z follows the y, so "*x*y*z"
// fails however the stars are split.
INSTANTIATE_TEST_SUITE_P(
    Wildcards, StrmatchTest,
    ::testing::Values(
        match_case{"", "", 0, 0}, match_case{"", "a", 0, 1}, match_case{"*", "", 0, 0},
        match_case{"*", "anything", 0, 0}, match_case{"a*b", "ab", 0, 0},
        match_case{"a*b", "axxb", 0, 0}, match_case{"a*b", "axxbc", 0, 1},
        match_case{"a*b*c", "abxbyc", 0, 0}, match_case{"*?", "", 0, 1},
        match_case{"*??", "ab", 0, 0}, match_case{"*??", "a", 0, 1}, match_case{"??", "ab", 0, 0},
        match_case{"?", "", 0, 1}, match_case{"a\\*", "a*", 0, 0}, match_case{"a\\*", "ab", 0, 1},
        match_case{"a\\", "a\\", 0, 1}, match_case{"a\\*", "a\\xyz", PAT_NOESCAPE, 0},
        match_case{"a\\", "a\\", PAT_NOESCAPE, 0}, match_case{"[\\]]", "\\]", PAT_NOESCAPE, 0},
        match_case{"a", "a/b", PAT_LEADING_DIR, 0}, match_case{"a", "ab", 0, 1},
        match_case{"*x*y*z", "xxyyzz", 0, 0}, match_case{"*x*y*z", "xxyyz", 0, 0},
        match_case{"*x*y*z", "xxzzy", 0, 1}));

INSTANTIATE_TEST_SUITE_P(
    PathsAndPeriods, StrmatchTest,
    ::testing::Values(match_case{"a?c", "a/c", P, 1}, match_case{"a[/]c", "a/c", P, 0},
                      match_case{"a[x/]c", "a/c", P, 1}, match_case{"a[x/]c", "axc", P, 1},
                      match_case{"a*b", "a/b", P, 0}, match_case{"?foo", ".foo", D, 1},
                      match_case{"[.]foo", ".foo", D, 1}, match_case{"*o", ".foo", D, 1},
                      match_case{".*", ".foo", D, 0}, match_case{"*", ".foo", D, 0},
                      match_case{"x/*y", "x/.y", P | D, 1}, match_case{"x/*y", "x/.y", P, 0},
                      match_case{"x/?y", "x/.y", D, 0}, match_case{"*/?y", "a/.y", P | D, 0}));

// A "]" directly after "[" or "[!" is a member, and so is a "-" just before the closing bracket.
// The reversed range z-a matches nothing, not even its ends, but leaves later members working, so
// "[z-ab]" still takes b. An unknown class falls back to plain members: "[[:foo:]]" ends its set
// at the first "]" and needs a second one as a literal, hence ":]". A collating symbol can start a
// range: space is 32 and a is 97, so "!" at 33 lies inside. A bracket that is never closed is
// literal text.
INSTANTIATE_TEST_SUITE_P(
    Brackets, StrmatchTest,
    ::testing::Values(match_case{"[]a]", "]", 0, 0}, match_case{"[!]a]", "b", 0, 0},
                      match_case{"[!]a]", "]", 0, 1}, match_case{"[^a]", "b", 0, 0},
                      match_case{"[a-]", "-", 0, 0}, match_case{"[z-a]", "m", 0, 1},
                      match_case{"[z-a]", "z", 0, 1}, match_case{"[z-ab]", "b", 0, 0},
                      match_case{"[a-c]", "b", 0, 0}, match_case{"[a-c]", "d", 0, 1},
                      match_case{"[[:alpha:]]", "a", 0, 0}, match_case{"[[:alpha:]]", "1", 0, 1},
                      match_case{"[[:digit:][:space:]]", " ", 0, 0},
                      match_case{"[[:word:]]", "_", 0, 0}, match_case{"[[:ascii:]]", "\x80", 0, 1},
                      match_case{"[[:foo:]]", ":]", 0, 0}, match_case{"[[:foo:]]", "[]", 0, 1},
                      match_case{"[[=a=]]", "a", 0, 0}, match_case{"[[=a=]]", "b", 0, 1},
                      match_case{"[[=a=]]b]", "ab]", 0, 0}, match_case{"[[=a=]]b]", "b", 0, 1},
                      match_case{"[[.hyphen.]]", "-", 0, 0}, match_case{"[[.-.]]", "-", 0, 0},
                      match_case{"[[.nosuch.]]", "n", 0, 1}, match_case{"[[.nosuch.]]", "[", 0, 1},
                      match_case{"[[.space.]-a]", "!", 0, 0}, match_case{"[ab", "[ab", 0, 0},
                      match_case{"[ab", "a", 0, 1}, match_case{"[", "[", 0, 0},
                      match_case{"[a-", "[a-", 0, 0}, match_case{"[a\\", "[a\\", 0, 1},
                      match_case{"[\\]]", "]", 0, 0}, match_case{"[a[.x]", "[", 0, 0},
                      match_case{"[a[.x]", ".", 0, 0}, match_case{"x[a", "x[a", 0, 0}));

// Folding reaches into ranges, so "[A-C]" takes b. The class rows fit a subject character that is
// lowered before the class test: "[[:lower:]]" accepts A, and "[[:upper:]]" then rejects it.
INSTANTIATE_TEST_SUITE_P(
    CaseFolding, StrmatchTest,
    ::testing::Values(match_case{"ABC", "abc", F, 0}, match_case{"abc", "ABC", F, 0},
                      match_case{"ABC", "abc", 0, 1}, match_case{"[A-C]", "b", F, 0},
                      match_case{"[[:upper:]]", "A", F, 1}, match_case{"[[:lower:]]", "A", F, 0},
                      match_case{"[[:lower:]]", "a", F, 0}, match_case{"*B", "xxb", F, 0}));

// Without X the text "@(ab|cd)" has no group in it, and an unclosed "@(ab" stays literal even with
// X. In "*?(a)" the "?" opens an optional group instead of demanding a character, so the empty
// subject matches. The bar inside a nested group does not split the outer one, and the ")" in
// "@([)])" belongs to the bracket. The row with "+(a|aa)b" has no b to find, so a matcher that
// tried each way of cutting the run into a and aa would effectively never finish.
INSTANTIATE_TEST_SUITE_P(
    Extended, StrmatchTest,
    ::testing::Values(
        match_case{"@(ab|cd)", "cd", X, 0}, match_case{"@(ab|cd)", "ab", X, 0},
        match_case{"@(ab|cd)", "abcd", X, 1}, match_case{"+(ab)", "abab", X, 0},
        match_case{"+(ab)", "", X, 1}, match_case{"*(x)y", "y", X, 0},
        match_case{"*(x)y", "xxy", X, 0}, match_case{"*(x)y", "xay", X, 1},
        match_case{"?(a)b", "b", X, 0}, match_case{"?(a)b", "ab", X, 0},
        match_case{"?(a)b", "aab", X, 1}, match_case{"!(foo)", "bar", X, 0},
        match_case{"!(foo)", "", X, 0}, match_case{"!(foo)", "foo", X, 1},
        match_case{"!(*.c)", "x.h", X, 0}, match_case{"!(*.c)", "x.c", X, 1},
        match_case{"@(ab", "@(ab", X, 0}, match_case{"@(ab", "ab", X, 1},
        match_case{"@(ab|cd)", "cd", 0, 1}, match_case{"*?(a)", "", X, 0},
        match_case{"*?(a)", "zzz", X, 0}, match_case{"a*(b|c)d", "abcbd", X, 0},
        match_case{"a*(b|c)d", "abxd", X, 1}, match_case{"*@(|x)", "ab", X, 0},
        match_case{"**(x)", "ab", X, 0}, match_case{"*!(x)", "", X, 0},
        match_case{"+(a|aa)b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", X, 1},
        match_case{"@(a|@(b|c))d", "cd", X, 0}, match_case{"x@(a|b)*(c)", "xbcc", X, 0},
        match_case{"+([0-9])", "2024", X, 0}, match_case{"+([0-9])", "20x4", X, 1},
        match_case{"@([)])", ")", X, 0}, match_case{"!(.*)", ".x", X | D, 1},
        match_case{"@(a)", ".", X | D, 1},
        // The range ends at "[": ":alpha:" are members, the second "]" a literal.
        match_case{"+([a-[:alpha:]])", "a]", X, 0}, match_case{"+([a-[:alpha:]])", "a]:]", X, 0},
        match_case{"+([a-[:alpha:]])", "a", X, 1}, match_case{"*([?-[:alpha:]])", "a]", X, 0}));

// A null pattern or subject is answered as no match instead of being read, in the byte entry
// points as well as the wide one.
TEST(StrmatchNullTest, NullArgumentsNeverMatch) {
  EXPECT_EQ(strmatch(nullptr, "a", 0), 1);
  EXPECT_EQ(strmatch("a", nullptr, 0), 1);
  EXPECT_EQ(wcsmatch(nullptr, L"a", 0), 1);
  EXPECT_EQ(internal_strmatch(nullptr, nullptr, 0), 1);
}

// A repetition over a long subject must neither nest one call per occurrence nor take
// exponential time.
TEST(StrmatchLongTest, LongRepetitionsAndStars) {
  std::string subject(100000, 'a');
  EXPECT_EQ(strmatch("+(a)", subject.c_str(), X), 0);
  EXPECT_EQ(strmatch("*(a)b", subject.c_str(), X), 1);
  // The final "1" fits only the second alternative, so the choice has to be made afresh for each
  // occurrence.
  EXPECT_EQ(strmatch("+([[:alpha:]]|[0-9])", (subject + "1").c_str(), X), 0);
  // This subject is shorter because the inner star can end at any later position. That gives about
  // 2000 * 2001 / 2, or two million, start and end pairs to consider instead of one per character.
  std::string shorter(2000, 'a');
  EXPECT_EQ(strmatch("+(a*)", shorter.c_str(), X), 0);
  std::string stars;
  // Builds 50000 copies of "*a", so the pattern needs at least 50000 a's. The first subject has
  // exactly that many and the second is one short.
  for (int i = 0; i < 50000; i++)
    stars += "*a";
  EXPECT_EQ(strmatch(stars.c_str(), std::string(50000, 'a').c_str(), 0), 0);
  EXPECT_EQ(strmatch(stars.c_str(), std::string(49999, 'a').c_str(), 0), 1);
}

// Stacked groups ask the same sub-questions from every split point; each is answered once.
TEST(StrmatchLongTest, StackedGroupsStayPolynomial) {
  const std::string as(30, 'a');
  // Eight copies of "**()": a star, then a repeated group whose only alternative is empty. The
  // stars let a run of a's be divided in a vast number of ways, and the empty group offers a step
  // that consumes nothing.
  const std::string stacked = "**()**()**()**()**()**()**()**()";
  // The subject has no x, so the answer is known only once all the divisions are ruled out. The
  // negated forms below need the same full refutation inside "!(...)" and turn its result round.
  EXPECT_EQ(strmatch((stacked + "x").c_str(), as.c_str(), X), 1);
  EXPECT_EQ(strmatch(("!(" + stacked + "x)").c_str(), as.c_str(), X), 0);
  EXPECT_EQ(strmatch(("!(" + stacked + "a)").c_str(), as.c_str(), X), 1);
  EXPECT_EQ(strmatch((stacked + "a").c_str(), as.c_str(), X), 0);
  // The negated group can cover the thirty a's, because its inner pattern needs an x, and the y
  // after it is matched as a literal.
  EXPECT_EQ(strmatch(("!(" + stacked + "x)y").c_str(), (as + "y").c_str(), X), 0);
  EXPECT_EQ(strmatch("!(*(a|aa)*(a|aa)*(a|aa)x)b", (as + "b").c_str(), X), 0);
  // The two alternatives in each group are identical, so without remembered answers every split
  // would be explored twice per group, over five groups.
  EXPECT_EQ(strmatch("@(*|*)@(*|*)@(*|*)@(*|*)@(*|*)b", as.c_str(), X), 1);
}

TEST(StrmatchLongTest, DeeplyNestedGroupsAreRefusedNotOverflowed) {
  // Taken literally this pattern would accept "a", so the expected 1 shows that nesting this deep
  // is turned down. The three-level pattern at the end shows that ordinary nesting still matches.
  std::string pattern;
  for (int i = 0; i < 20000; i++)
    pattern += "@(";
  pattern += "a";
  for (int i = 0; i < 20000; i++)
    pattern += ")";
  EXPECT_EQ(strmatch(pattern.c_str(), "a", X), 1);
  EXPECT_EQ(strmatch("@(@(@(a)))", "a", X), 0);
}

// With glob_asciirange set, a range compares character codes: "_" is 95 and lies between A (65)
// and z (122), while B (66) lies below a (97). The switch is a global, so its old value is put
// back for later tests. The checks are EXPECT, which do not return early, so the restoring line is
// reached.
TEST(StrmatchRangeTest, AsciiRangesCompareCodes) {
  scoped_locale c("C");
  int saved = glob_asciirange;
  glob_asciirange = 1;
  EXPECT_EQ(strmatch("[A-z]", "_", 0), 0);
  EXPECT_EQ(strmatch("[a-z]", "B", 0), 1);
  glob_asciirange = saved;
}

// A scan returns the position just after the character that ended it. In "a|[|)]b)c" the bar and
// parenthesis inside the brackets are skipped, so the scan for the group's end stops at index 7
// and yields "c". Asked for "|", it stops at index 1 instead. An empty range gives null.
TEST(StrmatchPatscanTest, FindsGroupAndAlternativeEnds) {
  const char *pat = "a|[|)]b)c";
  const char *end = pat + 9;
  EXPECT_STREQ(glob_patscan(pat, end, 0), "c");
  EXPECT_STREQ(glob_patscan(pat, end, '|'), "[|)]b)c");
  EXPECT_EQ(glob_patscan("ab(c)", "ab(c)" + 5, 0), nullptr);
  EXPECT_EQ(glob_patscan(pat, pat, 0), nullptr);
  // The first ")" closes the inner "(" and the second is escaped, so the one at index 6 ends the
  // group and "z" is left.
  const char *nested = "x(y)\\))z";
  EXPECT_STREQ(glob_patscan(nested, nested + 8, 0), "z");
}

class StrmatchUtf8Test : public ::testing::Test {
protected:
  // A member, so the locale is set before SetUp runs and stays in force through the test body.
  scoped_locale locale_{"C.UTF-8"};
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so the tests need no check of
    // their own.
    if (!locale_.ok())
      GTEST_SKIP() << "no UTF-8 locale";
  }
};

// The bytes c3 a9 form the single character U+00E9, so one "?" takes it and two do not. Range ends
// are characters as well: U+00E0 falls between a and U+00E9. Folding pairs U+00C9 with U+00E9.
TEST_F(StrmatchUtf8Test, MultibyteCharactersMatchAsOne) {
  EXPECT_EQ(strmatch("?", "\xc3\xa9", 0), 0);
  EXPECT_EQ(strmatch("??", "\xc3\xa9", 0), 1);
  EXPECT_EQ(strmatch("[\xc3\xa9x]", "\xc3\xa9", 0), 0);
  EXPECT_EQ(strmatch("[[:alpha:]]", "\xc3\xa9", 0), 0);
  EXPECT_EQ(strmatch("\xc3\x89", "\xc3\xa9", F), 0);
  EXPECT_EQ(strmatch("*(\xc3\xa9)x", "\xc3\xa9\xc3\xa9x", X), 0);
  EXPECT_EQ(strmatch("[[:nosuch:]]", "\xc3\xa9", 0), 1);
  EXPECT_EQ(strmatch("[a-c]", "b", 0), 0);
  EXPECT_EQ(strmatch("[a-c]", "d", 0), 1);
  EXPECT_EQ(strmatch("[a-\xc3\xa9]", "\xc3\xa0", 0), 0);
}

TEST_F(StrmatchUtf8Test, InvalidSequencesAreMatchedAsBytes) {
  // Both texts hold a valid two-byte character and a stray byte, so neither converts.
  EXPECT_EQ(strmatch("?\xff", "\xc3\xa9\xff", 0), 1);
  // Matched as bytes, the two-byte character needs two "?", and the stray byte matches itself.
  EXPECT_EQ(strmatch("??\xff", "\xc3\xa9\xff", 0), 0);
  EXPECT_EQ(strmatch("\xc3\xa9?", "\xc3\xa9\xff", 0), 0);
  EXPECT_EQ(strmatch("*\xff", "\xc3\xa9\xff", 0), 0);
}

// Calls the wide matcher with wide literals, so a failure here points at the matcher and not at
// the conversion in front of it.
TEST_F(StrmatchUtf8Test, WideMatcherDirectly) {
  EXPECT_EQ(wcsmatch(L"[[:alpha:]]*", L"\u00e9t\u00e9", 0), 0);
  EXPECT_EQ(wcsmatch(L"[[:ascii:]]", L"\u00e9", 0), 1);
  EXPECT_EQ(wcsmatch(L"[[:ascii:]]", L"e", 0), 0);
  EXPECT_EQ(wcsmatch(L"[[:word:]]", L"_", 0), 0);
  EXPECT_EQ(wcsmatch(L"[[.tilde.]]", L"~", 0), 0);
  EXPECT_EQ(wcsmatch(L"@(a|b)", L"b", X), 0);
  EXPECT_EQ(wcsmatch(L"@(a", L"@(a", X), 0);
}

// Plain patterns (plain characters around one "*") matched by their ends answer as the general
// matcher does, for bytes and for wide characters, under every flag.
TEST(StrmatchPlainEndsTest, AnswersLikeTheGeneralMatcher) {
  // Each pattern has at most one star. Characters such as ")", "|" and "]" are included because
  // they mean something only inside a group or a bracket, and must count as plain here.
  const char *patterns[] = {"*.c", "a*", "a*c", "abc",   "*", "x/*",       "x/*y",     "*/y",
                            ".*",  "*.", "a*a", "a)*|]", "",  "\xc3\xa9*", "*\xc3\xa9"};
  // The last two subjects are not valid UTF-8, which forces the byte comparison even in the UTF-8
  // locale.
  const char *subjects[] = {"",         "a",         "ac",        "abc",          "a.c",
                            ".c",       ".a.c",      "x/.y",      "x/y",          "x//y",
                            "a/b/c",    "aa",        "a)|]z",     "/y",           "x/.",
                            "\xc3\xa9", "x\xc3\xa9", "\xc3\xa9x", "\xc3\xa9\xff", "a\xc3"};
  const int flag_sets[] = {0, P, D, P | D, X, P | D | X};
  for (const char *locale : {"C", "C.UTF-8"}) {
    scoped_locale loc(locale);
    if (!loc.ok())
      continue;
    for (const char *pat : patterns)
      for (const char *subject : subjects)
        for (int flags : flag_sets) {
          // The byte matcher's answer is the default. The wide matcher replaces it only outside
          // "C" and only when both texts convert, so "*.c" against a subject ending in a stray ff
          // byte keeps the byte answer.
          int expected = internal_strmatch(pat, subject, flags);
          std::wstring wpat, wsubject;
          const auto failed = static_cast<std::size_t>(-1);
          if (std::string(locale) != "C" && xdupmbstowcs(&wpat, nullptr, pat) != failed &&
              xdupmbstowcs(&wsubject, nullptr, subject) != failed)
            expected = internal_wstrmatch(wpat.c_str(), wsubject.c_str(), flags);
          plain_ends_pattern plain;
          // An assertion, because match has nothing to work with if set refuses the pattern.
          ASSERT_TRUE(plain.set(pat, flags)) << pat;
          EXPECT_EQ(plain.match(subject), expected)
              << "'" << pat << "' vs '" << subject << "' flags " << flags << " in " << locale;
        }
  }
}

// The map holds one entry more than there are characters, for the end offset, so empty text gives
// a count of 0 and a map of {0}. A null destination is reported as a failure.
TEST(XdupmbstowcsTest, EmptyAndIndexMap) {
  std::wstring ws;
  std::vector<std::size_t> map;
  EXPECT_EQ(xdupmbstowcs(&ws, &map, ""), 0u);
  EXPECT_TRUE(ws.empty());
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map[0], 0u);
  EXPECT_EQ(xdupmbstowcs(nullptr, nullptr, "a"), static_cast<std::size_t>(-1));
}

// The two-byte character starts at offset 1, so the backslash is at 3, b at 4 and the end at 5:
// four characters, five entries. After a failed conversion both outputs are empty, with no partial
// text or offsets left from the earlier call.
TEST_F(StrmatchUtf8Test, ConversionMapsEveryCharacterToItsOffset) {
  std::wstring ws;
  std::vector<std::size_t> map;
  ASSERT_EQ(xdupmbstowcs(&ws, &map, "a\xc3\xa9\\b"), 4u);
  EXPECT_EQ(ws, L"a\u00e9\\b");
  EXPECT_EQ(map, (std::vector<std::size_t>{0, 1, 3, 4, 5}));
  EXPECT_EQ(xdupmbstowcs(&ws, &map, "a\xff"), static_cast<std::size_t>(-1));
  EXPECT_TRUE(ws.empty());
  EXPECT_TRUE(map.empty());
}

TEST_F(StrmatchUtf8Test, MbsrtowcsFormStopsAtTheTerminator) {
  const char *src = "x\xc3\xa9\\";
  wchar_t buf[8];
  std::mbstate_t state{};
  // With no buffer the call only counts and leaves src where it was, so the same pointer can be
  // converted next.
  EXPECT_EQ(xmbsrtowcs(nullptr, &src, 0, &state), 3u);
  EXPECT_STREQ(src, "x\xc3\xa9\\");
  EXPECT_EQ(xmbsrtowcs(buf, &src, 8, &state), 3u);
  // A null src tells the caller that the terminator was reached and stored. The count of 3 leaves
  // it out.
  EXPECT_EQ(src, nullptr);
  EXPECT_EQ(std::wstring(buf), L"x\u00e9\\");
  const char *two = "ab";
  // There is room for one character, so src stops at the "b" still to be converted and no
  // terminator is written.
  EXPECT_EQ(xmbsrtowcs(buf, &two, 1, nullptr), 1u);
  EXPECT_STREQ(two, "b");
  const char *bad = "\xff";
  EXPECT_EQ(xmbsrtowcs(buf, &bad, 4, nullptr), static_cast<std::size_t>(-1));
}

} // namespace
