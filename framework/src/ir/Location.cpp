// Location attributes, and the context's table of file-line-column locations.
#include <vorn/BuiltinAttributes.h>
#include <vorn/Location.h>

#include "ContextImpl.h"

#include <oskel/ErrorHandling.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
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
using FileLines = LocationTable::FileLines;
constexpr std::size_t kChunkSize = std::size_t(1) << LocationTable::kChunkBits;
// Lines a file's array may reach past twice its count of locations: enough for the blank and
// comment lines of a source, too few for a far line to cost much memory.
constexpr std::size_t kDenseSlack = 4096;

// The one allocator of the table's arrays: a zeroed block of `bytes`.
void *allocateIndex(std::size_t bytes) {
  // Zeroed by the allocator: a large block comes from fresh pages already zero.
  void *block = std::calloc(bytes, 1);
  // Out of memory is not recoverable here.
  if (!block)
    oskel::report_fatal_error("out of memory growing the location table");
  return block;
}

// The slot bits of a position: a seeded hash of the file, line and column (one wide multiply of
// the seeded halves, folded). Masked by the capacity they give the home slot; whole, they are the
// slot's tag, so that growing reads no object.
std::uint32_t slotBits(const LocationTable &table, Attribute filename, unsigned line,
                       unsigned column) {
  std::uint64_t file = reinterpret_cast<std::uintptr_t>(filename.getAsOpaquePointer()) ^ table.Seed;
  unsigned __int128 product = (unsigned __int128)(file * 0x9e3779b97f4a7c15ULL) *
                              (((std::uint64_t(line) << 32) | column) ^ table.Seed2);
  std::uint64_t folded = std::uint64_t(product) ^ std::uint64_t(product >> 64);
  return std::uint32_t(folded ^ (folded >> 32));
}

// Safe without the lock for a number read from an entry with acquire order.
Storage *storageAt(const LocationTable &table, std::size_t number) {
  return table.Chunks.Data.load(std::memory_order_acquire)[number >> LocationTable::kChunkBits] +
         (number & (kChunkSize - 1));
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
  std::unique_ptr<std::uint64_t[], LocationTable::FreeIndex> old = std::move(table.Slots);
  std::size_t oldCapacity = table.Capacity;
  table.Capacity = oldCapacity ? oldCapacity * 2 : 64;
  table.Slots.reset(
      static_cast<std::uint64_t *>(allocateIndex(table.Capacity * sizeof(std::uint64_t))));
  for (std::size_t i = 0; i < oldCapacity; ++i)
    if (old[i])
      place(table, old[i]);
}

Storage *findHashed(const LocationTable &table, const Storage::KeyTy &key, std::uint32_t bits) {
  std::size_t mask = table.Capacity - 1;
  // An empty table has no slot to probe.
  if (!table.Capacity)
    return nullptr;
  for (std::size_t i = bits & mask; std::uint64_t slot = table.Slots[i]; i = (i + 1) & mask)
    if (std::uint32_t(slot >> 32) == bits) {
      Storage *existing = storageAt(table, std::uint32_t(slot) - 1);
      if (*existing == key)
        return existing;
    }
  return nullptr;
}

void insertHashed(LocationTable &table, std::uint32_t bits, std::size_t number) {
  if ((table.Hashed + 1) * 4 > table.Capacity * 3)
    grow(table);
  place(table, (std::uint64_t(bits) << 32) | (number + 1));
  ++table.Hashed;
}

// The array of a file, or null if it has none. With `claim` (under the lock only), a file without
// one claims the next free one; there is none past kDenseFiles files.
FileLines *linesOf(LocationTable &table, Attribute filename, bool claim) {
  const void *file = filename.getAsOpaquePointer();
  for (FileLines &lines : table.Files) {
    const void *owner = lines.File.load(std::memory_order_acquire);
    if (owner == file)
      return &lines;
    // Files claim arrays in order, so the first free one ends the search.
    if (!owner) {
      if (!claim)
        return nullptr;
      lines.File.store(file, std::memory_order_release);
      return &lines;
    }
  }
  return nullptr;
}

std::atomic_ref<std::uint32_t> entryAt(const FileLines &lines, unsigned line) {
  return std::atomic_ref<std::uint32_t>(lines.Lines.Data.load(std::memory_order_acquire)[line]);
}

// The object of the first column made on `line`, if the array has one there. Safe without the
// lock.
Storage *firstOnLine(const LocationTable &table, const FileLines &lines, unsigned line) {
  if (line >= lines.Lines.Size.load(std::memory_order_acquire))
    return nullptr;
  std::uint32_t entry = entryAt(lines, line).load(std::memory_order_acquire);
  return entry ? storageAt(table, entry - 1) : nullptr;
}

// Whether the file's array reaches `line`, grown to it if the line is within the bound.
bool covers(FileLines &lines, unsigned line) {
  if (line < lines.Lines.Size.load(std::memory_order_relaxed))
    return true;
  if (line > 2 * lines.Made + kDenseSlack)
    return false;
  lines.Lines.grow(std::max<std::size_t>(std::bit_ceil(std::size_t(line) + 1), 256));
  return true;
}

