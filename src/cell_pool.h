// Fixed-size cells for the records the shell makes and drops by the thousand at a time (the words
// and list cells of an expanded command line, a glob over a large directory). While few of a
// size are in use they come from the general allocator, as every other record does, so that a
// start, a small script and its forked children touch the pages they always did. Past a
// threshold they are carved from page-sized blocks of an address range reserved for them, so
// that taking and giving back a cell costs a few instructions instead of a trip through the
// general allocator, whose per-size caches hold only a handful of blocks. A cell is known to be
// the pool's by its address.
//
// A block whose cells are all free again is kept for reuse, up to a bound, and past that its
// memory goes back to the system: a loop that makes and drops the same tens of thousands of
// words every round neither asks for memory again nor has it faulted in again, and a single
// large expansion leaves no more than the bound behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace cell_region {

inline constexpr std::size_t block_size = 4096;

// The reserved range, [base, base + size); empty until the first block is asked for.
inline std::uintptr_t base = 0;
inline std::uintptr_t size = 0;

inline bool contains(const void *p) noexcept {
  return reinterpret_cast<std::uintptr_t>(p) - base < size;
}

// A block of the range, aligned to its size; null when the range cannot be had or is used up.
void *take_block() noexcept;
// Gives a block's memory back to the system; its place in the range is used again.
void give_block(void *block) noexcept;

} // namespace cell_region

template <std::size_t CellSize> class cell_pool {
public:
  // Cells in use, of this size, below which they come from the general allocator.
  static constexpr std::size_t bulk_threshold = 2048;
  // A mebibyte of empty blocks at most.
  static constexpr std::size_t max_spare_blocks = 256;

  static void *take() {
#ifdef __SANITIZE_ADDRESS__
    return ::operator new(CellSize);
#else
    if (++in_use_ <= bulk_threshold)
      return ::operator new(CellSize);
    block *b = open_;
    if (b == nullptr && (b = new_block()) == nullptr)
      return ::operator new(CellSize);
    void *p = b->free_cells;
    if (p != nullptr)
      b->free_cells = *static_cast<void **>(p);
    else
      p = reinterpret_cast<char *>(b) + first_offset + b->carved++ * cell_size;
    if (++b->live == cells_per_block)
      unlink(b);
    return p;
#endif
  }

  static void give(void *p) noexcept {
#ifdef __SANITIZE_ADDRESS__
    ::operator delete(p);
#else
    in_use_--;
    if (!cell_region::contains(p)) {
      ::operator delete(p);
      return;
    }
    block *b = reinterpret_cast<block *>(reinterpret_cast<std::uintptr_t>(p) &
                                         ~(cell_region::block_size - 1));
    *static_cast<void **>(p) = b->free_cells;
    b->free_cells = p;
    if (b->live-- == cells_per_block)
      link_front(b);
    else if (b->live == 0 && (b->prev != nullptr || b->next != nullptr))
      release(b);
#endif
  }

  // For tests: the blocks in use (with cells handed out, or the one kept with room), the empty
  // ones kept for reuse, and the cells of a block.
  static std::size_t blocks() noexcept { return block_count_; }
  static std::size_t spare_blocks() noexcept { return spare_count_; }
  static constexpr std::size_t cells_in_a_block() noexcept { return cells_per_block; }

private:
  struct block {
    block *prev;
    block *next;
    void *free_cells;   // given back, linked through their first word
    std::size_t live;   // handed out and not given back
    std::size_t carved; // cells handed out at least once, from the front of the block
  };

  static constexpr std::size_t round_up(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
  }
  static constexpr std::size_t cell_size =
      round_up(CellSize < sizeof(void *) ? sizeof(void *) : CellSize, alignof(std::max_align_t) / 2);
  static constexpr std::size_t first_offset = round_up(sizeof(block), alignof(std::max_align_t));
  static constexpr std::size_t cells_per_block = (cell_region::block_size - first_offset) / cell_size;
  static_assert(cells_per_block > 1);

  static inline std::size_t in_use_ = 0;
  // Blocks with at least one free cell, the one to take from first at the head.
  static inline block *open_ = nullptr;
  static inline std::size_t block_count_ = 0;
  // Empty blocks, linked through `next`.
  static inline block *spare_ = nullptr;
  static inline std::size_t spare_count_ = 0;

  static block *new_block() noexcept {
    block *b = spare_;
    if (b != nullptr) {
      spare_ = b->next;
      spare_count_--;
    } else if ((b = static_cast<block *>(cell_region::take_block())) == nullptr) {
      return nullptr;
    }
    b->prev = b->next = nullptr;
    b->free_cells = nullptr;
    b->live = 0;
    b->carved = 0;
    open_ = b;
    block_count_++;
    return b;
  }

  static void link_front(block *b) noexcept {
    b->prev = nullptr;
    b->next = open_;
    if (open_ != nullptr)
      open_->prev = b;
    open_ = b;
  }

  static void unlink(block *b) noexcept {
    if (b->prev != nullptr)
      b->prev->next = b->next;
    else
      open_ = b->next;
    if (b->next != nullptr)
      b->next->prev = b->prev;
    b->prev = b->next = nullptr;
  }

  static void release(block *b) noexcept {
    unlink(b);
    block_count_--;
    if (spare_count_ < max_spare_blocks) {
      b->next = spare_;
      spare_ = b;
      spare_count_++;
      return;
    }
    cell_region::give_block(b);
  }
};
