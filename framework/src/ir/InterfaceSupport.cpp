// The interface map: sorted (identity, table) pairs owning malloc'ed tables.
#include <vorn/InterfaceSupport.h>

#include <algorithm>

namespace vorn::detail {

InterfaceMap::InterfaceMap(InterfaceMap &&other) noexcept : Entries(std::move(other.Entries)) {
  // The tables belong to this map now; an entry left in the source would be freed a second time by
  // its destructor.
  other.Entries.clear();
}

InterfaceMap &InterfaceMap::operator=(InterfaceMap &&other) noexcept {
  if (this != &other) {
    // Assigning the vector would drop the raw pointers without freeing them, so the old tables go
    // first.
    releaseAll();
    Entries = std::move(other.Entries);
    other.Entries.clear();
  }
  return *this;
}

InterfaceMap::~InterfaceMap() { releaseAll(); }

void InterfaceMap::releaseAll() {
  for (auto &entry : Entries)
    std::free(entry.second);
  Entries.clear();
}

// Takes ownership of a malloc'ed table either way: on false it has already been freed and the
// caller must not touch it.
bool InterfaceMap::insert(TypeID id, void *table) {
  auto it = std::lower_bound(
      Entries.begin(), Entries.end(), id,
      [](const std::pair<TypeID, void *> &entry, TypeID key) { return entry.first < key; });
  // An interface is implemented once; a second table for it is dropped.
  if (it != Entries.end() && it->first == id) {
    std::free(table);
    return false;
  }
  // Inserting at the lower bound keeps the order that both binary searches rely on.
  Entries.insert(it, std::make_pair(id, table));
  return true;
}

void *InterfaceMap::lookupSorted(TypeID id) const {
  auto it = std::lower_bound(
      Entries.begin(), Entries.end(), id,
      [](const std::pair<TypeID, void *> &entry, TypeID key) { return entry.first < key; });
  if (it != Entries.end() && it->first == id)
    return it->second;
  return nullptr;
}

} // namespace vorn::detail
