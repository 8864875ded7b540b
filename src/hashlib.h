// The one string-keyed hash table of the shell (variables, functions, aliases, remembered
// commands, associative arrays). Its bucket count never changes, and the order of its entries
// (bucket by bucket, newest first within a bucket) is the order in which they are listed.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "list.h"
#include "record_cache.h"

// hash_insert: the caller knows the key is absent, so do not search first.
inline constexpr int HASH_SKIP_SEARCH = 0x1;
// hash_search: a missing key gets a new entry instead of a null result.
inline constexpr int HASH_CREATE = 0x2;

// Buckets of a table created with a count of 0.
inline constexpr int DEFAULT_HASH_BUCKETS = 64;

// FNV-1 from 0, each byte taken as a signed char: the listing order of every table depends on it.
// Inline, and usable at compile time for names the shell itself looks up.
constexpr std::uint32_t hash_string(std::string_view key) {
  std::uint32_t h = 0;
  for (char c : key) {
    // Bytes are widened as signed chars, so 0xE9 enters as 0xFFFFFFE9.
    auto byte = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    h = (h * 16777619u) ^ byte;
  }
  return h;
}

template <class T> struct hash_entry {
  std::unique_ptr<hash_entry> next;
  std::string key;
  T data{};
  std::uint32_t key_hash = 0;
  int hit_count = 0;

  hash_entry() = default;
  // Made with its key: building the key in place costs less than assigning it afterwards.
  template <class K>
  hash_entry(K &&k, std::uint32_t h) : key(std::forward<K>(k)), key_hash(h) {}

  ~hash_entry() { list_release(next); }

  static void *operator new(std::size_t size) { return record_cache<hash_entry>::take(size); }
  static void operator delete(void *p) noexcept { record_cache<hash_entry>::give(p); }
};

template <class T> struct hash_table {
  std::unique_ptr<std::unique_ptr<hash_entry<T>>[]> chains;
  int bucket_count;
  int entry_count = 0;

  explicit hash_table(int buckets)
      : chains(std::make_unique<std::unique_ptr<hash_entry<T>>[]>(buckets)), bucket_count(buckets) {
  }
  ~hash_table() {
    for (int i = 0; i < bucket_count; i++)
      list_release(chains[i]);
  }
  hash_table(const hash_table &) = delete;
  hash_table &operator=(const hash_table &) = delete;
};

// A new empty table of `buckets` buckets (a power of two), or of 64 when `buckets` is 0.
template <class T> std::unique_ptr<hash_table<T>> hash_create(int buckets) {
  return std::make_unique<hash_table<T>>(buckets == 0 ? DEFAULT_HASH_BUCKETS : buckets);
}

template <class T> int hash_bucket(std::string_view key, const hash_table<T> *table) {
  return static_cast<int>(hash_string(key) & static_cast<std::uint32_t>(table->bucket_count - 1));
}

template <class T> int hash_size(const hash_table<T> *table) {
  return table ? table->entry_count : 0;
}

namespace hash_detail {
// Keys are mostly short names: comparing them here in a few whole-word loads (the last of which
// may overlap the one before) keeps the lookups free of library calls and byte loops, which would
// cost more than the comparison itself.
inline bool same_key(const std::string &a, std::string_view b) {
  const std::size_t n = b.size();
  if (a.size() != n)
    return false;
  const char *p = a.data();
  const char *q = b.data();
  if (n >= 8) {
    std::uint64_t x, y;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&x, p + i, 8);
      std::memcpy(&y, q + i, 8);
      if (x != y)
        return false;
    }
    std::memcpy(&x, p + n - 8, 8);
    std::memcpy(&y, q + n - 8, 8);
    return x == y;
  }
  if (n >= 4) {
    std::uint32_t x, y, u, v;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, q, 4);
    std::memcpy(&u, p + n - 4, 4);
    std::memcpy(&v, q + n - 4, 4);
    return x == y && u == v;
  }
  for (std::size_t i = 0; i < n; i++)
    if (p[i] != q[i])
      return false;
  return true;
}

template <class T>
hash_entry<T> *find(std::string_view key, std::uint32_t h, const hash_table<T> *table) {
  int bucket = static_cast<int>(h & static_cast<std::uint32_t>(table->bucket_count - 1));
  for (hash_entry<T> *e = table->chains[bucket].get(); e; e = e->next.get())
    if (e->key_hash == h && same_key(e->key, key))
      return e;
  return nullptr;
}

// The key is a std::string to move in or a view to copy from.
template <class T, class K>
hash_entry<T> *add_at_head(K &&key, std::uint32_t h, hash_table<T> *table) {
  std::unique_ptr<hash_entry<T>> e(new hash_entry<T>(std::forward<K>(key), h));
  auto &head = table->chains[h & static_cast<std::uint32_t>(table->bucket_count - 1)];
  e->next = std::move(head);
  head = std::move(e);
  table->entry_count++;
  return head.get();
}
} // namespace hash_detail

