// Types: the value handle Type over uniqued storage, the per-context kind record AbstractType, and
// the templates with which any library defines a type class, a type interface or a type trait.
#pragma once

#include <vorn/Context.h>
#include <vorn/InterfaceSupport.h>
#include <vorn/StorageUniquer.h>
#include <vorn/TypeID.h>

#include <oskel/ArrayRef.h>
#include <oskel/Casting.h>
#include <oskel/FunctionExtras.h>
#include <oskel/Hashing.h>
#include <oskel/raw_ostream.h>

#include <functional>
#include <memory>

namespace vorn {

class Dialect;
class Type;

// The kind record of one type class in one context: identity, owning dialect (null for the
// framework's own kinds), interfaces and traits.
class OSKEL_EXPORT AbstractType {
public:
  using HasTraitFn = oskel::unique_function<bool(TypeID) const>;

  AbstractType(VORNContext *context, Dialect *dialect, TypeID typeID, oskel::StringRef name,
               detail::InterfaceMap interfaceMap, HasTraitFn hasTrait);

  template <typename T>
  static std::unique_ptr<AbstractType> get(VORNContext *context, Dialect *dialect) {
    return std::make_unique<AbstractType>(context, dialect, T::getTypeID(), T::name,
                                          T::getInterfaceMap(), T::getHasTraitFn());
  }

  VORNContext *getContext() const { return Context; }
  Dialect *getDialect() const { return TheDialect; }
  TypeID getTypeID() const { return ID; }
  oskel::StringRef getName() const { return Name; }
  bool hasTrait(TypeID traitID) const { return HasTrait(traitID); }
  void *getInterface(TypeID interfaceID) const { return Interfaces.lookup(interfaceID); }
  bool hasInterface(TypeID interfaceID) const { return Interfaces.contains(interfaceID); }
  const detail::InterfaceMap &getInterfaceMap() const { return Interfaces; }

  // Set once, when the owning dialect registers the kind after first use.
  void setDialect(Dialect *dialect) const { TheDialect = dialect; }

private:
  VORNContext *Context;
  mutable Dialect *TheDialect;
  TypeID ID;
  oskel::StringRef Name;
  detail::InterfaceMap Interfaces;
  HasTraitFn HasTrait;
};

namespace detail {
// The base of every type storage: knows its kind record.
class TypeStorage : public BaseStorage {
public:
  const AbstractType &getAbstractType() const { return *Abstract; }
  void initialize(const AbstractType &abstract) { Abstract = &abstract; }

private:
  const AbstractType *Abstract = nullptr;
};
} // namespace detail

// A handle to a uniqued type; two handles are equal exactly when the types are equal. May be null.
class OSKEL_EXPORT Type {
public:
  using ImplType = detail::TypeStorage;

  constexpr Type() = default;
  Type(const ImplType *impl) : Impl(const_cast<ImplType *>(impl)) {}

  explicit operator bool() const { return Impl != nullptr; }
  bool operator!() const { return Impl == nullptr; }
  friend bool operator==(Type lhs, Type rhs) { return lhs.Impl == rhs.Impl; }
  friend bool operator!=(Type lhs, Type rhs) { return lhs.Impl != rhs.Impl; }
  friend bool operator<(Type lhs, Type rhs) { return std::less<void *>()(lhs.Impl, rhs.Impl); }

  ImplType *getImpl() const { return Impl; }
  const AbstractType &getAbstractType() const { return Impl->getAbstractType(); }
  TypeID getTypeID() const { return getAbstractType().getTypeID(); }
  VORNContext *getContext() const { return getAbstractType().getContext(); }
  Dialect *getDialect() const { return getAbstractType().getDialect(); }

  template <template <typename> class Trait> bool hasTrait() const {
    return getAbstractType().hasTrait(TypeID::get<Trait>());
  }

  // Queries on the framework's own kinds; false on every other kind.
  bool isIndex() const;
  bool isInteger() const;
  bool isInteger(unsigned width) const;
  bool isSignlessInteger() const;
  bool isSignlessInteger(unsigned width) const;
  bool isSignedInteger() const;
  bool isSignedInteger(unsigned width) const;
  bool isUnsignedInteger() const;
  bool isUnsignedInteger(unsigned width) const;
  bool isSignlessIntOrIndex() const;
  bool isSignlessIntOrIndexOrFloat() const;
  bool isSignlessIntOrFloat() const;
  bool isIntOrIndex() const;
  bool isIntOrFloat() const;
  bool isIntOrIndexOrFloat() const;
  bool isFloat() const;
  bool isF16() const;
  bool isBF16() const;
  bool isF32() const;
  bool isF64() const;
  bool isF80() const;
  bool isF128() const;
  // Width of an integer or float type (64 for index); 0 for any other kind.
  unsigned getIntOrFloatBitWidth() const;

  // The type's text ("f32", "vector<4xi8>"); a null type prints "<<NULL TYPE>>".
  void print(oskel::raw_ostream &os) const;
  void dump() const;

