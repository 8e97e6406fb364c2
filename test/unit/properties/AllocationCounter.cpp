// Counts the global operator new calls of this test binary, so that the records' promise of
// allocation-free copy, comparison and hashing is checked directly.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> Allocations{0};

void *countedAllocate(std::size_t size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  void *p = std::malloc(size ? size : 1);
  // Without exceptions the only honest answer to exhaustion is to stop.
  if (!p)
    std::abort();
  return p;
}
} // namespace

namespace math_test {
std::size_t allocationCount() { return Allocations.load(std::memory_order_relaxed); }
} // namespace math_test

void *operator new(std::size_t size) { return countedAllocate(size); }
void *operator new[](std::size_t size) { return countedAllocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return countedAllocate(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return countedAllocate(size);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
