// The radix sort of keyed names and the vectors of keys kept between sorts.
#include "lib/glob/byte_sort.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace {

// Vectors with room for more keys than this are freed as usual.
constexpr std::size_t max_kept_keys = 65536;
// The sorted order, and the radix sort's second vector: made when first used, so that a start
// has nothing to do for them.
std::vector<keyed_index> &kept_order() {
  static std::vector<keyed_index> keys;
  return keys;
}
std::vector<keyed_index> &kept_moved() {
  static std::vector<keyed_index> keys;
  return keys;
}

bool small_enough(const std::vector<keyed_index> &keys) { return keys.capacity() <= max_kept_keys; }

} // namespace

kept_lease<std::vector<keyed_index>> lease_sort_order() {
  return kept_lease<std::vector<keyed_index>>(kept_order(), small_enough);
}

std::uint64_t byte_key(std::string_view s, std::size_t from) {
  std::uint64_t key = 0;
  if (s.size() - from >= sizeof key)
    std::memcpy(&key, s.data() + from, sizeof key);
  else
    std::memcpy(&key, s.data() + from, s.size() - from);
  if constexpr (std::endian::native == std::endian::little)
    key = __builtin_bswap64(key);
  return key;
}

// Least significant byte first: one counting pass for all eight bytes and one distributing
// pass for each byte in which the keys differ.
void radix_sort_by_key(std::vector<keyed_index> &order) {
  constexpr int key_bytes = 8;
  const std::size_t n = order.size();
  if (n < 2)
    return;
  // On the stack: a block this large asked of the allocator in every sort would have it sort
  // all its small free blocks each time.
  std::array<std::size_t, key_bytes * 256> counts{};
  for (const keyed_index &k : order) {
#pragma GCC unroll 8
    for (int d = 0; d < key_bytes; d++)
      counts[d * 256 + (k.key >> (8 * d) & 0xff)]++;
  }
  kept_lease<std::vector<keyed_index>> lease(kept_moved(), small_enough);
  std::vector<keyed_index> &moved = lease.get();
  moved.resize(n);
  for (int d = 0; d < key_bytes; d++) {
    std::size_t *count = &counts[d * 256];
    if (count[order[0].key >> (8 * d) & 0xff] == n)
      continue;
    std::size_t at = 0;
    for (int b = 0; b < 256; b++)
      at += std::exchange(count[b], at);
    for (const keyed_index &k : order)
      moved[count[k.key >> (8 * d) & 0xff]++] = k;
    order.swap(moved);
  }
}

// Each cycle of the permutation is followed once, its entries in `order` marked as they are
// done. A second vector of names would double what a large directory costs at its largest.
void take_order(string_vector &names, std::vector<keyed_index> &order) {
  constexpr std::size_t done = static_cast<std::size_t>(-1);
  for (std::size_t start = 0; start < order.size(); start++) {
    if (order[start].index == done)
      continue;
    // Position `at` receives the name now at order[at].index.
    std::string held = std::move(names[start]);
    std::size_t at = start;
    for (;;) {
      std::size_t from = std::exchange(order[at].index, done);
      if (from == start) {
        names[at] = std::move(held);
        break;
      }
      names[at] = std::move(names[from]);
      at = from;
    }
  }
}

void sort_by_bytes(string_vector &names) {
  if (names.size() < 2)
    return;
  auto order = lease_sort_order();
  byte_order(names, order.get());
  take_order(names, order.get());
}