// Makes the next object; the caller enters it in one index.
Storage *make(LocationTable &table, VORNContext *context, const Storage::KeyTy &key) {
  // An index entry numbers its object in 32 bits, and a capacity past 32 bits would need more
  // slot bits.
  if (table.Count >= (std::size_t(1) << 31))
    oskel::report_fatal_error("too many distinct file locations in one context");
  if (!table.Abstract)
    table.Abstract = &context->getOrCreateAbstractAttribute(FileLineColLoc::getTypeID(), [context] {
      return AbstractAttribute::get<FileLineColLoc>(context, nullptr);
    });
  std::size_t number = table.Count;
  if ((number & (kChunkSize - 1)) == 0) {
    void *chunk = std::malloc(sizeof(Storage) * kChunkSize);
    // Out of memory is not recoverable here.
    if (!chunk)
      oskel::report_fatal_error("out of memory creating a location");
    std::size_t index = number >> LocationTable::kChunkBits;
    if (index == table.Chunks.Size.load(std::memory_order_relaxed))
      table.Chunks.grow(std::max<std::size_t>(index * 2, 64));
    // Seen by a reader through the release of the entry that numbers an object in it.
    table.Chunks.Data.load(std::memory_order_relaxed)[index] = static_cast<Storage *>(chunk);
  }
  Storage *storage = ::new (storageAt(table, number)) Storage(key);
  storage->initialize(*table.Abstract);
  ++table.Count;
  return storage;
}
} // namespace

LocationTable::LocationTable()
    : Seed(oskel::detail::hashPair(
          std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()),
          reinterpret_cast<std::uintptr_t>(this))),
      Seed2(oskel::detail::hashMix(Seed)) {}

void LocationTable::FreeIndex::operator()(void *index) const { std::free(index); }

template <typename T> void LocationTable::SharedArray<T>::grow(std::size_t size) {
  std::size_t old = Size.load(std::memory_order_relaxed);
  std::unique_ptr<T[], FreeIndex> block(static_cast<T *>(allocateIndex(size * sizeof(T))));
  // Nothing to copy before the first block.
  if (old)
    std::memcpy(block.get(), Data.load(std::memory_order_relaxed), old * sizeof(T));
  Blocks.push_back(std::move(block));
  Data.store(Blocks.back().get(), std::memory_order_release);
  Size.store(size, std::memory_order_release);
}

LocationTable::~LocationTable() {
  for (std::size_t i = 0; i << kChunkBits < Count; ++i)
    std::free(Chunks.Data.load(std::memory_order_relaxed)[i]);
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
  // Found by line without the lock when the line's first column is the one asked for.
  if (const detail::FileLines *known = detail::linesOf(table, filename, false))
    if (Storage *first = detail::firstOnLine(table, *known, line))
      if (first->Key.Column == column)
        return FileLineColLoc(first);
  const Storage::KeyTy key{filename, line, column};
  std::lock_guard<std::mutex> lock(table.Mutex);
  detail::FileLines *lines = detail::linesOf(table, filename, true);
  if (lines && detail::covers(*lines, line)) {
    std::atomic_ref<std::uint32_t> entry = detail::entryAt(*lines, line);
    if (std::uint32_t number = entry.load(std::memory_order_relaxed)) {
      // Made by another thread since the lookup, or of another column.
      Storage *first = detail::storageAt(table, number - 1);
      if (first->Key.Column == column)
        return FileLineColLoc(first);
    } else {
      // Only a line hashed while past the array's end can have its positions there.
      if (line >= lines->LeastHashedPastEnd)
        if (Storage *hashed =
                detail::findHashed(table, key, detail::slotBits(table, filename, line, column)))
          return FileLineColLoc(hashed);
      Storage *made = detail::make(table, context, key);
      // One plus the new object's number.
      entry.store(std::uint32_t(table.Count), std::memory_order_release);
      ++lines->Made;
      return FileLineColLoc(made);
    }
  }
  std::uint32_t bits = detail::slotBits(table, filename, line, column);
  if (Storage *hashed = detail::findHashed(table, key, bits))
    return FileLineColLoc(hashed);
  Storage *made = detail::make(table, context, key);
  detail::insertHashed(table, bits, table.Count - 1);
  if (lines) {
    ++lines->Made;
    if (line >= lines->Lines.Size.load(std::memory_order_relaxed))
      lines->LeastHashedPastEnd = std::min<std::uint64_t>(lines->LeastHashedPastEnd, line);
  }
  // A reader of consecutive lines past the arrays asks for the following ones soon: the slots of
  // the next line and of one a few lines on are fetched while the caller reads on, so that a
  // quick caller finds them too.
  std::size_t mask = table.Capacity - 1;
  __builtin_prefetch(&table.Slots[detail::slotBits(table, filename, line + 1, column) & mask], 1);
  __builtin_prefetch(&table.Slots[detail::slotBits(table, filename, line + 4, column) & mask], 1);
  return FileLineColLoc(made);
}
StringAttr FileLineColLoc::getFilename() const {
  return StringAttr(getImpl()->Key.Filename.getImpl());
}
unsigned FileLineColLoc::getLine() const { return getImpl()->Key.Line; }
unsigned FileLineColLoc::getColumn() const { return getImpl()->Key.Column; }

} // namespace vorn
