// The fixed-size cell pool: the general allocator serves the first cells, the pool's range those
// past the threshold; cells are distinct, aligned and writable, survive any order of release,
// and the blocks are kept or given back once their cells are free again.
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

// Holds the threshold's worth of cells from the general allocator for the length of a test, so
// that the cells the test takes come from the pool.
class CellPool : public testing::Test {
protected:
  void SetUp() override {
    for (std::size_t i = 0; i < pool::bulk_threshold; i++)
      below_.push_back(pool::take());
  }
  void TearDown() override {
    for (void *p : below_)
      pool::give(p);
  }

  std::vector<void *> below_;
};

TEST_F(CellPool, TheFirstCellsComeFromTheGeneralAllocator) {
  for (void *p : below_)
    EXPECT_FALSE(cell_region::contains(p));
  void *p = pool::take();
  EXPECT_TRUE(cell_region::contains(p));
  pool::give(p);
}

TEST_F(CellPool, CellsAreDistinctAlignedAndWritable) {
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
  EXPECT_GE(pool::blocks(), 3u);
  for (void *p : cells)
    pool::give(p);
  // One block with room stays for the next cell; the others are kept empty for reuse.
  EXPECT_LE(pool::blocks(), 1u);
  EXPECT_GE(pool::spare_blocks(), 2u);
}

TEST_F(CellPool, EmptyBlocksKeptAreBounded) {
  const std::size_t n = (pool::max_spare_blocks + 10) * pool::cells_in_a_block();
  std::vector<void *> cells;
  for (std::size_t i = 0; i < n; i++)
    cells.push_back(pool::take());
  EXPECT_EQ(pool::spare_blocks(), 0u);
  for (void *p : cells)
    pool::give(p);
  EXPECT_LE(pool::blocks(), 1u);
  EXPECT_EQ(pool::spare_blocks(), pool::max_spare_blocks);
  // The blocks given back to the system are used again, zero-filled, and work as new.
  cells.clear();
  for (std::size_t i = 0; i < n; i++) {
    void *p = pool::take();
    std::memset(p, 0x5a, 72);
    cells.push_back(p);
  }
  EXPECT_EQ(std::set<void *>(cells.begin(), cells.end()).size(), n);
  for (void *p : cells)
    pool::give(p);
}

TEST_F(CellPool, ReleaseInAnyOrderReturnsTheBlocks) {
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
