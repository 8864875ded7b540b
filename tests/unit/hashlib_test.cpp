// The generic hash table: the hash function, bucket choice and listing order are observable (they
// decide the order of associative-array keys and of several listings), so they are tested exactly.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hashlib.h"

namespace {

// Pins the exact hash values, bucket choice and listing order of the hash table, along with who
// owns an entry after removal, flush and copy. Most tests fill a small table, change it and then
// compare the keys in the order a walk visits them, which this helper collects. A walk goes
// through the buckets by number and through each chain from the newest entry to the oldest. With
// four buckets the low two bits of the hash choose the chain, so one-letter keys can be picked to
// collide.
template <class T> std::vector<std::string> keys_in_order(const hash_table<T> *table) {
  std::vector<std::string> keys;
  hash_walk(table, [&](const hash_entry<T> *e) {
    keys.push_back(e->key);
    return 0;
  });
  return keys;
}

TEST(HashString, KnownValues) {
  struct row {
    std::string key;
    std::uint32_t hash;
    int bucket_of_64;
  };
  // The hash starts at 0 and for each byte multiplies by 16777619, then xors the byte in. For
  // "ab": 97 * 16777619 is 0x610098B3 in 32 bits, and xor 98 gives 0x610098D1. The bucket is the
  // low six bits, so 97 lands in 97 - 64 = 33.
  const row rows[] = {
      {"", 0, 0},
      {"a", 97, 33},
      {"b", 98, 34},
      {"ab", 0x610098D1u, 17},
      {"abc", 0x84F09160u, 32},
      {"\xE9", 0xFFFFFFE9u, 41},
      {"\x7F", 0x7Fu, 63},
  };
  auto table = hash_create<int>(0);
  for (const row &r : rows) {
    EXPECT_EQ(hash_string(r.key), r.hash) << r.key;
    EXPECT_EQ(hash_bucket(r.key, table.get()), r.bucket_of_64) << r.key;
  }
  // Sign extension makes a high byte differ from its unsigned reading in the next step.
  EXPECT_EQ(hash_string("\xE9"
                        "a"),
            (0xFFFFFFE9u * 16777619u) ^ 97u);
}

TEST(HashTable, CreateUsesTheGivenBucketCount) {
  EXPECT_EQ(hash_create<int>(0)->bucket_count, 64);
  EXPECT_EQ(hash_create<int>(4)->bucket_count, 4);
  EXPECT_EQ(hash_create<int>(16)->bucket_count, 16);
  EXPECT_EQ(hash_size(hash_create<int>(0).get()), 0);
  // The type must be spelled out, since it cannot be deduced from a null pointer. A null table
  // counts as empty.
  EXPECT_EQ(hash_size<int>(nullptr), 0);
}

TEST(HashTable, SearchCreateAndHitCounts) {
  auto table = hash_create<std::string>(0);
  EXPECT_EQ(hash_search("x", table.get(), 0), nullptr);
  hash_entry<std::string> *e = hash_search("x", table.get(), HASH_CREATE);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key, "x");
  EXPECT_EQ(e->data, "");
  EXPECT_EQ(e->hit_count, 0);
  EXPECT_EQ(e->key_hash, hash_string("x"));
  EXPECT_EQ(hash_size(table.get()), 1);
  e->data = "value";

  EXPECT_EQ(hash_search("x", table.get(), 0), e);
  EXPECT_EQ(hash_search("x", table.get(), HASH_CREATE), e);
  // Creating the entry left the count at 0; the two successful searches since then raised it to 2.
  // An insert that finds its key counts as a hit too, hence 3 below.
  EXPECT_EQ(e->hit_count, 2);
  EXPECT_EQ(hash_insert("x", table.get(), 0), e);
  EXPECT_EQ(e->hit_count, 3);
  EXPECT_EQ(hash_size(table.get()), 1);
  EXPECT_EQ(hash_search("y", table.get(), 0), nullptr);
  // Without a table there is nowhere to create an entry, so even HASH_CREATE gives null.
  EXPECT_EQ(hash_search<std::string>("x", nullptr, HASH_CREATE), nullptr);
  EXPECT_EQ(hash_insert<std::string>("x", nullptr, 0), nullptr);
}

