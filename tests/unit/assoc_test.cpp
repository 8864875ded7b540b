// Associative arrays: storage over the hash table, its listing order, and the assignment
// text that reads back.
#include <gtest/gtest.h>

#include "assoc.h"
#include "command.h"

namespace {

// Joins the keys in the order the table lists them, which is what the ordering tests compare.
// Moving the next pointer into l frees each node as the walk goes on. Keys with blanks would be
// ambiguous in the result.
std::string keys_of(assoc_table *h) {
  std::string out;
  for (std::unique_ptr<word_list> l = assoc_keys_to_word_list(h); l; l = std::move(l->next))
    out += (out.empty() ? "" : " ") + l->word->text;
  return out;
}

TEST(AssocTest, InsertReplacesWithoutMovingTheKey) {
  assoc_ptr h = hash_create<std::optional<std::string>>(0);
  // A requested size of 0 selects the default of 64 buckets.
  EXPECT_EQ(h->bucket_count, 64);
  assoc_insert(h.get(), "k", "one");
  assoc_insert(h.get(), "other", "x");
  std::string before = keys_of(h.get());
  // Inserting a key that exists swaps the value in its entry, so the count stays 2 and the listing
  // order does not change.
  assoc_insert(h.get(), "k", "two");
  EXPECT_EQ(h->entry_count, 2);
  EXPECT_EQ(*assoc_reference(h.get(), "k"), "two");
  EXPECT_EQ(keys_of(h.get()), before);
  // Returns the value that was replaced, whereas assoc_insert returns a status and gives -1 for a
  // null table.
  EXPECT_EQ(assoc_replace(h.get(), "k", "three"), "two");
  EXPECT_EQ(assoc_reference(h.get(), "missing"), nullptr);
  EXPECT_EQ(assoc_insert(nullptr, "k", "v"), -1);
}

TEST(AssocTest, ListingFollowsBucketsThenNewestFirst) {
  assoc_ptr h = hash_create<std::optional<std::string>>(0);
  // "abc" lands in bucket 32, "a" (hash 97) in 33, "b" (98) in 34.
  assoc_insert(h.get(), "b", "2");
  assoc_insert(h.get(), "a", "1");
  assoc_insert(h.get(), "abc", "3");
  // The keys went in as b, a, abc, so the expected order can come only from the walk over the
  // buckets.
  EXPECT_EQ(keys_of(h.get()), "abc a b");

  assoc_ptr small = hash_create<std::optional<std::string>>(4);
  // With 4 buckets "a" (97) and "e" (101) both land in bucket 1: newest first.
  assoc_insert(small.get(), "a", "1");
  assoc_insert(small.get(), "e", "2");
  EXPECT_EQ(keys_of(small.get()), "e a");
}

TEST(AssocTest, RemoveAndFlush) {
  assoc_ptr h = hash_create<std::optional<std::string>>(0);
  assoc_insert(h.get(), "x", "1");
  assoc_insert(h.get(), "y", "2");
  assoc_remove(h.get(), "x");
  // Removing a key that is not there is a no-op.
  assoc_remove(h.get(), "absent");
  EXPECT_EQ(keys_of(h.get()), "y");
  // Flushing drops the entries but keeps the table, so it can be filled again right away.
  assoc_flush(h.get());
  EXPECT_EQ(h->entry_count, 0);
  assoc_insert(h.get(), "z", std::nullopt);
  // An entry without a value still counts as an entry: the result is an empty string and not a
  // missing one.
  EXPECT_EQ(assoc_to_string(h.get(), " ", 0), "");
}

TEST(AssocTest, AssignmentTextQuotesKeysOnlyWhenNeeded) {
  assoc_ptr h = hash_create<std::optional<std::string>>(0);
  assoc_insert(h.get(), "a", "1");
  EXPECT_EQ(assoc_to_assign(h.get(), 0), R"(([a]="1" ))");
  assoc_insert(h.get(), "b c", "x");
  assoc_insert(h.get(), "n", std::nullopt);
  std::string text = *assoc_to_assign(h.get(), 0);
  // Looks for each piece instead of the whole text, so the order of the three entries does not
  // matter.
  EXPECT_NE(text.find(R"(["b c"]="x" )"), std::string::npos) << text;
  EXPECT_NE(text.find("[n]= "), std::string::npos) << text;
  EXPECT_EQ(text.back(), ')');
  EXPECT_EQ(assoc_to_assign(h.get(), 1), "'" + text + "'");
  assoc_ptr empty = hash_create<std::optional<std::string>>(0);
  // An empty table yields no text at all, so a caller has to supply the "()" itself.
  EXPECT_EQ(assoc_to_assign(empty.get(), 0), std::nullopt);
}

TEST(AssocTest, SubrangeCountsPositionsFromOne) {
  assoc_ptr h = hash_create<std::optional<std::string>>(4);
  assoc_insert(h.get(), "a", "1");
  assoc_insert(h.get(), "b", "2");
  assoc_insert(h.get(), "c", "3");
  // The values are one character each, so position n starts at offset 2*(n-1) of this string:
  // position 2 is at offset 2, whatever the bucket order.
  std::string all = *assoc_to_string(h.get(), " ", 0);
  // Position 0 is treated as position 1.
  EXPECT_EQ(assoc_subrange(h.get(), 0, 3, 0, 0), all);
  EXPECT_EQ(assoc_subrange(h.get(), 1, 3, 0, 0), all);
  EXPECT_EQ(assoc_subrange(h.get(), 2, 1, 0, 0), all.substr(2, 1));
  EXPECT_EQ(assoc_subrange(h.get(), 1, 0, 0, 0), "");
  // A start past the last entry gives no value, while a count of 0 at a valid start gives an empty
  // string.
  EXPECT_EQ(assoc_subrange(h.get(), 4, 1, 0, 0), std::nullopt);
}

} // namespace
