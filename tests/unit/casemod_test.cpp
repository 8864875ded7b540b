// Case modification: every operation, with and without a pattern, in single-byte and UTF-8
// text.
#include <gtest/gtest.h>

#include <clocale>

#include "lib/sh/casemod.h"
#include "shlocale.h"

namespace {

struct casemod_case {
  const char *text;
  const char *pattern;
  int flags;
  const char *result;
};

class CaseModTest : public ::testing::TestWithParam<casemod_case> {};

TEST_P(CaseModTest, Changes) {
  const casemod_case &c = GetParam();
  EXPECT_EQ(sh_modcase(c.text, c.pattern, c.flags), c.result) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CaseModTest,
    ::testing::Values(casemod_case{"hELLO wORLD", "", CASEMOD_CAPITALIZE, "Hello world"},
                      casemod_case{"Hello", "", CASEMOD_UNCAPITALIZE, "hELLO"},
                      casemod_case{"aBc", "", CASEMOD_TOGGLE_ALL, "AbC"},
                      casemod_case{"aBc", "", CASEMOD_TOGGLE_FIRST, "ABc"},
                      casemod_case{"x-yz", "", CASEMOD_TOGGLE_FIRST, "X-yz"},
                      casemod_case{"abc", "", CASEMOD_UPPER_FIRST, "Abc"},
                      casemod_case{"ABC", "", CASEMOD_LOWER_FIRST, "aBC"},
                      casemod_case{"MiXeD 1", "", CASEMOD_LOWER, "mixed 1"},
                      casemod_case{"MiXeD 1", "", CASEMOD_UPPER, "MIXED 1"},
                      // The blank itself takes the first position, so "red" stays small.
                      casemod_case{"big red dog", "", CASEMOD_CAPITALIZE | CASEMOD_PER_WORD,
                                   "Big red dog"},
                      casemod_case{"banana", "[aeiou]", CASEMOD_UPPER, "bAnAnA"},
                      casemod_case{"abc", "b", CASEMOD_UPPER_FIRST, "abc"},
                      casemod_case{"", "", CASEMOD_UPPER, ""}));

TEST(CaseModUtf8Test, MultibyteCharactersChangeWhole) {
  const char *old = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = old ? old : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
    GTEST_SKIP() << "no UTF-8 locale";
  locale_update_ctype();
  EXPECT_EQ(sh_modcase("\xc3\xa9t\xc3\xa9", "", CASEMOD_UPPER_FIRST), "\xc3\x89t\xc3\xa9");
  EXPECT_EQ(sh_modcase("\xc3\xa9t\xc3\xa9", "", CASEMOD_UPPER), "\xc3\x89T\xc3\x89");
  // An invalid byte is kept as it is.
  EXPECT_EQ(sh_modcase("a\xff", "", CASEMOD_UPPER), "A\xff");
  std::setlocale(LC_CTYPE, saved.c_str());
  locale_update_ctype();
}

} // namespace
