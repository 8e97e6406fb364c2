// Location attributes, and the context's table of file-line-column locations.
#include <vorn/BuiltinAttributes.h>
#include <vorn/Location.h>

#include "ContextImpl.h"

#include <oskel/ErrorHandling.h>

#include <algorithm>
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

// The one allocator of the table's arrays: resizes `index` (null: none yet) from oldBytes to
// newBytes, the bytes past oldBytes zero.
void *resizeIndex(void *index, std::size_t oldBytes, std::size_t newBytes) {
  // Zeroed by the allocator when new: a large block comes from fresh pages already zero.
  void *resized = index ? std::realloc(index, newBytes) : std::calloc(newBytes, 1);
  // Out of memory is not recoverable here.
  if (!resized)
    oskel::report_fatal_error("out of memory growing the location table");
  if (index)
    std::memset(static_cast<char *>(resized) + oldBytes, 0, newBytes - oldBytes);
  return resized;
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
  std::unique_ptr<std::uint64_t[], LocationTable::FreeIndex> old = std::move(table.Slots);
  std::size_t oldCapacity = table.Capacity;
  table.Capacity = oldCapacity ? oldCapacity * 2 : 64;
  table.Slots.reset(static_cast<std::uint64_t *>(
      resizeIndex(nullptr, 0, table.Capacity * sizeof(std::uint64_t))));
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

// The array of a file, claimed on its first location while one is free; null past kDenseFiles
// files.
FileLines *linesOf(LocationTable &table, Attribute filename) {
  const void *file = filename.getAsOpaquePointer();
  if (table.LastFile && table.LastFile->File == file)
    return table.LastFile;
  for (FileLines &lines : table.Files)
    if (lines.File == file || !lines.File) {
      lines.File = file;
      return table.LastFile = &lines;
    }
  return nullptr;
}

// Whether the file's array reaches `line`, grown to it if the line is within the bound.
bool covers(FileLines &lines, unsigned line) {
  if (line < lines.Size)
    return true;
  if (line > 2 * lines.Made + kDenseSlack)
    return false;
  std::size_t size = std::max<std::size_t>(std::bit_ceil(std::size_t(line) + 1), 256);
  lines.Lines.reset(static_cast<std::uint32_t *>(resizeIndex(
      lines.Lines.release(), lines.Size * sizeof(std::uint32_t), size * sizeof(std::uint32_t))));
  lines.Size = size;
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
    table.Chunks.push_back(static_cast<Storage *>(chunk));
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
  std::lock_guard<std::mutex> lock(table.Mutex);
  detail::FileLines *lines = detail::linesOf(table, filename);
  if (lines && detail::covers(*lines, line)) {
    std::uint32_t &entry = lines->Lines[line];
    if (entry) {
      Storage *first = detail::storageAt(table, entry - 1);
      if (first->Key.Column == column)
        return FileLineColLoc(first);
    } else {
      // Only a line hashed while past the array's end can have its positions there.
      if (line >= lines->LeastHashedPastEnd)
        if (Storage *hashed =
                detail::findHashed(table, key, detail::slotBits(table, filename, line, column)))
          return FileLineColLoc(hashed);
      Storage *made = detail::make(table, context, key);
      entry = std::uint32_t(table.Count);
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
    if (line >= lines->Size)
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
