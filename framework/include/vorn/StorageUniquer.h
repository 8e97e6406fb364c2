// Uniquing of immutable storage objects (types, attributes, locations) per context: one object per
// distinct key and kind, created on first request, shared afterwards, thread-safe.
#pragma once

#include <vorn/TypeID.h>

#include <oskel/ArrayRef.h>
#include <oskel/Compiler.h>
#include <oskel/Hashing.h>
#include <oskel/STLFunctionalExtras.h>
#include <oskel/StringRef.h>

#include <cstddef>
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
    return static_cast<Storage *>(getOrCreate(kind, hash, isEqual, ctor, destroy));
  }

  // Number of objects created, for tests and measurements.
  std::size_t size() const;

private:
  BaseStorage *getOrCreate(TypeID kind, oskel::hash_code hash,
                           oskel::function_ref<bool(const BaseStorage *)> isEqual,
                           oskel::function_ref<BaseStorage *(StorageAllocator &)> ctor,
                           void (*destroy)(BaseStorage *));

  struct Impl;
  std::unique_ptr<Impl> TheImpl;
};

} // namespace detail
} // namespace vorn
