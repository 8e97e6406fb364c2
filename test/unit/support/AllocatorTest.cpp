// BumpPtrAllocator: alignment, slab reuse, oversized requests, reset.
#include "AllocationCounter.h"

#include <oskel/Allocator.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using oskel::BumpPtrAllocator;
using oskel_test::AllocationScope;

namespace {

bool aligned(const void *p, std::size_t align) {
  return reinterpret_cast<std::uintptr_t>(p) % align == 0;
}

TEST(BumpPtrAllocator, EveryRequestIsAlignedAndDisjoint) {
  BumpPtrAllocator alloc;
  struct Block {
    unsigned char *Start;
    std::size_t Size;
    unsigned char Fill;
  };
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < 2000; ++i) {
    std::size_t align = std::size_t(1) << (i % 7);
    std::size_t size = 1 + i % 13;
    auto *p = static_cast<unsigned char *>(alloc.Allocate(size, align));
    ASSERT_TRUE(aligned(p, align)) << i;
    unsigned char fill = static_cast<unsigned char>(i * 7 + 1);
    std::memset(p, fill, size);
    blocks.push_back({p, size, fill});
  }
  // A block that overlapped a later one would have lost its fill.
  for (const Block &b : blocks)
    for (std::size_t k = 0; k < b.Size; ++k)
      ASSERT_EQ(b.Start[k], b.Fill);
  EXPECT_GT(alloc.getTotalMemory(), BumpPtrAllocator::SlabSize);
}

TEST(BumpPtrAllocator, SmallObjectsShareSlabs) {
  BumpPtrAllocator alloc;
  AllocationScope scope;
  for (int i = 0; i < 1000; ++i)
    *alloc.Allocate<std::uint32_t>() = static_cast<std::uint32_t>(i);
  // 4000 bytes with padding fit in one or two slabs, plus the slab list's own growth.
  EXPECT_LE(scope.count(), 4u);
  EXPECT_LE(alloc.getTotalMemory(), 2 * BumpPtrAllocator::SlabSize);
}

TEST(BumpPtrAllocator, OversizedRequestGetsItsOwnSlab) {
  BumpPtrAllocator alloc;
  char *small = static_cast<char *>(alloc.Allocate(16, 8));
  char *big = static_cast<char *>(alloc.Allocate(3 * BumpPtrAllocator::SlabSize, 64));
  ASSERT_TRUE(aligned(big, 64));
  std::memset(big, 0xAB, 3 * BumpPtrAllocator::SlabSize);
  // The current slab keeps serving small requests after the big one.
  char *next = static_cast<char *>(alloc.Allocate(16, 8));
  EXPECT_EQ(next, small + 16);
}

TEST(BumpPtrAllocator, CopyStringAndReset) {
  BumpPtrAllocator alloc;
  const char *copy = alloc.copyString("a\0b", 3);
  EXPECT_EQ(std::memcmp(copy, "a\0b\0", 4), 0);
  EXPECT_STREQ(alloc.copyString("", 0), "");
  alloc.Reset();
  EXPECT_EQ(alloc.getTotalMemory(), 0u);
  EXPECT_EQ(alloc.getBytesAllocated(), 0u);
  BumpPtrAllocator moved(std::move(alloc));
  EXPECT_NE(moved.Allocate(8, 8), nullptr);
}

} // namespace