  const void *getAsOpaquePointer() const { return Impl; }
  static Type getFromOpaquePointer(const void *pointer) {
    return Type(static_cast<const ImplType *>(pointer));
  }

  static bool classof(Type) { return true; }

protected:
  ImplType *Impl = nullptr;
};

inline oskel::raw_ostream &operator<<(oskel::raw_ostream &os, Type type) {
  type.print(os);
  return os;
}
inline oskel::hash_code hash_value(Type type) {
  return oskel::hash_value(type.getAsOpaquePointer());
}

namespace detail {

// The base of a concrete type or attribute class. ConcreteT is the class, BaseT its handle base
// (Type, Attribute or a subclass), StorageT its storage, UniquerT the uniquing helper, and Traits
// its trait and interface-trait templates. ConcreteT provides `static constexpr oskel::StringRef
// name` (for diagnostics) and, when it has an explicit identity, VORN_DECLARE_EXPLICIT_TYPE_ID.
template <typename ConcreteT, typename BaseT, typename StorageT, typename UniquerT,
          template <typename> class... Traits>
class StorageUserBase : public BaseT, public Traits<ConcreteT>... {
public:
  using BaseT::BaseT;
  using ImplType = StorageT;
  using Base = StorageUserBase;
  using HasTraitFn = oskel::unique_function<bool(TypeID) const>;

  static TypeID getTypeID() { return TypeID::get<ConcreteT>(); }
  template <typename T> static bool classof(T value) { return value.getTypeID() == getTypeID(); }
  static InterfaceMap getInterfaceMap() { return InterfaceMap::get<Traits<ConcreteT>...>(); }
  static HasTraitFn getHasTraitFn() {
    return [](TypeID id) { return hasTraitInList<Traits<ConcreteT>...>(id); };
  }
  template <template <typename> class Trait> static constexpr bool hasStaticTrait() {
    return (std::is_same_v<Trait<ConcreteT>, Traits<ConcreteT>> || ...);
  }

  // The uniqued object with the key made of args, in context.
  template <typename... Args> static ConcreteT get(VORNContext *context, Args &&...args) {
    return UniquerT::template get<ConcreteT>(context, std::forward<Args>(args)...);
  }

  ImplType *getImpl() const { return static_cast<ImplType *>(BaseT::getImpl()); }
};

// Uniques type storage in a context, registering the kind record on first use.
struct TypeUniquer {
  template <typename T, typename... Args> static T get(VORNContext *context, Args &&...args) {
    // The kind record is needed only when a new object is made, not on every lookup.
    auto init = [context](typename T::ImplType *storage) {
      storage->initialize(context->getOrCreateAbstractType(
          T::getTypeID(), [context] { return AbstractType::get<T>(context, nullptr); }));
    };
    return T(context->getTypeUniquer().template get<typename T::ImplType>(
        init, T::getTypeID(), std::forward<Args>(args)...));
  }
};

// Storage of a type without parameters.
struct EmptyTypeStorage : public TypeStorage {
  using KeyTy = int;
  EmptyTypeStorage(int) {}
  bool operator==(int) const { return true; }
};

} // namespace detail

// Defines a type class: `class MyType : public TypeBase<MyType, Type, MyStorage, Traits...>`.
template <typename ConcreteT, typename BaseT, typename StorageT,
          template <typename> class... Traits>
using TypeBase =
    detail::StorageUserBase<ConcreteT, BaseT, StorageT, detail::TypeUniquer, Traits...>;

namespace TypeTrait {
// The base of a type trait; the trait supplies `static oskel::StringRef getTraitKey()`.
template <typename ConcreteType, template <typename> class TraitType>
using TraitBase = detail::TraitBase<ConcreteType, TraitType>;
} // namespace TypeTrait

// A type interface: a Type handle that also holds the kind's function table of the interface.
// ConcreteInterface provides `static oskel::StringRef getInterfaceKey()`; Traits provides
// `Concept` and `template <typename T> Model`. Null when the type does not implement it.
template <typename ConcreteInterface, typename Traits> class TypeInterface : public Type {
public:
  using Concept = typename Traits::Concept;
  template <typename T> using Model = typename Traits::template Model<T>;

  TypeInterface() = default;
  TypeInterface(std::nullptr_t) {}
  TypeInterface(Type type) : TypeInterface(type, type ? lookupTable(type) : nullptr) {}

  static TypeID getInterfaceID() { return detail::resolveInterfaceID<ConcreteInterface>(); }
  static bool classof(Type type) { return type && lookupTable(type) != nullptr; }
  const Concept *getInterfaceTable() const { return Table; }

protected:
  TypeInterface(Type type, const Concept *table) : Type(table ? type : Type()), Table(table) {}
  static const Concept *lookupTable(Type type) {
    return static_cast<const Concept *>(type.getAbstractType().getInterface(getInterfaceID()));
  }
  const Concept *Table = nullptr;
};

} // namespace vorn

template <> struct std::hash<vorn::Type> {
  std::size_t operator()(vorn::Type type) const {
    return std::hash<const void *>()(type.getAsOpaquePointer());
  }
};
