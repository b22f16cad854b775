#include "sortprint/work_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Blocks follow one another at their alignment; a rewind to a mark gives the
// space after it back, and the next block takes it again.
TEST(WorkMemory, BlocksFollowOneAnotherAndARewindGivesTheirSpaceBack) {
  vx::WorkMemory work(size_t{4} << 20);
  char* a = static_cast<char*>(work.allocate(10, 1));
  char* b = static_cast<char*>(work.allocate(100, 64));
  EXPECT_TRUE(work.holds(a));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
  EXPECT_EQ(b, a + 64);  // the block begins on a large-page boundary
  EXPECT_EQ(work.used(), 164u);
  const size_t mark = work.mark();
  char* c = static_cast<char*>(work.allocate(1000, 8));
  std::memset(c, 'x', 1000);
  work.rewind(mark);
  EXPECT_EQ(work.allocate(8, 8), c);
  work.clear();
  EXPECT_EQ(work.allocate(1, 1), a);
}

// What does not fit in the reserved space comes from the heap and goes back
// there; without any reserved space everything does.
TEST(WorkMemory, WhatDoesNotFitComesFromTheHeap) {
  for (size_t reserve : {size_t{1} << 20, size_t{0}}) {
    vx::WorkMemory work(reserve);
    std::pmr::vector<int> small(1000, 7, &work);
    EXPECT_EQ(work.holds(small.data()), reserve > 0);
    std::pmr::vector<char> large((size_t{3} << 20), 'y', &work);
    EXPECT_FALSE(work.holds(large.data()));
    EXPECT_EQ(large.back(), 'y');
    EXPECT_EQ(small.back(), 7);
    large = std::pmr::vector<char>(&work);  // back to the heap
  }
}

}  // namespace
