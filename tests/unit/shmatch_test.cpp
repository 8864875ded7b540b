// Unit tests of the =~ match: results, the YOSK_REMATCH array it leaves, and case folding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "array.h"
#include "command.h"
#include "execute_cmd.h"
#include "lib/glob/glob.h"
#include "lib/sh/shmatch.h"
#include "store_fixture.h"
#include "variables.h"

namespace {

// The elements of YOSK_REMATCH in index order; "<none>" when it is not an array.
std::vector<std::string> rematch() {
  shell_variable *v = find_variable("YOSK_REMATCH");
  array *a = v ? array_cell(v) : nullptr;
  if (!a)
    return {"<none>"};
  std::vector<std::string> out;
  // Walks up to the highest index, so a gap shows as "<unset>" and stays distinct from a group
  // that is merely empty. An array without elements gives an empty vector.
  for (std::int64_t i = 0; i <= array_max_index(a); i++) {
    const std::string *e = array_reference(a, i);
    out.push_back(e ? *e : "<unset>");
  }
  return out;
}

bool rematch_readonly() {
  shell_variable *v = find_variable("YOSK_REMATCH");
  return v && readonly_p(v) && array_p(v);
}

using RegMatchTest = StoreTest;
using parts = std::vector<std::string>;

TEST_F(RegMatchTest, AMatchPublishesTheWholeMatchAndEachGroup) {
  EXPECT_EQ(sh_regmatch("abc123", "([a-z]+)([0-9]+)", 3), 0);
  EXPECT_EQ(rematch(), (parts{"abc123", "abc", "123"}));
  EXPECT_TRUE(rematch_readonly());
  // The expression is not anchored: it matches at the second o of foobar, so element 0 is the
  // matched part, oba, and not the whole subject.
  EXPECT_EQ(sh_regmatch("xx foobar yy", "o(b)a", 3), 0);
  EXPECT_EQ(rematch(), (parts{"oba", "b"}));
}

TEST_F(RegMatchTest, AGroupThatTookNoPartIsEmpty) {
  // The unused first group keeps its place as an empty string; otherwise c would move from index 2
  // to 1.
  EXPECT_EQ(sh_regmatch("ac", "a(b)?(c)", 3), 0);
  EXPECT_EQ(rematch(), (parts{"ac", "", "c"}));
}

TEST_F(RegMatchTest, AFailedMatchLeavesAnEmptyReadonlyArray) {
  ASSERT_EQ(sh_regmatch("abc", "b", 3), 0);
  // The earlier match had left b in the array, so this shows that a failed match clears old
  // results.
  EXPECT_EQ(sh_regmatch("abc", "^x", 3), 1);
  EXPECT_EQ(rematch(), parts{});
  EXPECT_TRUE(rematch_readonly());
}

TEST_F(RegMatchTest, WithoutTheSubexpressionFlagTheArrayStaysEmpty) {
  EXPECT_EQ(sh_regmatch("abc", "(b)", 0), 0);
  EXPECT_EQ(rematch(), parts{});
}

TEST_F(RegMatchTest, AnInvalidExpressionReturnsTwoAndKeepsTheArray) {
  ASSERT_EQ(sh_regmatch("abc", "(b)", 3), 0);
  for (const char *bad : {"(", "[a", "a{1"})
    EXPECT_EQ(sh_regmatch("abc", bad, 3), 2) << bad;
  // Still the result of the first match: b as the whole match and b again as group 1.
  EXPECT_EQ(rematch(), (parts{"b", "b"}));
}

TEST_F(RegMatchTest, EitherCaseOptionFoldsCase) {
  EXPECT_EQ(sh_regmatch("ABC", "abc", 3), 1);
  match_ignore_case = 1;
  EXPECT_EQ(sh_regmatch("ABC", "abc", 3), 0);
  match_ignore_case = 0;
  glob_ignore_case = 1;
  // Folding affects only the comparison; the array receives BC and C as the subject spells them.
  EXPECT_EQ(sh_regmatch("xABC", "b(c)", 3), 0);
  glob_ignore_case = 0;
  EXPECT_EQ(rematch(), (parts{"BC", "C"}));
}

TEST_F(RegMatchTest, ALocalPlaceholderDoesNotLeaveTwoGlobals) {
  push_context("f", 0, nullptr);
  make_local_variable("YOSK_REMATCH");
  ASSERT_EQ(sh_regmatch("a", "a", 3), 0);
  // A second match while the local exists must replace the first global result. After the
  // function's context is popped, one unbind has to remove the name entirely; a duplicate global
  // would still be found.
  ASSERT_EQ(sh_regmatch("b", "(b)", 3), 0);
  pop_context();
  EXPECT_EQ(rematch(), (parts{"b", "b"}));
  unbind_variable("YOSK_REMATCH");
  EXPECT_EQ(find_variable("YOSK_REMATCH"), nullptr);
}

} // namespace
