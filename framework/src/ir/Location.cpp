// Location attributes, and the context's table of file-line-column locations.
#include <vorn/BuiltinAttributes.h>
#include <vorn/Location.h>

#include "ContextImpl.h"

#include <oskel/ErrorHandling.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::UnknownLoc)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::FileLineColLoc)

namespace vorn {
namespace detail {
struct FileLineColLocStorage : public AttributeStorage {
  struct KeyTy {
    Attribute Filename;
    unsigned Line;
    unsigned Column;
  };
  explicit FileLineColLocStorage(const KeyTy &key) : Key(key) {}
  bool operator==(const KeyTy &key) const {
    return Key.Filename == key.Filename && Key.Line == key.Line && Key.Column == key.Column;
  }
  KeyTy Key;
};

namespace {
using Storage = FileLineColLocStorage;
constexpr std::size_t kChunkSize = std::size_t(1) << LocationTable::kChunkBits;

// The slot bits of a position: a seeded hash of the file, line and column (one wide multiply of
// the seeded halves, folded). Masked by the capacity they give the home slot; whole, they are the
// slot's tag, so that growing reads no object.
std::uint64_t fileBits(const LocationTable &table, Attribute filename) {
  return reinterpret_cast<std::uintptr_t>(filename.getAsOpaquePointer()) ^ table.Seed;
}
std::uint32_t slotBits(const LocationTable &table, std::uint64_t file, unsigned line,
                       unsigned column) {
  unsigned __int128 product = (unsigned __int128)(file * 0x9e3779b97f4a7c15ULL) *
                              (((std::uint64_t(line) << 32) | column) ^ table.Seed2);
  std::uint64_t folded = std::uint64_t(product) ^ std::uint64_t(product >> 64);
  return std::uint32_t(folded ^ (folded >> 32));
}

Storage *storageAt(const LocationTable &table, std::size_t number) {
  return table.Chunks[number >> LocationTable::kChunkBits] + (number & (kChunkSize - 1));
}

// Places a slot at the first empty place from its home.
void place(LocationTable &table, std::uint64_t slot) {
  std::size_t mask = table.Capacity - 1;
  std::size_t i = std::size_t(slot >> 32) & mask;
  while (table.Slots[i])
    i = (i + 1) & mask;
  table.Slots[i] = slot;
}

// Doubles the slot array. The old slots are read in order, and each lands at its old index or
// one capacity further, so both arrays are walked front to back.
void grow(LocationTable &table) {
  std::unique_ptr<std::uint64_t[], LocationTable::FreeSlots> old = std::move(table.Slots);
  std::size_t oldCapacity = table.Capacity;
  table.Capacity = oldCapacity ? oldCapacity * 2 : 64;
  // Zeroed by the allocator: a large block comes from fresh pages already zero.
  void *slots = std::calloc(table.Capacity, sizeof(std::uint64_t));
  // Out of memory is not recoverable here.
  if (!slots)
    oskel::report_fatal_error("out of memory growing the location table");
  table.Slots.reset(static_cast<std::uint64_t *>(slots));
  for (std::size_t i = 0; i < oldCapacity; ++i)
    if (old[i])
      place(table, old[i]);
}
} // namespace

LocationTable::LocationTable()
    : Seed(oskel::detail::hashPair(
          std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()),
          reinterpret_cast<std::uintptr_t>(this))),
      Seed2(oskel::detail::hashMix(Seed)) {}

void LocationTable::FreeSlots::operator()(std::uint64_t *slots) const { std::free(slots); }

LocationTable::~LocationTable() {
  for (Storage *chunk : Chunks)
    std::free(chunk);
}
} // namespace detail

bool LocationAttr::classof(Attribute attr) { return oskel::isa<UnknownLoc, FileLineColLoc>(attr); }

UnknownLoc UnknownLoc::get(VORNContext *context) { return Base::get(context, 0); }

FileLineColLoc FileLineColLoc::get(VORNContext *context, oskel::StringRef filename, unsigned line,
                                   unsigned column) {
  return get(StringAttr::get(context, filename), line, column);
}
FileLineColLoc FileLineColLoc::get(StringAttr filename, unsigned line, unsigned column) {
  using detail::Storage;
  VORNContext *context = filename.getContext();
  detail::LocationTable &table = context->getImpl().Locations;
  const Storage::KeyTy key{filename, line, column};
  std::uint64_t file = detail::fileBits(table, filename);
  std::uint32_t bits = detail::slotBits(table, file, line, column);
  std::lock_guard<std::mutex> lock(table.Mutex);
  // Grown before the probe so that the slot found is the one filled.
  if ((table.Count + 1) * 4 > table.Capacity * 3)
    detail::grow(table);
  std::size_t mask = table.Capacity - 1;
  std::size_t i = bits & mask;
  for (; std::uint64_t slot = table.Slots[i]; i = (i + 1) & mask)
    if (std::uint32_t(slot >> 32) == bits) {
      Storage *existing = detail::storageAt(table, std::uint32_t(slot) - 1);
      if (*existing == key)
        return FileLineColLoc(existing);
    }
  // A reader of consecutive lines asks for the following ones soon: the slots of the next line
  // and of one a few lines on are fetched while the caller reads on, so that a quick caller finds
  // them too.
  __builtin_prefetch(&table.Slots[detail::slotBits(table, file, line + 1, column) & mask], 1);
  __builtin_prefetch(&table.Slots[detail::slotBits(table, file, line + 4, column) & mask], 1);
  // A slot numbers its object in 32 bits, and a capacity past 32 bits would need more slot bits.
  if (table.Count >= (std::size_t(1) << 31))
    oskel::report_fatal_error("too many distinct file locations in one context");
  if (!table.Abstract)
    table.Abstract = &context->getOrCreateAbstractAttribute(getTypeID(), [context] {
      return AbstractAttribute::get<FileLineColLoc>(context, nullptr);
    });
  std::size_t number = table.Count;
  if ((number & (detail::kChunkSize - 1)) == 0) {
    void *chunk = std::malloc(sizeof(Storage) * detail::kChunkSize);
    // Out of memory is not recoverable here.
    if (!chunk)
      oskel::report_fatal_error("out of memory creating a location");
    table.Chunks.push_back(static_cast<Storage *>(chunk));
  }
  Storage *storage = ::new (detail::storageAt(table, number)) Storage(key);
  storage->initialize(*table.Abstract);
  table.Slots[i] = (std::uint64_t(bits) << 32) | (number + 1);
  ++table.Count;
  return FileLineColLoc(storage);
}
StringAttr FileLineColLoc::getFilename() const {
  return StringAttr(getImpl()->Key.Filename.getImpl());
}
unsigned FileLineColLoc::getLine() const { return getImpl()->Key.Line; }
unsigned FileLineColLoc::getColumn() const { return getImpl()->Key.Column; }

} // namespace vorn
