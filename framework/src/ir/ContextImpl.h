// The context's private state, shared by the core's source files.
#pragma once

#include <vorn/Attributes.h>
#include <vorn/Context.h>
#include <vorn/Diagnostics.h>
#include <vorn/Dialect.h>
#include <vorn/OperationSupport.h>
#include <vorn/StorageUniquer.h>
#include <vorn/Types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorn::detail {

struct FileLineColLocStorage;

// File-line-column locations, one object per distinct position. A parser makes one per operation,
// so they have their own table instead of the generic uniquer's indirections; objects are made
// under one lock, and those found by line are found without it.
// The objects live in fixed-size chunks, numbered in creation order, so that consecutive
// positions are written to consecutive memory. Two indexes find them, and each position is in
// exactly one:
// - for each of the first kDenseFiles files, an array by line number holding one plus the number
//   of the object of the first column made on that line through it (zero: none yet). It covers
//   only lines up to a bound tied to the file's count of locations, so that a far line cannot
//   make a huge array;
// - for every other position, the slot array, used under the lock only: open addressing with
//   linear probing on a seeded hash, at most three quarters full; a slot holds 32 bits of the
//   hash and one plus the object's number (zero: empty).
// A line the array grows over may already have positions in the slot array, placed while it lay
// past the array's end; the least such line of each file says when an empty entry must be
// checked against the slot array before a new object is made.
struct LocationTable {
  static constexpr unsigned kChunkBits = 10;
  static constexpr std::size_t kDenseFiles = 8;

  LocationTable();
  ~LocationTable();
  LocationTable(const LocationTable &) = delete;
  LocationTable &operator=(const LocationTable &) = delete;

  struct FreeIndex {
    void operator()(void *index) const;
  };
  // An array read without the lock. It grows under the lock by copying into a larger zeroed
  // block, published with release order, Data before Size, so that a reader that loads Size and
  // then Data may index below that size. Outgrown blocks are kept until the table goes, since a
  // reader may still hold one.
  template <typename T> struct SharedArray {
    std::atomic<T *> Data{nullptr};
    std::atomic<std::size_t> Size{0};
    std::vector<std::unique_ptr<T[], FreeIndex>> Blocks;
    // size is larger than the current one.
    void grow(std::size_t size);
  };
  struct FileLines {
    // The file's StringAttr storage, set once; null while unused.
    std::atomic<const void *> File{nullptr};
    // Entries are written once, with release order, after their object is made.
    SharedArray<std::uint32_t> Lines;
    // Locations of this file made through either index.
    std::size_t Made = 0;
    std::uint64_t LeastHashedPastEnd = UINT64_MAX;
  };

  std::mutex Mutex;
  std::unique_ptr<std::uint64_t[], FreeIndex> Slots;
  std::size_t Capacity = 0;
  std::size_t Hashed = 0;
  std::size_t Count = 0;
  FileLines Files[kDenseFiles];
  // Chunk k holds the objects numbered from k << kChunkBits.
  SharedArray<FileLineColLocStorage *> Chunks;
  std::uint64_t Seed, Seed2;
  const AbstractAttribute *Abstract = nullptr;
};

// Memory of the context's operations: size classes in steps of 16 bytes up to kMaxBytes, each
// with a free list, and fresh blocks cut in address order from chunks taken from the system, which
// double from kFirstChunkBytes up to a huge page, so that a small context stays small and a large
// one fills huge pages. Each thread keeps its
// lists and the chunk it cuts from in a cache of its own, attached to one pool at a time, so the
// common path takes no lock; a block freed by a thread attached elsewhere goes to the pool's shared
// lists, which the next refill or attach takes whole. Larger requests go to malloc, and so does
// every request under AddressSanitizer, so that it keeps finding uses after free.
class OperationPool {
public:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kClasses = 32;
  static constexpr std::size_t kMaxBytes = kGranule * kClasses;
  static constexpr std::size_t kFirstChunkBytes = 64 * 1024;

  struct FreeBlock {
    FreeBlock *Next;
  };
  struct Lists {
    FreeBlock *Head[kClasses] = {};
    FreeBlock *Tail[kClasses] = {};
    char *Cur = nullptr;
    char *End = nullptr;
  };
  struct ThreadCache;

  OperationPool() = default;
  OperationPool(const OperationPool &) = delete;
  OperationPool &operator=(const OperationPool &) = delete;
  ~OperationPool();

  // Null only when the system is out of memory.
  inline void *allocate(std::size_t bytes);
  // bytes is the size given to allocate.
  inline void deallocate(void *block, std::size_t bytes);

  // Hands a thread's blocks back to the pool; the caller holds the process-wide attach lock.
  void detachCache(ThreadCache &cache);

private:
  void *allocateLarge(std::size_t bytes);
  void deallocateLarge(void *block);
  void *refill(ThreadCache &cache, std::size_t sizeClass);
  void attach(ThreadCache &cache);
  void pushShared(void *block, std::size_t sizeClass);
  void spliceInto(Lists &from, Lists &to);

  std::mutex Mutex;
  Lists Shared;
  // Each chunk with its size, for handing it back.
  std::vector<std::pair<void *, std::size_t>> Chunks;
  // Guarded by the process-wide attach lock, not Mutex.
  std::vector<ThreadCache *> Attached;
#ifndef NDEBUG
  // Blocks handed out less blocks taken back: those of malloc here, those of the lists in each
  // thread's cache while it is attached, under Mutex for the shared lists and ended caches.
  std::atomic<std::size_t> LargeLive{0};
  std::ptrdiff_t SharedLive = 0;
#endif
};

struct VORNContextImpl {
  // Declared first so that it is destroyed last: every other member may hold storage from it.
  StorageUniquer AttributeUniquer;
  StorageUniquer TypeUniquer;
  LocationTable Locations;
  // Before the dialects, which may own operations.
  OperationPool Operations;

  mutable std::shared_mutex AbstractMutex;
  std::unordered_map<TypeID, std::unique_ptr<AbstractType>> AbstractTypes;
  std::unordered_map<TypeID, std::unique_ptr<AbstractAttribute>> AbstractAttributes;

  mutable std::shared_mutex NameMutex;
  // Keys view the names' uniqued text, which lives as long as the context.
  std::unordered_map<std::string_view, OperationName::Impl *> RegisteredNames;
  std::unordered_map<TypeID, OperationName::Impl *> RegisteredByID;
  std::vector<std::unique_ptr<OperationName::Impl>> RegisteredImpls;
  std::unordered_map<std::string_view, std::unique_ptr<OperationName::Impl>> UnregisteredNames;

  // Held for a whole load, so that a second thread asking for the same dialect waits for it;
  // recursive because a dialect's construction may load the dialects it depends on.
  mutable std::recursive_mutex DialectMutex;
  std::map<std::string, std::unique_ptr<Dialect>, std::less<>> Dialects;
  std::set<std::string, std::less<>> LoadingDialects;
  bool AllowUnregistered = false;

  DiagnosticEngine DiagEngine;

  // The dictionary without entries, made once: most operations carry no discardable attribute.
  DictionaryAttr EmptyDictionary;

  ~VORNContextImpl();
};

// The hook table of names no dialect registered.
std::unique_ptr<OperationName::Impl> makeUnregisteredImpl(StringAttr name, Dialect *dialect);

} // namespace vorn::detail
