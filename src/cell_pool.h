// Fixed-size cells for the records the shell makes and drops by the thousand at a time (the words
// and list cells of an expanded command line, a glob over a large directory): carved from
// aligned blocks, so that taking and giving back a cell costs a few instructions instead of a
// trip through the general allocator, whose per-size caches hold only a handful of blocks.
// A block whose cells are all free again is kept for reuse, up to a bound, and past that goes
// back to the allocator, unless it is the only one with room: a loop that makes and drops the
// same tens of thousands of words every round then neither asks the allocator again nor has the
// memory returned to the system and faulted in again, and a single large expansion leaves no
// more than the bound behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

template <std::size_t CellSize> class cell_pool {
public:
  static void *take() {
#ifdef __SANITIZE_ADDRESS__
    return ::operator new(CellSize);
#else
    block *b = open_;
    if (b == nullptr)
      b = new_block();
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
    block *b = reinterpret_cast<block *>(reinterpret_cast<std::uintptr_t>(p) & ~(block_size - 1));
    *static_cast<void **>(p) = b->free_cells;
    b->free_cells = p;
    if (b->live-- == cells_per_block)
      link_front(b);
    else if (b->live == 0 && (b->prev != nullptr || b->next != nullptr))
      release(b);
#endif
  }

  // The blocks in use (with cells handed out, or the one kept with room) and the empty ones
  // kept for reuse, for tests.
  static std::size_t blocks() noexcept { return block_count_; }
  static std::size_t spare_blocks() noexcept { return spare_count_; }
  static constexpr std::size_t cells_in_a_block() noexcept { return cells_per_block; }
  static constexpr std::size_t max_spare_blocks = 64;

private:
  static constexpr std::size_t block_size = 16384;

  struct block {
    block *prev;
    block *next;
    void *free_cells; // given back, linked through their first word
    std::size_t live; // handed out and not given back
    std::size_t carved; // cells handed out at least once, from the front of the block
  };

  static constexpr std::size_t round_up(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
  }
  static constexpr std::size_t cell_size =
      round_up(CellSize < sizeof(void *) ? sizeof(void *) : CellSize, alignof(std::max_align_t) / 2);
  static constexpr std::size_t first_offset = round_up(sizeof(block), alignof(std::max_align_t));
  static constexpr std::size_t cells_per_block = (block_size - first_offset) / cell_size;
  static_assert(cells_per_block > 1);

  // Blocks with at least one free cell, the one to take from first at the head.
  static inline block *open_ = nullptr;
  static inline std::size_t block_count_ = 0;
  // Empty blocks, linked through `next`.
  static inline block *spare_ = nullptr;
  static inline std::size_t spare_count_ = 0;

  static block *new_block() {
    block *b = spare_;
    if (b != nullptr) {
      spare_ = b->next;
      spare_count_--;
    } else {
      b = static_cast<block *>(::operator new(block_size, std::align_val_t(block_size)));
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
    ::operator delete(b, std::align_val_t(block_size));
  }
};