TEST(HashTable, WalkOrderIsBucketsThenNewestFirst) {
  struct row {
    int buckets;
    std::vector<std::string> inserted;
    std::vector<std::string> listed;
  };
  const row rows[] = {
      // Four buckets: a and e share bucket 1; d is alone in bucket 0.
      {4, {"a", "b", "c", "d", "e"}, {"d", "e", "a", "b", "c"}},
      {64, {"b", "a", "abc", "ab", ""}, {"", "ab", "abc", "a", "b"}},
      {64, {"\x7F", "\xE9", "a"}, {"a", "\xE9", "\x7F"}},
  };
  for (const row &r : rows) {
    auto table = hash_create<int>(r.buckets);
    for (const std::string &k : r.inserted)
      hash_insert(k, table.get(), 0);
    EXPECT_EQ(keys_in_order(table.get()), r.listed);
  }
}

// The second insert of "a" finds the existing entry and returns it, so it stays behind "e" in
// bucket 1 and only its data changes.
TEST(HashTable, ReplacingDataDoesNotMoveAnEntry) {
  auto table = hash_create<int>(4);
  hash_insert("a", table.get(), 0)->data = 1;
  hash_insert("e", table.get(), 0)->data = 2;
  hash_insert("a", table.get(), 0)->data = 3;
  EXPECT_EQ(keys_in_order(table.get()), (std::vector<std::string>{"e", "a"}));
  EXPECT_EQ(hash_search("a", table.get(), 0)->data, 3);
}

TEST(HashTable, SkipSearchAddsAtTheHead) {
  auto table = hash_create<int>(4);
  hash_insert("a", table.get(), 0)->data = 1;
  // Skipping the search also skips the duplicate check, so the table now holds two entries for
  // "a". Lookups meet the newer one first and the older one is hidden.
  hash_entry<int> *second = hash_insert("a", table.get(), HASH_SKIP_SEARCH);
  second->data = 2;
  EXPECT_EQ(hash_size(table.get()), 2);
  EXPECT_EQ(hash_search("a", table.get(), 0), second);
}

TEST(HashTable, WalkStopsAtTheFirstNegativeReturn) {
  auto table = hash_create<int>(4);
  for (const char *k : {"a", "b", "c", "d"})
    hash_insert(k, table.get(), 0);
  std::vector<std::string> seen;
  hash_walk(table.get(), [&](hash_entry<int> *e) {
    seen.push_back(e->key);
    // Only a negative value stops the walk; the 1 returned for "d" lets it go on to "a", and "b"
    // and "c" are not reached.
    return e->key == "a" ? -1 : 1;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"d", "a"}));
}

TEST(HashTable, WalkMayRemoveTheEntryItIsGiven) {
  auto table = hash_create<int>(4);
  for (const char *k : {"a", "b", "c", "d", "e", "i"})
    hash_insert(k, table.get(), 0);
  std::vector<std::string> seen;
  hash_walk(table.get(), [&](hash_entry<int> *e) {
    seen.push_back(e->key);
    // The returned owner is dropped at once, so the entry is gone when the callback returns. The
    // walk must therefore have taken the next link before the call.
    hash_remove(e->key, table.get(), 0);
    return 0;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"d", "i", "e", "a", "b", "c"}));
  EXPECT_EQ(hash_size(table.get()), 0);
}

TEST(HashTable, RemoveUnlinksFromAnyPlaceInTheChain) {
  auto table = hash_create<int>(4);
  for (const char *k : {"a", "e", "i", "m"}) // all in bucket 1
    hash_insert(k, table.get(), 0);
  // New entries go to the head, so the chain is m, i, e, a. The removals below take one from the
  // middle, then the head, then the tail.
  std::unique_ptr<hash_entry<int>> e = hash_remove("i", table.get(), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key, "i");
  // The caller owns the removed entry alone; it must not carry off the rest of the chain.
  EXPECT_EQ(e->next, nullptr);
  EXPECT_EQ(hash_remove("i", table.get(), 0), nullptr);
  EXPECT_EQ(hash_remove("m", table.get(), 0)->key, "m");
  EXPECT_EQ(hash_remove("a", table.get(), 0)->key, "a");
  EXPECT_EQ(keys_in_order(table.get()), (std::vector<std::string>{"e"}));
  EXPECT_EQ(hash_size(table.get()), 1);
  EXPECT_EQ(hash_remove("zz", table.get(), 0), nullptr);
}

