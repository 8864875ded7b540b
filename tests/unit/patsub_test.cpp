// Pattern substitution: first, every, anchored and empty matches, and the longest match at
// the leftmost position.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "shlocale.h"
#include "subst.h"

namespace {

struct patsub_case {
  const char *text;
  const char *pattern;
  const char *replacement;
  int flags;
  const char *result;
};

class PatSubstTest : public ::testing::TestWithParam<patsub_case> {};

// A row whose pattern does not match expects its text back unchanged, as with "X" under
// MF_AT_START in "aXbXc".
TEST_P(PatSubstTest, Replaces) {
  const patsub_case &c = GetParam();
  EXPECT_EQ(pat_subst(c.text, c.pattern, c.replacement, c.flags), c.result)
      << c.text << " / " << c.pattern;
}

// The longest match wins: "X*" in "aXbXc" starts at the first X and runs to the end, leaving "a".
// An empty pattern inserts the replacement at an anchored end but changes nothing under MF_GLOBAL.
// Flags of 0 still find a match in the middle, and an unclosed "[ab" is matched literally.
INSTANTIATE_TEST_SUITE_P(Matches, PatSubstTest,
                         ::testing::Values(patsub_case{"aXbXc", "X", "-", MF_ANYWHERE, "a-bXc"},
                                           patsub_case{"aXbXc", "X", "-", MF_ANYWHERE | MF_GLOBAL,
                                                       "a-b-c"},
                                           patsub_case{"aXbXc", "X", "", MF_ANYWHERE, "abXc"},
                                           patsub_case{"aXbXc", "X", "", MF_GLOBAL, "abc"},
                                           patsub_case{"aXbXc", "a", "-", MF_AT_START, "-XbXc"},
                                           patsub_case{"aXbXc", "X", "-", MF_AT_START, "aXbXc"},
                                           patsub_case{"aXbXc", "c", "-", MF_AT_END, "aXbX-"},
                                           patsub_case{"aXbXc", "X*", "-", MF_AT_END, "a-"},
                                           patsub_case{"aXbXc", "", ">", MF_AT_START, ">aXbXc"},
                                           patsub_case{"aXbXc", "", "<", MF_AT_END, "aXbXc<"},
                                           patsub_case{"", "", ">", MF_AT_START, ">"},
                                           patsub_case{"aXbXc", "", "-", MF_GLOBAL, "aXbXc"},
                                           patsub_case{"aXbXc", "[bc]", "", MF_GLOBAL, "aXX"},
                                           patsub_case{"aXbXc", "X*", "", MF_ANYWHERE, "a"},
                                           patsub_case{"a/y/yb", "/y", "z", MF_GLOBAL, "azzb"},
                                           patsub_case{"", "a", "-", MF_GLOBAL, ""},
                                           patsub_case{"abcabc", "b?", "-", MF_GLOBAL, "a-a-"},
                                           patsub_case{"abcabc", "?c", "-", MF_AT_END, "abca-"},
                                           patsub_case{"x*y", "\\*", "+", 0, "x+y"},
                                           patsub_case{"[ab", "[ab", "-", MF_AT_START, "-"}));

TEST(PatSubstExtglobTest, EmptyMatchesMoveOneByteOn) {
  extended_glob = 1;
  // "*(X)" also matches nothing. At "a", "b" and "c" the empty match writes "-" and the character
  // is then copied; each X is consumed and becomes "-". No further match is tried at the end of
  // the text, so nothing follows "c".
  EXPECT_EQ(pat_subst("aXbXc", "*(X)", "-", MF_GLOBAL), "-a--b--c");
  extended_glob = 0;
}

TEST(PatSubstUtf8Test, MultibyteCharactersAreNeverSplit) {
  const char *old = std::setlocale(LC_CTYPE, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  std::string saved = old ? old : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
    GTEST_SKIP() << "no UTF-8 locale";
  // Called after each successful switch of locale, here and when the old one is restored.
  locale_update_ctype();
  // The text is five bytes but three characters, so "?" must match three times. The literal is
  // split because "a" would otherwise be read as a further hex digit of the escape.
  EXPECT_EQ(pat_subst("\xc3\xa9"
                      "a\xc3\xa9",
                      "?", "x", MF_GLOBAL),
            "xxx");
  EXPECT_EQ(pat_subst("a\xc3\xa9", "?", "x", MF_AT_END), "ax");
  extended_glob = 1;
  // After an empty match the whole two-byte character is copied; moving on by one byte would put a
  // second "-" inside it.
  EXPECT_EQ(pat_subst("\xc3\xa9", "*(X)", "-", MF_GLOBAL), "-\xc3\xa9");
  extended_glob = 0;
  std::setlocale(LC_CTYPE, saved.c_str());
  locale_update_ctype();
}

} // namespace
