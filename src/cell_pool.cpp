// The address range the cell pools carve their blocks from: reserved without memory at the first
// block, made usable a few blocks at a time, its blocks handed back to the system one by one and
// their places kept on a stack for reuse.
#include "cell_pool.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

constexpr std::size_t reserved_size = std::size_t(256) << 20;
constexpr std::size_t region_blocks = reserved_size / cell_region::block_size;
// Blocks made usable at a time.
constexpr std::size_t commit_size = 16 * cell_region::block_size;

// What of the range has been handed out at least once, and how much is usable.
std::uintptr_t carved_end = 0;
std::uintptr_t usable_end = 0;
bool reserve_failed = false;

// Blocks given back, by their number in the range. The stack is zero-filled data, touched only
// as deep as it grows.
std::uint32_t returned[region_blocks];
std::size_t returned_count = 0;

bool reserve() noexcept {
  if (reserve_failed)
    return false;
  void *m = mmap(nullptr, reserved_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (m == MAP_FAILED) {
    reserve_failed = true;
    return false;
  }
  // Aligned to the block size, as every mapping is to the page size.
  static_assert(cell_region::block_size == 4096);
  cell_region::base = reinterpret_cast<std::uintptr_t>(m);
  cell_region::size = reserved_size;
  carved_end = usable_end = cell_region::base;
  return true;
}

} // namespace

void *cell_region::take_block() noexcept {
  if (returned_count > 0)
    return reinterpret_cast<void *>(base + std::uintptr_t(returned[--returned_count]) * block_size);
  if (base == 0 && !reserve())
    return nullptr;
  if (carved_end == usable_end) {
    if (usable_end == base + size ||
        mprotect(reinterpret_cast<void *>(usable_end), commit_size, PROT_READ | PROT_WRITE) != 0)
      return nullptr;
    usable_end += commit_size;
  }
  void *b = reinterpret_cast<void *>(carved_end);
  carved_end += block_size;
  return b;
}

void cell_region::give_block(void *block) noexcept {
  // The pages read as zeros when the block is taken again.
  madvise(block, block_size, MADV_DONTNEED);
  returned[returned_count++] =
      static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(block) - base) / block_size);
}
