// Interface machinery shared by operations, types and attributes: the interface map (identity to
// function table), the trait base classes, and the Concept/Model/Trait scaffolding of interfaces.
#pragma once

#include <vorn/TypeID.h>

#include <oskel/ArrayRef.h>
#include <oskel/SmallVector.h>
#include <oskel/StringRef.h>

#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace vorn {
namespace detail {

// A set of (interface identity, function table) pairs, kept sorted by identity: a small map is
// scanned, a larger one searched by binary search. Tables are blocks from malloc owned by the map
// and released with free; a table inserted under an identity already present is released at once.
class OSKEL_EXPORT InterfaceMap {
public:
  InterfaceMap() = default;
  InterfaceMap(InterfaceMap &&other) noexcept;
  InterfaceMap &operator=(InterfaceMap &&other) noexcept;
  InterfaceMap(const InterfaceMap &) = delete;
  InterfaceMap &operator=(const InterfaceMap &) = delete;
  ~InterfaceMap();

  // Builds the map of a trait list: the interfaces of its interface traits, inserted in list
  // order; traits that are no interface insert nothing.
  template <typename... Traits> static InterfaceMap get() {
    InterfaceMap map;
    map.insertPotentialInterfaces<Traits...>();
    return map;
  }
  template <typename... Traits> void insertPotentialInterfaces() {
    (insertPotentialInterface<Traits>(), ...);
  }

  // Takes ownership of `table` (a malloc block). Declines, freeing the table, when `id` is
  // already present; returns whether the table was kept.
  bool insert(TypeID id, void *table);
  // Allocates a table for ModelT with malloc, constructs the model in it and inserts it.
  template <typename InterfaceT, typename ModelT> void insertModel() {
    static_assert(std::is_trivially_destructible_v<ModelT>, "interface tables are freed unrun");
    void *block = std::malloc(sizeof(ModelT));
    if (!block)
      return;
    ::new (block) ModelT();
    insert(InterfaceT::getInterfaceID(), block);
  }

  void *lookup(TypeID id) const {
    // Maps hold a handful of tables: a scan of the few entries beats a search call.
    if (Entries.size() <= kScanLimit) {
      for (const auto &entry : Entries)
        if (entry.first == id)
          return entry.second;
      return nullptr;
    }
    return lookupSorted(id);
  }
  template <typename InterfaceT> typename InterfaceT::Concept *lookup() const {
    return static_cast<typename InterfaceT::Concept *>(lookup(InterfaceT::getInterfaceID()));
  }
  bool contains(TypeID id) const { return lookup(id) != nullptr; }

  std::size_t size() const { return Entries.size(); }
  bool empty() const { return Entries.empty(); }
  oskel::ArrayRef<std::pair<TypeID, void *>> getEntries() const { return Entries; }
  // Whether the entries live in the three inline slots (no heap storage of the map's own).
  bool isSmall() const { return Entries.size() <= 3; }

private:
  template <typename T> void insertPotentialInterface() {
    if constexpr (requires {
                    typename T::InterfaceT;
                    typename T::ModelT;
                  })
      insertModel<typename T::InterfaceT, typename T::ModelT>();
  }
  void *lookupSorted(TypeID id) const;
  void releaseAll();

  static constexpr std::size_t kScanLimit = 8;

  oskel::SmallVector<std::pair<TypeID, void *>, 3> Entries;
};

// A boolean query "does this list hold the trait of identity id". All identities of the list are
// resolved, in list order, before any comparison.
template <typename... Traits> bool hasTraitInList(TypeID id) {
  if constexpr (sizeof...(Traits) == 0) {
    (void)id;
    return false;
  } else {
    const TypeID ids[] = {Traits::getTraitTypeID()...};
    for (TypeID candidate : ids)
      if (candidate == id)
        return true;
    return false;
  }
}

// The base of every trait of every kind of IR object: gives the trait its identity from its key.
// TraitType is the trait template itself; the key is `TraitType<ConcreteType>::getTraitKey()`.
template <typename ConcreteType, template <typename> class TraitType> class TraitBase {
public:
  static TypeID getTraitTypeID() { return TypeID::get<TraitType>(); }

protected:
  ConcreteType &getConcrete() { return *static_cast<ConcreteType *>(this); }
  const ConcreteType &getConcrete() const { return *static_cast<const ConcreteType *>(this); }
};

// The Trait of an interface: marks ConcreteType as implementing InterfaceType through the model
// InterfaceType::Model<ConcreteType>, which InterfaceMap::get allocates and inserts.
template <typename ConcreteType, typename InterfaceType, template <typename> class TraitType>
class InterfaceTraitBase : public TraitBase<ConcreteType, TraitType> {
public:
  using InterfaceT = InterfaceType;
  using ModelT = typename InterfaceType::template Model<ConcreteType>;
};

// Resolves the identity of an interface from its key, once per library.
template <typename ConcreteInterface> TypeID resolveInterfaceID() {
  static const TypeID id =
      FallbackTypeIDResolver::registerImplicitTypeID(ConcreteInterface::getInterfaceKey());
  return id;
}

} // namespace detail
} // namespace vorn