// The entry for `key`, counted as a hit; with HASH_CREATE a missing key gets a new entry (with
// empty data) at the head of its chain. Null when the key is absent.
template <class T>
hash_entry<T> *hash_search(std::string_view key, hash_table<T> *table, int flags) {
  if (!table || (table->entry_count == 0 && !(flags & HASH_CREATE)))
    return nullptr;
  std::uint32_t h = hash_string(key);
  if (hash_entry<T> *e = hash_detail::find(key, h, table)) {
    e->hit_count++;
    return e;
  }
  if (!(flags & HASH_CREATE))
    return nullptr;
  return hash_detail::add_at_head(std::string(key), h, table);
}

// The existing entry for `key` (unless HASH_SKIP_SEARCH), else a new one at the head of its chain.
template <class T> hash_entry<T> *hash_insert(std::string key, hash_table<T> *table, int flags) {
  if (!table)
    return nullptr;
  if (!(flags & HASH_SKIP_SEARCH))
    if (hash_entry<T> *e = hash_search(key, table, 0))
      return e;
  std::uint32_t h = hash_string(key);
  return hash_detail::add_at_head(std::move(key), h, table);
}

// A new entry for `key`, which the caller knows to be absent, at the head of its chain; the key
// is copied straight into the entry.
template <class T> hash_entry<T> *hash_insert_new(std::string_view key, hash_table<T> *table) {
  return hash_detail::add_at_head(key, hash_string(key), table);
}

namespace hash_detail {
// hash_remove for a key whose hash is known.
template <class T>
std::unique_ptr<hash_entry<T>> remove(std::string_view key, std::uint32_t h, hash_table<T> *table) {
  if (!table || table->entry_count == 0)
    return nullptr;
  std::unique_ptr<hash_entry<T>> *link =
      &table->chains[h & static_cast<std::uint32_t>(table->bucket_count - 1)];
  for (; *link; link = &(*link)->next) {
    hash_entry<T> *e = link->get();
    if (e->key_hash == h && hash_detail::same_key(e->key, key)) {
      std::unique_ptr<hash_entry<T>> found = std::move(*link);
      *link = std::move(found->next);
      table->entry_count--;
      return found;
    }
  }
  return nullptr;
}
} // namespace hash_detail

// Unlinks the entry for `key` and hands it to the caller; null when absent.
template <class T>
std::unique_ptr<hash_entry<T>> hash_remove(std::string_view key, hash_table<T> *table, int) {
  return hash_detail::remove(key, hash_string(key), table);
}

// Removes every entry, handing each one's data to `free_data` (which takes a T&) first; the
// table stays, empty, ready to be filled again.
template <class T, class F> void hash_flush(hash_table<T> *table, F &&free_data) {
  if (!table || table->entry_count == 0)
    return;
  for (int i = 0; i < table->bucket_count; i++) {
    for (hash_entry<T> *e = table->chains[i].get(); e; e = e->next.get())
      free_data(e->data);
    list_release(table->chains[i]);
  }
  table->entry_count = 0;
}

// Removes every entry; the data goes with its entry.
template <class T> void hash_flush(hash_table<T> *table) {
  hash_flush(table, [](T &) {});
}

template <class T> void hash_dispose(std::unique_ptr<hash_table<T>> table) { table.reset(); }

// Calls `f` with every entry, bucket 0 first and each chain from its head, until `f` returns a
// negative value. `f` may remove the entry it is given.
template <class T, class F> void hash_walk(hash_table<T> *table, F &&f) {
  if (!table || table->entry_count == 0)
    return;
  for (int i = 0; i < table->bucket_count; i++) {
    hash_entry<T> *next;
    for (hash_entry<T> *e = table->chains[i].get(); e; e = next) {
      next = e->next.get();
      if (f(e) < 0)
        return;
    }
  }
}

template <class T, class F> void hash_walk(const hash_table<T> *table, F &&f) {
  if (!table || table->entry_count == 0)
    return;
  for (int i = 0; i < table->bucket_count; i++)
    for (const hash_entry<T> *e = table->chains[i].get(); e; e = e->next.get())
      if (f(e) < 0)
        return;
}

// A table with the same buckets and the same entries in the same order; each entry's data is
// `copy_data(const T&)` of the original's, except that empty data (a null pointer, an empty
// optional) stays empty.
template <class T, class F>
std::unique_ptr<hash_table<T>> hash_copy(const hash_table<T> *table, F &&copy_data) {
  if (!table)
    return nullptr;
  auto copy = std::make_unique<hash_table<T>>(table->bucket_count);
  for (int i = 0; i < table->bucket_count; i++) {
    std::unique_ptr<hash_entry<T>> *tail = &copy->chains[i];
    for (const hash_entry<T> *e = table->chains[i].get(); e; e = e->next.get()) {
      auto n = std::make_unique<hash_entry<T>>();
      n->key = e->key;
      if constexpr (std::is_constructible_v<bool, const T &>) {
        if (static_cast<bool>(e->data))
          n->data = copy_data(e->data);
      } else {
        n->data = copy_data(e->data);
      }
      n->key_hash = e->key_hash;
      n->hit_count = e->hit_count;
      *tail = std::move(n);
      tail = &(*tail)->next;
    }
  }
  copy->entry_count = table->entry_count;
  return copy;
}

// As above, copying the data with T's own copy.
template <class T> std::unique_ptr<hash_table<T>> hash_copy(const hash_table<T> *table) {
  return hash_copy(table, [](const T &data) { return T(data); });
}
