// Sorting names by their bytes, as strcmp orders them, without comparing whole strings: each
// name gets an eight-byte key from the bytes after the prefix all of them share, the keys are
// radix-sorted, and only names whose keys agree are compared further.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/glob/kept_lease.h"
#include "lib/sh/strvec.h"

// A string to sort, by the index it has among the strings, with its eight-byte key.
struct keyed_index {
  std::uint64_t key;
  std::size_t index;
};

// An empty vector of keys for one sort, lent from the room the last sort left.
kept_lease<std::vector<keyed_index>> lease_sort_order();

// The eight bytes of `s` from `from` on as one big-endian number, zero bytes past its end.
std::uint64_t byte_key(std::string_view s, std::size_t from);

// Sorts by key, stably.
void radix_sort_by_key(std::vector<keyed_index> &order);

// The length of the prefix all the strings share; `strings[i]` is anything a string_view is
// made from.
template <class Strings> std::size_t common_prefix_length(const Strings &strings) {
  const std::string_view first = strings[0];
  std::size_t common = first.size();
  for (std::size_t i = 1; i < strings.size(); i++) {
    const std::string_view s = strings[i];
    if (s.compare(0, common, first, 0, common) != 0)
      common = static_cast<std::size_t>(
          std::mismatch(first.begin(), first.begin() + std::min(common, s.size()), s.begin())
              .first -
          first.begin());
  }
  return common;
}

// Puts the strings' indexes, with their keys, into `order` (empty), in strcmp's order (none of
// the strings holds a zero byte, and there is at least one).
template <class Strings> void byte_order(const Strings &strings, std::vector<keyed_index> &order) {
  // Below this many strings the comparison sort is the cheaper one.
  constexpr std::size_t radix_sort_threshold = 64;
  const std::size_t common = common_prefix_length(strings);
  const std::size_t keyed_length = common + 8;
  auto tail_less = [&strings, keyed_length](const keyed_index &a, const keyed_index &b) {
    const std::string_view sa = strings[a.index], sb = strings[b.index];
    return sa.substr(std::min(sa.size(), keyed_length)) <
           sb.substr(std::min(sb.size(), keyed_length));
  };
  order.reserve(strings.size());
  for (std::size_t i = 0; i < strings.size(); i++)
    order.push_back({byte_key(strings[i], common), i});
  if (order.size() < radix_sort_threshold) {
    std::sort(order.begin(), order.end(), [&tail_less](const keyed_index &a, const keyed_index &b) {
      return a.key != b.key ? a.key < b.key : tail_less(a, b);
    });
    return;
  }
  radix_sort_by_key(order);
  // Strings whose keys agree are ordered by the rest of their bytes.
  for (auto run = order.begin(); run != order.end();) {
    auto end = std::find_if(run + 1, order.end(),
                            [key = run->key](const keyed_index &k) { return k.key != key; });
    if (end - run > 1)
      std::sort(run, end, tail_less);
    run = end;
  }
}

// Puts the names into the order of `order`, which holds their indexes, in place; the indexes
// in `order` are used up.
void take_order(string_vector &names, std::vector<keyed_index> &order);

// Sorts the names by their bytes.
void sort_by_bytes(string_vector &names);
