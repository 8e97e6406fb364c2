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
  std::size_t slabSize = std::max<std::size_t>(size + alignment, 4096);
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
    TypeID Kind;
    BaseStorage *Storage;
  };
  // Sharded by hash so that concurrent creation of unrelated objects rarely contends.
  static constexpr unsigned kShards = 16;
  struct Shard {
    std::shared_mutex Mutex;
    std::unordered_multimap<std::size_t, Entry> Table;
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
    total += shard.Table.size();
  }
  return total;
}

BaseStorage *StorageUniquer::getOrCreate(TypeID kind, oskel::hash_code hash,
                                         oskel::function_ref<bool(const BaseStorage *)> isEqual,
                                         oskel::function_ref<BaseStorage *(StorageAllocator &)> ctor,
                                         void (*destroy)(BaseStorage *)) {
  std::size_t key = oskel::hash_combine(kind, hash);
  Impl::Shard &shard = TheImpl->Shards[(key >> 7) % Impl::kShards];
  auto find = [&]() -> BaseStorage * {
    auto [first, last] = shard.Table.equal_range(key);
    for (auto it = first; it != last; ++it)
      if (it->second.Kind == kind && isEqual(it->second.Storage))
        return it->second.Storage;
    return nullptr;
  };
  {
    std::shared_lock<std::shared_mutex> lock(shard.Mutex);
    if (BaseStorage *existing = find())
      return existing;
  }
  std::unique_lock<std::shared_mutex> lock(shard.Mutex);
  if (BaseStorage *existing = find())
    return existing;
  BaseStorage *storage = ctor(shard.Allocator);
  shard.Table.emplace(key, Impl::Entry{kind, storage});
  if (destroy)
    shard.Destructors.emplace_back(storage, destroy);
  return storage;
}

} // namespace vorn::detail
