// The per-context uniquer of immutable storage objects and its bump allocator.
#include <vorn/StorageUniquer.h>

#include <oskel/SmallVector.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vorn::detail {

// Keeps one shared storage object per distinct key and kind, in bump-allocated slabs that are
// released together. A request maps its key to a shard, takes that shard's lock, searches again,
// and only then builds the object and enters it in an open-addressed table. Tables are written for
// readers that hold no lock: a slot is filled before its pointer is released, and outgrown tables
// stay alive. Destruction runs the recorded destroy callbacks first, then frees the slabs.
struct StorageAllocator::Slab {
  Slab *Previous;
  std::size_t Size;
  std::size_t Used;
  alignas(std::max_align_t) unsigned char Data[1];
};

StorageAllocator::StorageAllocator() = default;

StorageAllocator::~StorageAllocator() {
  while (Current) {
    Slab *previous = Current->Previous;
    std::free(Current);
    Current = previous;
  }
}

void *StorageAllocator::allocate(std::size_t size, std::size_t alignment) {
  if (Current) {
    // Rounds the used size up to the alignment, which must be a power of two: 13 used bytes at
    // alignment 8 give offset 16.
    std::size_t offset = (Current->Used + alignment - 1) & ~(alignment - 1);
    if (offset + size <= Current->Size) {
      Current->Used = offset + size;
      return Current->Data + offset;
    }
  }
  // Slabs double up to a megabyte so that a large module costs few allocations.
  std::size_t next =
      Current ? std::min<std::size_t>(Current->Size * 2, std::size_t(1) << 20) : 4096;
  // The added alignment covers the worst padding at the front, so a first request for 5000 bytes
  // at alignment 8 gets 5008 bytes rather than 4096. What was left of the previous slab is not
  // used again.
  std::size_t slabSize = std::max<std::size_t>(size + alignment, next);
  void *raw = std::malloc(sizeof(Slab) + slabSize);
  // Out of memory is not recoverable here.
  if (!raw)
    std::abort();
  Slab *slab = static_cast<Slab *>(raw);
  slab->Previous = Current;
  slab->Size = slabSize;
  slab->Used = 0;
  Current = slab;
  std::size_t offset = 0;
  while ((reinterpret_cast<std::uintptr_t>(slab->Data + offset) & (alignment - 1)) != 0)
    ++offset;
  slab->Used = offset + size;
  return slab->Data + offset;
}

oskel::StringRef StorageAllocator::copyInto(oskel::StringRef text) {
  if (text.empty())
    return oskel::StringRef();
  // The extra byte holds a terminator that the returned length does not count.
  char *data = static_cast<char *>(allocate(text.size() + 1, 1));
  std::memcpy(data, text.data(), text.size());
  data[text.size()] = 0;
  return oskel::StringRef(data, text.size());
}

struct StorageUniquer::Impl {
  // What a shard keeps besides its published table; all of it under the lock.
  struct Shard {
    std::mutex Mutex;
    std::vector<std::unique_ptr<Table>> Tables;
    std::size_t Count = 0;
    StorageAllocator Allocator;
    std::vector<std::pair<BaseStorage *, void (*)(BaseStorage *)>> Destructors;

    void insert(std::atomic<const Table *> &published, std::size_t key, TypeID kind,
                BaseStorage *storage) {
      Table *table = Tables.empty() ? nullptr : Tables.back().get();
      // Growing at three quarters full keeps empty slots, which end every probe. With 64 slots,
      // the 49th insertion moves to 128.
      if (!table || (Count + 1) * 4 > table->capacity() * 3) {
        auto grown = std::make_unique<Table>(table ? table->capacity() * 2 : 64);
        if (table)
          for (std::size_t i = 0; i < table->capacity(); ++i)
            if (BaseStorage *old = table->Slots[i].Storage.load(std::memory_order_relaxed))
              place(*grown, table->Slots[i].Key, table->Slots[i].Kind, old);
        table = grown.get();
        Tables.push_back(std::move(grown));
        // Published only once the old entries are copied, so a reader switching tables misses none
        // of them.
        published.store(table, std::memory_order_release);
      }
      place(*table, key, kind, storage);
      ++Count;
    }
    static void place(Table &table, std::size_t key, TypeID kind, BaseStorage *storage) {
      std::size_t i = key & table.Mask;
      while (table.Slots[i].Storage.load(std::memory_order_relaxed))
        i = (i + 1) & table.Mask;
      // Key and kind must precede the release store: a reader that acquires the pointer then sees
      // both.
      table.Slots[i].Key = key;
      table.Slots[i].Kind = kind;
      table.Slots[i].Storage.store(storage, std::memory_order_release);
    }
  };
  Shard Shards[kShards];

  ~Impl() {
    // Runs before the members are destroyed, while the shard allocators still hold the objects'
    // memory.
    for (Shard &shard : Shards)
      for (auto &[storage, destroy] : shard.Destructors)
        destroy(storage);
  }
};

StorageUniquer::StorageUniquer() : TheImpl(std::make_unique<Impl>()) {}
StorageUniquer::~StorageUniquer() = default;

std::size_t StorageUniquer::size() const {
  std::size_t total = 0;
  for (Impl::Shard &shard : TheImpl->Shards) {
    // One shard is locked at a time, so concurrent insertions can make the total differ from any
    // single moment.
    std::lock_guard<std::mutex> lock(shard.Mutex);
    total += shard.Count;
  }
  return total;
}

BaseStorage *StorageUniquer::getOrCreate(
    TypeID kind, std::size_t key, oskel::function_ref<bool(const BaseStorage *)> isEqual,
    oskel::function_ref<BaseStorage *(StorageAllocator &)> ctor, void (*destroy)(BaseStorage *)) {
  unsigned index = shardOf(key);
  Impl::Shard &shard = TheImpl->Shards[index];
  std::lock_guard<std::mutex> lock(shard.Mutex);
  // Another thread may have made it between the lookup and the lock.
  if (BaseStorage *existing = find(key, kind, isEqual))
    return existing;
  // The constructor callback runs under the shard's non-recursive mutex, so it must not request
  // storage that maps to the same shard.
  BaseStorage *storage = ctor(shard.Allocator);
  shard.insert(Published[index], key, kind, storage);
  if (destroy)
    shard.Destructors.emplace_back(storage, destroy);
  return storage;
}

} // namespace vorn::detail
