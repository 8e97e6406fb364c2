// The context's private state, shared by the core's source files.
#pragma once

#include <vorn/Attributes.h>
#include <vorn/Context.h>
#include <vorn/Diagnostics.h>
#include <vorn/Dialect.h>
#include <vorn/OperationSupport.h>
#include <vorn/StorageUniquer.h>
#include <vorn/Types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn::detail {

struct FileLineColLocStorage;

// File-line-column locations, one object per distinct position. A parser makes one per operation,
// so they have their own table under one lock instead of the generic uniquer's indirections.
// The objects live in fixed-size chunks, numbered in creation order, so that consecutive
// positions are written to consecutive memory. The slot array is open addressing with linear
// probing on a seeded hash, at most three quarters full; a slot holds 32 bits of the hash and
// one plus the object's number (zero: empty).
struct LocationTable {
  static constexpr unsigned kChunkBits = 10;

  LocationTable();
  ~LocationTable();
  LocationTable(const LocationTable &) = delete;
  LocationTable &operator=(const LocationTable &) = delete;

  std::mutex Mutex;
  struct FreeSlots {
    void operator()(std::uint64_t *slots) const;
  };
  std::unique_ptr<std::uint64_t[], FreeSlots> Slots;
  std::size_t Capacity = 0;
  std::size_t Count = 0;
  std::vector<FileLineColLocStorage *> Chunks;
  std::uint64_t Seed, Seed2;
  const AbstractAttribute *Abstract = nullptr;
};

struct VORNContextImpl {
  // Declared first so that it is destroyed last: every other member may hold storage from it.
  StorageUniquer AttributeUniquer;
  StorageUniquer TypeUniquer;
  LocationTable Locations;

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
