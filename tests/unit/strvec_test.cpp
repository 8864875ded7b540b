// String vectors and counted string lists: removal, sorting and the growth rules of strlist.
#include <gtest/gtest.h>
#include <string>

#include "lib/sh/strvec.h"
#include "locale_guard.h"

namespace {

// Exercises two containers: a plain vector of strings, and strlist, which keeps its strings beside
// a used count and a slots capacity. The vector tests check whole-string removal, locale-dependent
// sorting and independent copies. The list tests check that used stays in step with the strings
// and that slots do not shrink. Functions that may replace a list take it as a unique_ptr and hand
// one back, so callers move it in and keep the result, while lists that are only read or edited in
// place are passed as raw pointers.
TEST(StrvecTest, RemoveKeepsOrderAndReportsMisses) {
  string_vector v = {"a", "bb", "b", "c"};
  // Only whole strings count, so "bb" survives. The removals that follow cover the last element, a
  // miss and a null vector, and the misses return 0.
  EXPECT_EQ(strvec_remove(&v, "b"), 1);
  EXPECT_EQ(v, (string_vector{"a", "bb", "c"}));
  EXPECT_EQ(strvec_remove(&v, "c"), 1);
  EXPECT_EQ(v, (string_vector{"a", "bb"}));
  EXPECT_EQ(strvec_remove(&v, "zz"), 0);
  EXPECT_EQ(v, (string_vector{"a", "bb"}));
  EXPECT_EQ(strvec_remove(nullptr, "a"), 0);
  // An empty string is an ordinary element and can be removed like any other.
  string_vector with_empty = {"x", "", "y"};
  EXPECT_EQ(strvec_remove(&with_empty, ""), 1);
  EXPECT_EQ(with_empty, (string_vector{"x", "y"}));
}

TEST(StrvecTest, SortFollowsTheLocaleCollation) {
  // The C locale is confined to this block, so its guard is gone before the next locale is set.
  // Codes decide the order here, which puts A (65) and B (66) before a (97).
  string_vector v = {"b", "B", "a", "A", "c"};
  {
    scoped_locale c("C");
    strvec_sort(v);
    EXPECT_EQ(v, (string_vector{"A", "B", "a", "b", "c"}));
  }
  scoped_locale us("en_US.UTF-8");
  ASSERT_TRUE(us.ok());
  strvec_sort(v);
  // This collation orders by letter first and uses case only to break ties, with lower case in
  // front.
  EXPECT_EQ(v, (string_vector{"a", "A", "b", "B", "c"}));
}

TEST(StrvecTest, CreateResizeCopyFlush) {
  string_vector v = strvec_create(3);
  EXPECT_EQ(strvec_len(v), 3);
  v[0] = "x";
  strvec_resize(v, 5);
  EXPECT_EQ(strvec_len(v), 5);
  EXPECT_EQ(v[0], "x");
  // The copy owns its strings, so flushing the source leaves it intact.
  string_vector c = strvec_copy(v);
  strvec_flush(&v);
  EXPECT_EQ(strvec_len(v), 0);
  EXPECT_EQ(c[0], "x");
  strvec_dispose(nullptr);
}

std::unique_ptr<strlist> make_list(std::initializer_list<const char *> items) {
  // Creating a list reserves slots but adds no strings, which is why the items can be appended and
  // used has to be raised by hand for each one.
  auto sl = strlist_create(static_cast<int>(items.size()));
  for (const char *s : items) {
    sl->strings.emplace_back(s);
    sl->used++;
  }
  return sl;
}

TEST(StrlistTest, CreateAndResizeNeverShrink) {
  auto sl = strlist_create(0);
  EXPECT_EQ(sl->slots, 0);
  EXPECT_EQ(sl->used, 0);
  sl = strlist_resize(std::move(sl), 4);
  EXPECT_EQ(sl->slots, 4);
  // A request below the present size is ignored, so slots stay at 4.
  sl = strlist_resize(std::move(sl), 2);
  EXPECT_EQ(sl->slots, 4);
  // A null list is accepted and a new one is made with the requested slots.
  auto fresh = strlist_resize(nullptr, 3);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->slots, 3);
  EXPECT_EQ(fresh->used, 0);
}

