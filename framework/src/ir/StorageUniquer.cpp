// The per-context uniquer of immutable storage objects and its bump allocator.
#include <vorn/StorageUniquer.h>

#include <oskel/SmallVector.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace vorn::detail {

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
    std::size_t offset = (Current->Used + alignment - 1) & ~(alignment - 1);
    if (offset + size <= Current->Size) {
      Current->Used = offset + size;
      return Current->Data + offset;
    }
  }
  // Slabs double up to a megabyte so that a large module costs few allocations.
  std::size_t next =
      Current ? std::min<std::size_t>(Current->Size * 2, std::size_t(1) << 20) : 4096;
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
  char *data = static_cast<char *>(allocate(text.size() + 1, 1));
  std::memcpy(data, text.data(), text.size());
  data[text.size()] = 0;
  return oskel::StringRef(data, text.size());
}

struct StorageUniquer::Impl {
  struct Entry {
    std::size_t Key;
    TypeID Kind;
    BaseStorage *Storage;
  };
  // An open-addressing table with linear probing; an empty slot has a null storage. Capacity is a
  // power of two kept at most three quarters full, so a probe sequence stays short.
  struct Table {
    std::vector<Entry> Slots;
    std::size_t Count = 0;

    template <typename Equal>
    BaseStorage *find(std::size_t key, TypeID kind, Equal &isEqual) const {
      if (Slots.empty())
        return nullptr;
      std::size_t mask = Slots.size() - 1;
      for (std::size_t i = key & mask;; i = (i + 1) & mask) {
        const Entry &entry = Slots[i];
        if (!entry.Storage)
          return nullptr;
        if (entry.Key == key && entry.Kind == kind && isEqual(entry.Storage))
          return entry.Storage;
      }
    }
    void insert(std::size_t key, TypeID kind, BaseStorage *storage) {
      if ((Count + 1) * 4 > Slots.size() * 3)
        grow();
      place(Entry{key, kind, storage});
      ++Count;
    }

  private:
    void place(const Entry &entry) {
      std::size_t mask = Slots.size() - 1;
      std::size_t i = entry.Key & mask;
      while (Slots[i].Storage)
        i = (i + 1) & mask;
      Slots[i] = entry;
    }
    void grow() {
      std::vector<Entry> old(std::max<std::size_t>(Slots.size() * 2, 64),
                             Entry{0, TypeID(), nullptr});
      old.swap(Slots);
      for (const Entry &entry : old)
        if (entry.Storage)
          place(entry);
    }
  };
  // Sharded by hash so that concurrent creation of unrelated objects rarely contends.
  static constexpr unsigned kShards = 16;
  struct Shard {
    std::shared_mutex Mutex;
    Table Entries;
    StorageAllocator Allocator;
    std::vector<std::pair<BaseStorage *, void (*)(BaseStorage *)>> Destructors;
  };
  Shard Shards[kShards];

  ~Impl() {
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
    std::shared_lock<std::shared_mutex> lock(shard.Mutex);
    total += shard.Entries.Count;
  }
  return total;
}

BaseStorage *StorageUniquer::getOrCreate(
    TypeID kind, oskel::hash_code hash, oskel::function_ref<bool(const BaseStorage *)> isEqual,
    oskel::function_ref<BaseStorage *(StorageAllocator &)> ctor, void (*destroy)(BaseStorage *)) {
  std::size_t key = oskel::hash_combine(kind, hash);
  // The shard takes the top bits and the table the low ones, so the two stay independent.
  Impl::Shard &shard = TheImpl->Shards[(key >> 60) % Impl::kShards];
  {
    std::shared_lock<std::shared_mutex> lock(shard.Mutex);
    if (BaseStorage *existing = shard.Entries.find(key, kind, isEqual))
      return existing;
  }
  std::unique_lock<std::shared_mutex> lock(shard.Mutex);
  if (BaseStorage *existing = shard.Entries.find(key, kind, isEqual))
    return existing;
  BaseStorage *storage = ctor(shard.Allocator);
  shard.Entries.insert(key, kind, storage);
  if (destroy)
    shard.Destructors.emplace_back(storage, destroy);
  return storage;
}

} // namespace vorn::detail
