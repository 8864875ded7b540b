// Aliases: definition flags, removal counts, listing order and whole-line expansion.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alias.h"

namespace {

// The alias table is global, so it is emptied on both sides of a test; otherwise aliases would
// leak into the next one.
class AliasTest : public testing::Test {
protected:
  void SetUp() override { delete_all_aliases(); }
  void TearDown() override { delete_all_aliases(); }
};

// The flag follows the last character of the value, a space or a tab. Redefining a name works on
// the same record, so the flag has to be cleared again when the new value lacks the blank.
TEST_F(AliasTest, TrailingBlankSetsExpandNext) {
  add_alias("ll", "ls -l ");
  EXPECT_EQ(find_alias("ll")->flags & AF_EXPAND_NEXT, AF_EXPAND_NEXT);
  alias *before = find_alias("ll");
  add_alias("ll", "ls -l");
  EXPECT_EQ(find_alias("ll"), before) << "redefinition keeps the record";
  EXPECT_EQ(find_alias("ll")->flags & AF_EXPAND_NEXT, 0);
  add_alias("t", "x\t");
  EXPECT_EQ(find_alias("t")->flags & AF_EXPAND_NEXT, AF_EXPAND_NEXT);
  add_alias("e", "");
  EXPECT_EQ(find_alias("e")->flags, 0);
  EXPECT_EQ(*get_alias_value("ll"), "ls -l");
  EXPECT_EQ(alias_expand_word("ll"), "ls -l");
  EXPECT_EQ(alias_expand_word("none"), std::nullopt);
  EXPECT_EQ(get_alias_value("none"), nullptr);
}

// The result is the number of aliases left, or -1 when the name is not found. Removing the last
// alias gives 0 and keeps the empty table; delete_all_aliases resets the pointer to null.
TEST_F(AliasTest, RemoveCountsWhatIsLeft) {
  EXPECT_EQ(aliases, nullptr);
  EXPECT_EQ(find_alias("a"), nullptr);
  EXPECT_EQ(remove_alias("a"), -1) << "no table";
  add_alias("a", "1");
  add_alias("b", "2");
  EXPECT_EQ(remove_alias("zz"), -1);
  EXPECT_EQ(remove_alias("a"), 1);
  EXPECT_EQ(remove_alias("b"), 0);
  EXPECT_NE(aliases, nullptr);
  delete_all_aliases();
  EXPECT_EQ(aliases, nullptr);
}

TEST_F(AliasTest, ListedInByteOrderOfNames) {
  EXPECT_TRUE(all_aliases().empty());
  for (const char *name : {"b", "a", "B", "\xe9t", "ab"})
    add_alias(name, "v");
  std::vector<std::string> names;
  for (alias *ap : all_aliases())
    names.push_back(ap->name);
  // A first byte of 0x80 or more counts as negative, so it comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"\xe9t", "B", "a", "ab", "b"}));
}

struct expand_case {
  const char *line;
  const char *expected;
};

// The base SetUp has to run first, because it empties the table.
class AliasExpandLine : public AliasTest, public testing::WithParamInterface<expand_case> {
protected:
  void SetUp() override {
    AliasTest::SetUp();
    add_alias("ll", "ls -l");
    // The trailing blank makes the word after "a" subject to expansion as well.
    add_alias("a", "b ");
    add_alias("b", "c");
  }
};

TEST_P(AliasExpandLine, ExpandsCommandWords) {
  EXPECT_EQ(alias_expand(GetParam().line), GetParam().expected);
}

// For "a b", "a" becomes "b " and the line's own space follows, hence two spaces; the blank then
// lets "b" become "c". The "b" that came from the value is not expanded again. Words containing a
// quote or a backslash stay as they are, and a new command word begins after ";", "|", "&&", "("
// or a newline.
INSTANTIATE_TEST_SUITE_P(
    Lines, AliasExpandLine,
    testing::Values(expand_case{"ll; echo ll | ll", "ls -l; echo ll | ls -l"},
                    expand_case{"a b", "b  c"}, expand_case{"a a", "b  b "},
                    expand_case{"\\ll x", "\\ll x"}, expand_case{"l\\l x", "l\\l x"},
                    expand_case{"'ll' x", "'ll' x"}, expand_case{"\"ll\"", "\"ll\""},
                    expand_case{"(ll)", "(ls -l)"}, expand_case{"x && ll", "x && ls -l"},
                    expand_case{"  ll", "  ls -l"}, expand_case{"", ""},
                    expand_case{"echo 'unterminated ll", "echo 'unterminated ll"},
                    expand_case{"ll\nll", "ls -l\nls -l"}));

} // namespace
