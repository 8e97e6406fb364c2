// The slow path and slab bookkeeping of the bump allocator.
#include <oskel/Allocator.h>
#include <oskel/ErrorHandling.h>

#include <utility>

namespace oskel {

// Manages the slabs behind a bump allocator, where Cur and End bound the free part of the current
// slab. allocateSlow adds memory: a fixed-size slab for ordinary requests, a dedicated one for
// oversized requests. Nothing is freed singly; Reset releases all slabs at once. Moving passes the
// slabs on and empties the source, so none is deleted twice.
BumpPtrAllocator::BumpPtrAllocator(BumpPtrAllocator &&other) noexcept
    : Cur(other.Cur), End(other.End), Slabs(std::move(other.Slabs)),
      LargeSlabs(std::move(other.LargeSlabs)), BytesAllocated(other.BytesAllocated) {
  other.Cur = other.End = nullptr;
  other.Slabs.clear();
  other.LargeSlabs.clear();
  other.BytesAllocated = 0;
}

BumpPtrAllocator &BumpPtrAllocator::operator=(BumpPtrAllocator &&other) noexcept {
  if (this != &other) {
    // Frees the slabs held so far, so pointers handed out from them become invalid.
    Reset();
    Cur = other.Cur;
    End = other.End;
    Slabs = std::move(other.Slabs);
    LargeSlabs = std::move(other.LargeSlabs);
    BytesAllocated = other.BytesAllocated;
    other.Cur = other.End = nullptr;
    other.Slabs.clear();
    other.LargeSlabs.clear();
    other.BytesAllocated = 0;
  }
  return *this;
}

BumpPtrAllocator::~BumpPtrAllocator() { Reset(); }

void BumpPtrAllocator::Reset() {
  for (void *slab : Slabs)
    ::operator delete(slab);
  for (auto &[slab, size] : LargeSlabs)
    ::operator delete(slab);
  Slabs.clear();
  LargeSlabs.clear();
  Cur = End = nullptr;
  BytesAllocated = 0;
}

std::size_t BumpPtrAllocator::getTotalMemory() const {
  std::size_t total = Slabs.size() * SlabSize;
  for (const auto &[slab, size] : LargeSlabs)
    total += size;
  return total;
}

void *BumpPtrAllocator::allocateSlow(std::size_t size, std::size_t align) {
  // Sizes near the address space cannot be padded for alignment without wrapping.
  if (size > std::size_t(-1) / 2 || align > SlabSize)
    report_fatal_error("BumpPtrAllocator: request too large");
  // Worst-case room wherever the slab starts: 100 bytes aligned to 16 need up to 115.
  std::size_t padded = size + align - 1;
  if (padded > SlabSize) {
    // Cur and End stay untouched here, so the current slab keeps its remaining room.
    void *slab = ::operator new(padded);
    LargeSlabs.emplace_back(slab, padded);
    // Rounds up: 0x1008 with align 16 becomes 0x1010. LargeSlabs keeps the unrounded address,
    // which operator delete needs.
    std::uintptr_t aligned =
        (reinterpret_cast<std::uintptr_t>(slab) + align - 1) & ~(std::uintptr_t(align) - 1);
    BytesAllocated += size;
    return reinterpret_cast<void *>(aligned);
  }
  void *slab = ::operator new(SlabSize);
  Slabs.push_back(slab);
  Cur = static_cast<char *>(slab);
  End = Cur + SlabSize;
  return Allocate(size, align);
}

} // namespace oskel
