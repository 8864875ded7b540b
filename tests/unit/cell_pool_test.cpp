// The fixed-size cell pool: cells are distinct and aligned, survive any order of release, and
// the blocks are kept or go back once their cells are free again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "cell_pool.h"

namespace {

// A size no record of the shell has, so that no other user of the pool shares its blocks.
using pool = cell_pool<72>;

#ifndef __SANITIZE_ADDRESS__

TEST(CellPool, CellsAreDistinctAlignedAndWritable) {
  const std::size_t start = pool::blocks();
  const std::size_t n = 3 * pool::cells_in_a_block() + 5;
  std::vector<void *> cells;
  for (std::size_t i = 0; i < n; i++) {
    void *p = pool::take();
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    std::memset(p, static_cast<int>(i & 0xff), 72);
    cells.push_back(p);
  }
  EXPECT_EQ(std::set<void *>(cells.begin(), cells.end()).size(), n);
  for (std::size_t i = 0; i < n; i++)
    ASSERT_EQ(static_cast<unsigned char *>(cells[i])[71], static_cast<unsigned char>(i & 0xff));
  EXPECT_GE(pool::blocks(), start + 3);
  for (void *p : cells)
    pool::give(p);
  // One block with room stays for the next cell; the others are kept empty for reuse.
  EXPECT_LE(pool::blocks(), 1u);
  EXPECT_GE(pool::spare_blocks(), 2u);
}

TEST(CellPool, EmptyBlocksKeptAreBounded) {
  const std::size_t n = (pool::max_spare_blocks + 10) * pool::cells_in_a_block();
  std::vector<void *> cells;
  for (std::size_t i = 0; i < n; i++)
    cells.push_back(pool::take());
  EXPECT_EQ(pool::spare_blocks(), 0u);
  for (void *p : cells)
    pool::give(p);
  EXPECT_LE(pool::blocks(), 1u);
  EXPECT_EQ(pool::spare_blocks(), pool::max_spare_blocks);
  // Taking again uses the kept blocks first.
  void *p = pool::take();
  EXPECT_LE(pool::spare_blocks(), pool::max_spare_blocks);
  pool::give(p);
}

TEST(CellPool, ReleaseInAnyOrderReturnsTheBlocks) {
  std::mt19937 rng(7);
  std::vector<void *> live;
  // Rounds of taking and giving back at random, the set of live cells growing and shrinking
  // across block boundaries.
  for (int round = 0; round < 40; round++) {
    std::size_t grow = rng() % (2 * pool::cells_in_a_block());
    for (std::size_t i = 0; i < grow; i++)
      live.push_back(pool::take());
    std::shuffle(live.begin(), live.end(), rng);
    std::size_t shrink = rng() % (live.size() + 1);
    for (std::size_t i = 0; i < shrink; i++) {
      pool::give(live.back());
      live.pop_back();
    }
    ASSERT_EQ(std::set<void *>(live.begin(), live.end()).size(), live.size());
    // Never more blocks than the live cells need, plus the one kept with room.
    ASSERT_LE(pool::blocks(), live.size() + 1);
  }
  for (void *p : live)
    pool::give(p);
  EXPECT_LE(pool::blocks(), 1u);
  // A cell given back is handed out again.
  void *a = pool::take();
  pool::give(a);
  EXPECT_EQ(pool::take(), a);
  pool::give(a);
}

#endif

} // namespace