TEST(HashTable, FlushEmptiesAndTheTableCanBeFilledAgain) {
  auto table = hash_create<std::unique_ptr<std::string>>(0);
  hash_insert("a", table.get(), 0)->data = std::make_unique<std::string>("1");
  hash_insert("b", table.get(), 0);
  hash_insert("c", table.get(), 0)->data = std::make_unique<std::string>("3");
  std::vector<std::string> freed;
  hash_flush(table.get(), [&](std::unique_ptr<std::string> &data) {
    // The callback also runs for entries whose data is null, as for "b", so it has to check before
    // dereferencing.
    freed.push_back(data ? *data : "(null)");
    data.reset();
  });
  EXPECT_EQ(freed, (std::vector<std::string>{"1", "(null)", "3"}));
  EXPECT_EQ(hash_size(table.get()), 0);
  EXPECT_EQ(hash_search("a", table.get(), 0), nullptr);
  hash_insert("a", table.get(), 0)->data = std::make_unique<std::string>("again");
  EXPECT_EQ(*hash_search("a", table.get(), 0)->data, "again");
  hash_flush(table.get());
  EXPECT_EQ(hash_size(table.get()), 0);
  hash_dispose(std::move(table));
}

TEST(HashTable, CopyKeepsOrderCountsAndEmptyData) {
  auto table = hash_create<std::optional<std::string>>(4);
  for (const char *k : {"a", "b", "e", "d"})
    hash_insert(k, table.get(), 0)->data = std::string("v_") + k;
  hash_insert("b", table.get(), 0)->data.reset();
  // This search raises the hit count of "e" to 1, so that the copied count can be told from a
  // fresh 0.
  hash_search("e", table.get(), 0);

  int copies = 0;
  auto copy = hash_copy(table.get(), [&](const std::optional<std::string> &v) {
    copies++;
    // Dereferencing without a check is right only because the copy function is not called for
    // empty data: four entries, three calls.
    return std::optional<std::string>(*v + "'");
  });
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->bucket_count, 4);
  EXPECT_EQ(hash_size(copy.get()), 4);
  EXPECT_EQ(keys_in_order(copy.get()), keys_in_order(table.get()));
  EXPECT_EQ(copies, 3);
  EXPECT_EQ(copy->chains[1]->key, "e");
  EXPECT_EQ(copy->chains[1]->hit_count, 1);
  EXPECT_EQ(copy->chains[1]->key_hash, hash_string("e"));
  EXPECT_EQ(*hash_search("a", copy.get(), 0)->data, "v_a'");
  EXPECT_FALSE(hash_search("b", copy.get(), 0)->data.has_value());

  // The copy is independent of its source.
  hash_remove("a", table.get(), 0);
  EXPECT_NE(hash_search("a", copy.get(), 0), nullptr);
  EXPECT_EQ(hash_copy<int>(nullptr), nullptr);
}

TEST(HashTable, CopyWithoutACopyFunctionCopiesTheValues) {
  auto table = hash_create<std::string>(0);
  hash_insert("k", table.get(), 0)->data = "text";
  hash_insert("empty", table.get(), 0);
  auto copy = hash_copy(table.get());
  EXPECT_EQ(hash_search("k", copy.get(), 0)->data, "text");
  EXPECT_EQ(hash_search("empty", copy.get(), 0)->data, "");
}

TEST(HashTable, LongChainsAreReleasedWithoutDeepRecursion) {
  auto table = hash_create<int>(1);
  // One bucket puts all 300000 entries in a single chain. Skipping the search keeps filling it
  // linear; otherwise each insert would compare its way along the whole chain.
  for (int i = 0; i < 300000; i++)
    hash_insert(std::to_string(i), table.get(), HASH_SKIP_SEARCH);
  EXPECT_EQ(hash_size(table.get()), 300000);
  // A release that recursed once per entry would nest 300000 calls here and could exhaust the
  // stack.
  table.reset();
}

// Keys are compared in whole-word loads: a key of every length up to past two words must match
// itself and no key that differs from it in one byte, wherever that byte is.
TEST(HashTable, KeysDifferingInAnyOneByteAreDistinct) {
  // Lengths 0 to 20 fall below, on and past the 8 and 16 byte boundaries, so both the whole-word
  // loads and the leftover bytes are exercised.
  for (std::size_t n = 0; n <= 20; n++) {
    const std::string key(n, 'k');
    EXPECT_TRUE(hash_detail::same_key(key, std::string(n, 'k'))) << n;
    EXPECT_FALSE(hash_detail::same_key(key, std::string(n + 1, 'k'))) << n;
    for (std::size_t i = 0; i < n; i++) {
      std::string other = key;
      other[i] = 'x';
      EXPECT_FALSE(hash_detail::same_key(key, other)) << n << " at " << i;
    }
  }
}

} // namespace
