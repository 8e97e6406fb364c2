// Uniquing of immutable storage objects (types, attributes, locations) per context: one object per
// distinct key and kind, created on first request, shared afterwards, thread-safe.
#pragma once

#include <vorn/TypeID.h>

#include <oskel/ArrayRef.h>
#include <oskel/Compiler.h>
#include <oskel/Hashing.h>
#include <oskel/STLFunctionalExtras.h>
#include <oskel/StringRef.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace vorn {
namespace detail {

// Bump allocator owned by a uniquer; memory lives as long as the context.
class OSKEL_EXPORT StorageAllocator {
public:
  StorageAllocator();
  ~StorageAllocator();
  StorageAllocator(const StorageAllocator &) = delete;
  StorageAllocator &operator=(const StorageAllocator &) = delete;

  void *allocate(std::size_t size, std::size_t alignment);
  template <typename T> T *allocate() { return static_cast<T *>(allocate(sizeof(T), alignof(T))); }

  // Copies of trivially copyable arrays and of strings into the allocator's memory.
  template <typename T> oskel::ArrayRef<T> copyInto(oskel::ArrayRef<T> values) {
    static_assert(std::is_trivially_copyable_v<T>, "copyInto needs trivially copyable elements");
    if (values.empty())
      return {};
    T *data = static_cast<T *>(allocate(sizeof(T) * values.size(), alignof(T)));
    std::memcpy(static_cast<void *>(data), values.data(), sizeof(T) * values.size());
    return oskel::ArrayRef<T>(data, values.size());
  }
  oskel::StringRef copyInto(oskel::StringRef text);

private:
  struct Slab;
  Slab *Current = nullptr;
};

// The base of every uniqued storage object.
class BaseStorage {};

// The uniquer. A storage class S used with get<S> provides:
//   using KeyTy = ...;                                  (the value that identifies one object)
//   bool operator==(const KeyTy &key) const;            (whether this object has that key)
//   static S *construct(StorageAllocator &, const KeyTy &);   (optional: default placement-new
//                                                              of S(key) in the allocator)
//   static oskel::hash_code hashKey(const KeyTy &);     (optional: default oskel::hash_value)
//   static KeyTy getKey(Args...);                       (optional: default KeyTy(args...))
// Objects with a non-trivial destructor are destroyed with the uniquer.
class OSKEL_EXPORT StorageUniquer {
public:
  StorageUniquer();
  ~StorageUniquer();
  StorageUniquer(const StorageUniquer &) = delete;
  StorageUniquer &operator=(const StorageUniquer &) = delete;

  template <typename Storage, typename... Args>
  Storage *get(oskel::function_ref<void(Storage *)> initFn, TypeID kind, Args &&...args) {
    using KeyTy = typename Storage::KeyTy;
    auto makeKey = [&]() -> KeyTy {
      if constexpr (requires { Storage::getKey(std::forward<Args>(args)...); })
        return Storage::getKey(std::forward<Args>(args)...);
      else
        return KeyTy(std::forward<Args>(args)...);
    };
    const KeyTy key = makeKey();
    oskel::hash_code hash;
    if constexpr (requires { Storage::hashKey(key); })
      hash = Storage::hashKey(key);
    else {
      using oskel::hash_value;
      hash = hash_value(key);
    }
    auto isEqual = [&](const BaseStorage *existing) {
      return static_cast<const Storage &>(*existing) == key;
    };
    const std::size_t slotKey = mixKey(kind, hash);
    // Most requests find an object made before: that path is inline and takes no lock.
    if (BaseStorage *existing = find(slotKey, kind, isEqual))
      return static_cast<Storage *>(existing);
    auto ctor = [&](StorageAllocator &allocator) -> BaseStorage * {
      Storage *storage;
      if constexpr (requires { Storage::construct(allocator, key); })
        storage = Storage::construct(allocator, key);
      else
        storage = ::new (allocator.allocate<Storage>()) Storage(key);
      if (initFn)
        initFn(storage);
      return storage;
    };
    void (*destroy)(BaseStorage *) = nullptr;
    if constexpr (!std::is_trivially_destructible_v<Storage>)
      destroy = [](BaseStorage *storage) { static_cast<Storage *>(storage)->~Storage(); };
    return static_cast<Storage *>(getOrCreate(kind, slotKey, isEqual, ctor, destroy));
  }

  // Number of objects created, for tests and measurements.
  std::size_t size() const;

private:
  // One slot of an open-addressing table with linear probing. A slot is written once, under its
  // shard's lock: key and kind first, then the storage with release order, so that a reader that
  // sees the storage also sees the key and kind. An empty slot has a null storage.
  struct Slot {
    std::size_t Key;
    TypeID Kind;
    std::atomic<BaseStorage *> Storage;
  };
  // A table of a power-of-two capacity kept at most three quarters full, so that a probe sequence
  // stays short and always ends at an empty slot. The slots are value-initialised: null.
  struct Table {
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
    std::size_t capacity() const { return Mask + 1; }

    std::size_t Mask;
    std::unique_ptr<Slot[]> Slots;
  };
  // Sharded so that concurrent creation of unrelated objects rarely contends: the shard takes the
  // top bits of the key and the table the low ones, so the two stay independent.
  static constexpr unsigned kShards = 16;
  // The storage's hash is mixed already: one more round joins the kind.
  static std::size_t mixKey(TypeID kind, oskel::hash_code hash) {
    return oskel::detail::hashPair(hash,
                                   reinterpret_cast<std::uintptr_t>(kind.getAsOpaquePointer()));
  }
  static unsigned shardOf(std::size_t key) { return unsigned(key >> 60) % kShards; }
  template <typename Equal> BaseStorage *find(std::size_t key, TypeID kind, Equal &isEqual) const {
    const Table *table = Published[shardOf(key)].load(std::memory_order_acquire);
    return table ? table->find(key, kind, isEqual) : nullptr;
  }

  // The object of `key` made under its shard's lock, unless another thread made it first.
  BaseStorage *getOrCreate(TypeID kind, std::size_t key,
                           oskel::function_ref<bool(const BaseStorage *)> isEqual,
                           oskel::function_ref<BaseStorage *(StorageAllocator &)> ctor,
                           void (*destroy)(BaseStorage *));

  // Each shard's current table, published with release order. A table outgrown is kept until
  // the uniquer goes, since a reader may still be probing it.
  std::atomic<const Table *> Published[kShards] = {};
  struct Impl;
  std::unique_ptr<Impl> TheImpl;
};

} // namespace detail
} // namespace vorn
