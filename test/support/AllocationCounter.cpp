// Replaces the global allocation functions of the test binary that links it with counting ones
// over malloc.
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Every operator new below ends in countedAllocate, which adds to two process-wide totals before
// taking memory from malloc or aligned_alloc; every operator delete passes its pointer to free,
// which accepts memory from both. Deleting does not lower the totals, so a caller measures a
// stretch of code by subtracting an earlier reading.
std::atomic<std::size_t> Allocations{0};
std::atomic<std::size_t> Bytes{0};

void *countedAllocate(std::size_t size, std::size_t align) {
  // Relaxed order suffices for plain totals, though another thread may see the count raised before
  // the bytes.
  Allocations.fetch_add(1, std::memory_order_relaxed);
  Bytes.fetch_add(size, std::memory_order_relaxed);
  // Raised only after counting: a zero-byte request adds one allocation and no bytes. malloc(0)
  // may return null, which would be taken for exhaustion below.
  if (size == 0)
    size = 1;
  // aligned_alloc gets a multiple of the alignment: size 100 at 64 becomes 163 / 64 * 64 = 128.
  void *p = align > alignof(std::max_align_t)
                ? std::aligned_alloc(align, (size + align - 1) / align * align)
                : std::malloc(size);
  // Without exceptions the only honest answer to exhaustion is to stop.
  if (!p)
    std::abort();
  return p;
}
} // namespace

namespace oskel_test {
std::size_t allocationCount() { return Allocations.load(std::memory_order_relaxed); }
std::size_t allocatedBytes() { return Bytes.load(std::memory_order_relaxed); }
} // namespace oskel_test

void *operator new(std::size_t size) { return countedAllocate(size, 0); }
void *operator new[](std::size_t size) { return countedAllocate(size, 0); }
void *operator new(std::size_t size, std::align_val_t align) {
  return countedAllocate(size, static_cast<std::size_t>(align));
}
void *operator new[](std::size_t size, std::align_val_t align) {
  return countedAllocate(size, static_cast<std::size_t>(align));
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return countedAllocate(size, 0);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return countedAllocate(size, 0);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
