// The per-context uniquer of immutable storage objects and its bump allocator.
#include <vorn/StorageUniquer.h>

#include <oskel/SmallVector.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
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
  // One slot of an open-addressing table with linear probing. A slot is written once, under the
  // shard's lock: key and kind first, then the storage with release order, so that a reader that
  // sees the storage also sees the key and kind. An empty slot has a null storage.
  struct Slot {
    std::size_t Key;
    TypeID Kind;
    std::atomic<BaseStorage *> Storage;
  };
  // A table of a power-of-two capacity kept at most three quarters full, so that a probe sequence
  // stays short and always ends at an empty slot.
  struct Table {
    // The slots are value-initialised: every storage starts null.
    explicit Table(std::size_t capacity)
        : Mask(capacity - 1), Slots(std::make_unique<Slot[]>(capacity)) {}

    // Safe without the lock: slots only ever go from empty to full.
    template <typename Equal>
    BaseStorage *find(std::size_t key, TypeID kind, Equal &isEqual) const {
      for (std::size_t i = key & Mask;; i = (i + 1) & Mask) {
        const Slot &slot = Slots[i];
        BaseStorage *storage = slot.Storage.load(std::memory_order_acquire);
        if (!storage)
          return nullptr;
        if (slot.Key == key && slot.Kind == kind && isEqual(storage))
          return storage;
      }
    }
    // Under the shard's lock only.
    void place(std::size_t key, TypeID kind, BaseStorage *storage) {
      std::size_t i = key & Mask;
      while (Slots[i].Storage.load(std::memory_order_relaxed))
        i = (i + 1) & Mask;
      Slots[i].Key = key;
      Slots[i].Kind = kind;
      Slots[i].Storage.store(storage, std::memory_order_release);
    }
    std::size_t capacity() const { return Mask + 1; }

    std::size_t Mask;
    std::unique_ptr<Slot[]> Slots;
  };
  // Sharded by hash so that concurrent creation of unrelated objects rarely contends. Lookups of
  // existing objects take no lock: they read the current table, published with release order.
  // A table outgrown is kept until the uniquer goes, since a reader may still be probing it.
  static constexpr unsigned kShards = 16;
  struct Shard {
    std::mutex Mutex;
    std::atomic<const Table *> Current{nullptr};
    std::vector<std::unique_ptr<Table>> Tables;
    std::size_t Count = 0;
    StorageAllocator Allocator;
    std::vector<std::pair<BaseStorage *, void (*)(BaseStorage *)>> Destructors;

    template <typename Equal> BaseStorage *find(std::size_t key, TypeID kind, Equal &isEqual) {
      const Table *table = Current.load(std::memory_order_acquire);
      return table ? table->find(key, kind, isEqual) : nullptr;
    }
    // Under the lock only.
    void insert(std::size_t key, TypeID kind, BaseStorage *storage) {
      Table *table = Tables.empty() ? nullptr : Tables.back().get();
      if (!table || (Count + 1) * 4 > table->capacity() * 3) {
        auto grown = std::make_unique<Table>(table ? table->capacity() * 2 : 64);
        if (table)
          for (std::size_t i = 0; i < table->capacity(); ++i)
            if (BaseStorage *old = table->Slots[i].Storage.load(std::memory_order_relaxed))
              grown->place(table->Slots[i].Key, table->Slots[i].Kind, old);
        table = grown.get();
        Tables.push_back(std::move(grown));
        Current.store(table, std::memory_order_release);
      }
      table->place(key, kind, storage);
      ++Count;
    }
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
    std::lock_guard<std::mutex> lock(shard.Mutex);
    total += shard.Count;
  }
  return total;
}

BaseStorage *StorageUniquer::getOrCreate(
    TypeID kind, oskel::hash_code hash, oskel::function_ref<bool(const BaseStorage *)> isEqual,
    oskel::function_ref<BaseStorage *(StorageAllocator &)> ctor, void (*destroy)(BaseStorage *)) {
  // The storage's hash is mixed already: one more round joins the kind, where hash_combine would
  // mix each of the two again first.
  std::size_t key =
      oskel::detail::hashPair(hash, reinterpret_cast<std::uintptr_t>(kind.getAsOpaquePointer()));
  // The shard takes the top bits and the table the low ones, so the two stay independent.
  Impl::Shard &shard = TheImpl->Shards[(key >> 60) % Impl::kShards];
  if (BaseStorage *existing = shard.find(key, kind, isEqual))
    return existing;
  std::lock_guard<std::mutex> lock(shard.Mutex);
  // Another thread may have made it between the lookup and the lock.
  if (BaseStorage *existing = shard.find(key, kind, isEqual))
    return existing;
  BaseStorage *storage = ctor(shard.Allocator);
  shard.insert(key, kind, storage);
  if (destroy)
    shard.Destructors.emplace_back(storage, destroy);
  return storage;
}

} // namespace vorn::detail