TEST(StrlistTest, AppendAndMerge) {
  EXPECT_EQ(strlist_append(nullptr, nullptr), nullptr);
  auto a = make_list({"a", "b"});
  // Remembers the address to show that appending an empty list returns the same object.
  strlist *before = a.get();
  auto empty = strlist_create(0);
  a = strlist_append(std::move(a), empty.get());
  EXPECT_EQ(a.get(), before);
  EXPECT_EQ(a->used, 2);

  auto b = make_list({"c"});
  a = strlist_append(std::move(a), b.get());
  EXPECT_EQ(a->strings, (string_vector{"a", "b", "c"}));
  EXPECT_EQ(a->used, 3);
  // Three strings are in use but at least four slots exist, so growth goes beyond the bare need.
  EXPECT_GE(a->slots, 4);

  auto copy = strlist_append(nullptr, b.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->strings, (string_vector{"c"}));
  // Appending to nothing must give a separate copy, otherwise two owners would hold the same list.
  EXPECT_NE(copy.get(), b.get());

  auto m = strlist_merge(a.get(), nullptr);
  EXPECT_EQ(m->used, 3);
  // A merge allocates one slot more than the strings it holds: 3 + 1.
  EXPECT_EQ(m->slots, 4);
  auto m2 = strlist_merge(b.get(), a.get());
  EXPECT_EQ(m2->strings, (string_vector{"c", "a", "b", "c"}));
}

TEST(StrlistTest, PrefixSuffixRemoveCopyFlush) {
  auto sl = make_list({"a", "b"});
  strlist_prefix_suffix(sl.get(), "--", "");
  EXPECT_EQ(sl->strings, (string_vector{"--a", "--b"}));
  strlist_prefix_suffix(sl.get(), "", "=");
  EXPECT_EQ(sl->strings, (string_vector{"--a=", "--b="}));

  auto copy = strlist_copy(sl.get());
  EXPECT_EQ(copy->slots, sl->slots);
  EXPECT_EQ(strlist_remove(copy.get(), "--a="), 1);
  EXPECT_EQ(copy->used, 1);
  EXPECT_EQ(strlist_remove(copy.get(), "nope"), 0);
  EXPECT_EQ(copy->used, 1);
  // Removing from the copy lowered its count to 1, and the source still counts 2.
  EXPECT_EQ(sl->used, 2);

  strlist_flush(sl.get());
  EXPECT_EQ(sl->used, 0);
  EXPECT_EQ(strlist_remove(sl.get(), "--b="), 0);
  EXPECT_EQ(strlist_copy(nullptr), nullptr);
}

// Global because the callback receives nothing but the string. The test clears it before walking.
int walk_calls;
int stop_at_second(const std::string &s) {
  walk_calls++;
  return s == "b" ? -1 : 0;
}

TEST(StrlistTest, WalkStopsAfterTheFirstNegativeResult) {
  auto sl = make_list({"a", "b", "c"});
  walk_calls = 0;
  strlist_walk(sl.get(), stop_at_second);
  // "a" returns 0 and the walk goes on; "b" returns -1 and ends it, so "c" is not visited.
  EXPECT_EQ(walk_calls, 2);
}

TEST(StrlistTest, PrintWritesOneLinePerString) {
  auto sl = make_list({"x", "y"});
  testing::internal::CaptureStdout();
  strlist_print(sl.get(), "> ");
  strlist_print(nullptr, "> ");
  // Pushes out buffered text before the capture is read. The null list adds nothing to it.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "> x\n> y\n");
}

} // namespace
