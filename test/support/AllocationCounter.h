// Counts heap allocations made through the global operator new of this test binary.
#pragma once

#include <cstddef>

namespace oskel_test {

// The number of global operator new calls so far in this process.
std::size_t allocationCount();
// The bytes those calls asked for, in total.
std::size_t allocatedBytes();

// Measures the allocations made between its construction and a call to count().
class AllocationScope {
public:
  AllocationScope() : Start(allocationCount()) {}
  std::size_t count() const { return allocationCount() - Start; }

private:
  std::size_t Start;
};

// Measures the bytes allocated between its construction and a call to bytes().
class AllocatedBytesScope {
public:
  AllocatedBytesScope() : Start(allocatedBytes()) {}
  std::size_t bytes() const { return allocatedBytes() - Start; }

private:
  std::size_t Start;
};

} // namespace oskel_test
