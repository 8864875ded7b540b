// Releasing trees and words: the word caches, release of trees of any depth and length, and the
// guard against an unknown command kind.
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "dispose_cmd.h"
#include "tree_builders.h"

namespace {

// Takes every record the cache holds, so that the test starts from an empty cache.
std::vector<std::unique_ptr<word_desc>> drain_word_cache() {
  std::vector<std::unique_ptr<word_desc>> held;
  // Each allocation takes one record out of the cache, so the count falls to zero. The records
  // must be held, both here and by the caller, because releasing them would fill the cache again.
  while (wdcache.count > 0)
    held.push_back(alloc_word_desc());
  return held;
}

// Takes every cell the list cache holds, so that the next released cell goes into the cache.
std::vector<std::unique_ptr<word_list>> drain_list_cache() {
  std::vector<std::unique_ptr<word_list>> held;
  // Plain make_unique is enough here: creating a word_list draws on the list cache by itself.
  while (wlcache.count > 0)
    held.push_back(std::make_unique<word_list>());
  return held;
}

TEST(WordCache, HoldsSixtyRecordsAndReusesThem) {
  cmd_init();
  auto held = drain_word_cache();
  std::vector<std::unique_ptr<word_desc>> made;
  // One more than the cache can hold, so the last release finds it full.
  for (int i = 0; i < 61; i++)
    made.push_back(make_word("w"));
  std::set<void *> addresses;
  for (auto &w : made)
    addresses.insert(w.get());
  for (auto &w : made)
    dispose_word(std::move(w));
  // Sixty of the 61 released records were kept; the one left over did not enlarge the cache.
  EXPECT_EQ(wdcache.count, 60);
  EXPECT_EQ(wdcache.capacity, 60);

  // The cell addresses are saved before the allocations below empty the cache.
  std::set<void *> cached(wdcache.cells, wdcache.cells + wdcache.count);
  std::vector<std::unique_ptr<word_desc>> again;
  for (int i = 0; i < 60; i++) {
    again.push_back(alloc_word_desc());
    EXPECT_EQ(cached.count(again.back().get()), 1u);
    // These records held "w" before their release, so a reused one must come back cleared.
    EXPECT_TRUE(again.back()->text.empty());
    EXPECT_EQ(again.back()->flags, 0);
  }
  EXPECT_EQ(wdcache.count, 0);
  again.push_back(alloc_word_desc());
  // All sixty cached records are still held in again, so this one must come from elsewhere.
  EXPECT_EQ(cached.count(again.back().get()), 0u);
}

TEST(WordCache, ReleasedRecordsAreFilled) {
#if !defined(__SANITIZE_ADDRESS__)
  // The skip returns from the test, so the checks below are compiled in every build but run only
  // with the address sanitizer.
  GTEST_SKIP() << "released records are filled in address-sanitizer builds only";
#endif
  cmd_init();
  auto held = drain_word_cache();
  auto w = make_word("some longer text that does not fit a small string");
  dispose_word(std::move(w));
  // The cache was drained first, so the single cell in it is the record just released. The
  // assertion also guards the read of cells[0] below.
  ASSERT_EQ(wdcache.count, 1);
  const auto *bytes = static_cast<const unsigned char *>(wdcache.cells[0]);
  for (std::size_t i = 0; i < sizeof(word_desc); i++)
    EXPECT_EQ(bytes[i], 0xDF) << "byte " << i;

  auto held_cells = drain_list_cache();
  auto list = make_word_list(make_word("a"), nullptr);
  dispose_words(std::move(list));
  ASSERT_EQ(wlcache.count, 1);
  const auto *cell = static_cast<const unsigned char *>(wlcache.cells[0]);
  for (std::size_t i = 0; i < sizeof(word_list); i++)
    EXPECT_EQ(cell[i], 0xDF) << "byte " << i;
}

TEST(Dispose, WordDescKeepsTheText) {
  cmd_init();
  auto w = make_word("kept");
  // The record is released but its text is handed back to the caller.
  std::string text = dispose_word_desc(std::move(w));
  EXPECT_EQ(text, "kept");
}

// There is nothing to compare: the test passes if none of the calls crashes.
TEST(Dispose, NullIsIgnored) {
  dispose_command(nullptr);
  dispose_cond_node(nullptr);
  dispose_words(nullptr);
  dispose_redirects(nullptr);
  dispose_word(nullptr);
  dispose_function_def(nullptr);
}

TEST(Dispose, FunctionDefContents) {
  cmd_init();
  // The record lives on the stack, so only its contents may be released. The members must end up
  // empty, or the destructor of def would meet them a second time.
  function_def def;
  def.name = make_word("f");
  def.body = simple({"a"});
  def.defining_file = "x";
  dispose_function_def_contents(&def);
  EXPECT_EQ(def.name, nullptr);
  EXPECT_EQ(def.body, nullptr);
  EXPECT_FALSE(def.defining_file.has_value());
}

TEST(Dispose, DeepAndLongTreesAreReleased) {
  cmd_init();
  constexpr int n = 500000;
  std::unique_ptr<command> nested = simple({"a"});
  for (int i = 0; i < n; i++) {
    // The four kinds take turns, 125000 levels each, so the way down passes through a subshell, a
    // then part, a loop body and a case clause. The if command also carries a test and an else
    // part, so side branches must be released along the way.
    switch (i % 4) {
    case 0:
      nested = make_subshell_command(std::move(nested));
      break;
    case 1:
      nested = make_if_command(simple({"t"}), std::move(nested), simple({"e"}));
      break;
    case 2:
      nested = make_for_command(make_word("x"), words({"1"}), std::move(nested), 1);
      break;
    case 3:
      nested =
          make_case_command(make_word("w"), make_pattern_list(words({"*"}), std::move(nested)), 1);
      break;
    }
  }
  dispose_command(std::move(nested));

  std::unique_ptr<command> list = simple({"a"});
  // This tree is deep on its first operand, as a long command list is.
  for (int i = 0; i < n; i++)
    list = seq(std::move(list), simple({"b"}));
  dispose_command(std::move(list));

  std::unique_ptr<cond_node> expr = term("x");
  for (int i = 0; i < n; i++)
    expr = make_cond_node(CN_EXPR, nullptr, std::move(expr), nullptr);
  dispose_cond_node(std::move(expr));

  std::unique_ptr<word_list> many;
  std::unique_ptr<redirect> redirects;
  for (int i = 0; i < n; i++) {
    many = make_word_list(make_word("w"), std::move(many));
    auto r = redir_to(1, RI_OUTPUT, "f");
    // The old head moves into r->next before r becomes the new head; the other order would lose
    // the chain. Plain unique_ptr destruction of such a chain would recurse once for each element.
    r->next = std::move(redirects);
    redirects = std::move(r);
  }
  dispose_words(std::move(many));
  dispose_redirects(std::move(redirects));
}

TEST(DisposeDeathTest, UnknownKindAborts) {
  cmd_init();
  // The block runs in a child process, so the damaged command never reaches this one. The simple
  // record is deleted by hand first, because once the kind is 99 nothing tells which record value
  // points to. The reset then starts the release that must abort with this message.
  EXPECT_DEATH(
      {
        auto c = simple({"a"});
        delete c->value.Simple;
        c->kind = 99;
        c.reset();
      },
      "dispose_command: bad command type: 99");
}

} // namespace
