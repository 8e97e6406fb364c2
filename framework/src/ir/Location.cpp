// Location attributes.
#include <vorn/BuiltinAttributes.h>
#include <vorn/Location.h>

#include "ContextImpl.h"

#include <algorithm>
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
  static oskel::hash_code hashKey(const KeyTy &key) {
    return oskel::hash_combine(key.Filename, key.Line, key.Column);
  }
  KeyTy Key;
};
} // namespace detail

bool LocationAttr::classof(Attribute attr) { return oskel::isa<UnknownLoc, FileLineColLoc>(attr); }

UnknownLoc UnknownLoc::get(VORNContext *context) { return Base::get(context, 0); }

FileLineColLoc FileLineColLoc::get(VORNContext *context, oskel::StringRef filename, unsigned line,
                                   unsigned column) {
  return get(StringAttr::get(context, filename), line, column);
}
FileLineColLoc FileLineColLoc::get(StringAttr filename, unsigned line, unsigned column) {
  using Storage = detail::FileLineColLocStorage;
  VORNContext *context = filename.getContext();
  detail::LocationTable &table = context->getImpl().Locations;
  const Storage::KeyTy key{filename, line, column};
  std::size_t hash = Storage::hashKey(key);
  std::lock_guard<std::mutex> lock(table.Mutex);
  // Grown before the probe so that the slot found is the one filled.
  if ((table.Count + 1) * 4 > table.Slots.size() * 3) {
    std::vector<detail::LocationTable::Slot> old(std::max<std::size_t>(table.Slots.size() * 2, 256),
                                                 {0, nullptr});
    old.swap(table.Slots);
    std::size_t mask = table.Slots.size() - 1;
    for (const detail::LocationTable::Slot &entry : old)
      if (entry.Storage) {
        std::size_t i = entry.Hash & mask;
        while (table.Slots[i].Storage)
          i = (i + 1) & mask;
        table.Slots[i] = entry;
      }
  }
  std::size_t mask = table.Slots.size() - 1;
  std::size_t i = hash & mask;
  for (; table.Slots[i].Storage; i = (i + 1) & mask)
    if (table.Slots[i].Hash == hash && *table.Slots[i].Storage == key)
      return FileLineColLoc(table.Slots[i].Storage);
  if (!table.Abstract)
    table.Abstract = &context->getOrCreateAbstractAttribute(getTypeID(), [context] {
      return AbstractAttribute::get<FileLineColLoc>(context, nullptr);
    });
  Storage *storage = ::new (table.Allocator.allocate<Storage>()) Storage(key);
  storage->initialize(*table.Abstract);
  table.Slots[i] = {hash, storage};
  ++table.Count;
  return FileLineColLoc(storage);
}
StringAttr FileLineColLoc::getFilename() const {
  return StringAttr(getImpl()->Key.Filename.getImpl());
}
unsigned FileLineColLoc::getLine() const { return getImpl()->Key.Line; }
unsigned FileLineColLoc::getColumn() const { return getImpl()->Key.Column; }

} // namespace vorn
