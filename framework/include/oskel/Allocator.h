// BumpPtrAllocator: fast allocation of many small objects that die together.
#pragma once

#include <oskel/Compiler.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace oskel {

// Hands out memory from large slabs by advancing a pointer; nothing is freed until the allocator
// is reset or destroyed, and no destructors run. Requests larger than a slab get a slab of their
// own. Not thread-safe.
class OSKEL_EXPORT BumpPtrAllocator {
public:
  static constexpr std::size_t SlabSize = 4096;

  BumpPtrAllocator() = default;
  BumpPtrAllocator(const BumpPtrAllocator &) = delete;
  BumpPtrAllocator &operator=(const BumpPtrAllocator &) = delete;
  BumpPtrAllocator(BumpPtrAllocator &&other) noexcept;
  BumpPtrAllocator &operator=(BumpPtrAllocator &&other) noexcept;
  ~BumpPtrAllocator();

  // size bytes aligned to align, a power of two.
  void *Allocate(std::size_t size, std::size_t align) {
    std::uintptr_t cur = reinterpret_cast<std::uintptr_t>(Cur);
    std::uintptr_t aligned = (cur + align - 1) & ~(std::uintptr_t(align) - 1);
    if (OSKEL_LIKELY(Cur && aligned + size <= reinterpret_cast<std::uintptr_t>(End) &&
                     aligned >= cur)) {
      Cur = reinterpret_cast<char *>(aligned + size);
      BytesAllocated += size;
      return reinterpret_cast<void *>(aligned);
    }
    return allocateSlow(size, align);
  }
  template <typename T> T *Allocate(std::size_t count = 1) {
    return static_cast<T *>(Allocate(sizeof(T) * count, alignof(T)));
  }
  // Makes a copy of the bytes of a string that lives as long as the allocator, NUL-terminated.
  const char *copyString(const char *data, std::size_t size) {
    char *out = Allocate<char>(size + 1);
    if (size)
      std::memcpy(out, data, size);
    out[size] = '\0';
    return out;
  }

  // Releases every slab; earlier allocations become invalid.
  void Reset();

  std::size_t getBytesAllocated() const { return BytesAllocated; }
  std::size_t getTotalMemory() const;

private:
  void *allocateSlow(std::size_t size, std::size_t align);

  char *Cur = nullptr;
  char *End = nullptr;
  std::vector<void *> Slabs;
  std::vector<std::pair<void *, std::size_t>> LargeSlabs;
  std::size_t BytesAllocated = 0;
};

} // namespace oskel
