// Attributes: the value handle Attribute over uniqued storage, the per-context kind record
// AbstractAttribute, the templates with which any library defines an attribute class, interface or
// trait, and NamedAttribute.
#pragma once

#include <vorn/Types.h>

namespace vorn {

class Dialect;
class StringAttr;
class Attribute;

// The kind record of one attribute class in one context.
class OSKEL_EXPORT AbstractAttribute {
public:
  using HasTraitFn = oskel::unique_function<bool(TypeID) const>;

  AbstractAttribute(VORNContext *context, Dialect *dialect, TypeID typeID, oskel::StringRef name,
                    detail::InterfaceMap interfaceMap, HasTraitFn hasTrait);

  template <typename T>
  static std::unique_ptr<AbstractAttribute> get(VORNContext *context, Dialect *dialect) {
    return std::make_unique<AbstractAttribute>(context, dialect, T::getTypeID(), T::name,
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
// The base of every attribute storage. A storage class for get<> adds KeyTy, operator== and
// optionally construct/hashKey/getKey (see StorageUniquer).
class AttributeStorage : public BaseStorage {
public:
  const AbstractAttribute &getAbstractAttribute() const { return *Abstract; }
  void initialize(const AbstractAttribute &abstract) { Abstract = &abstract; }

private:
  const AbstractAttribute *Abstract = nullptr;
};

// Storage of an attribute without parameters.
struct EmptyAttributeStorage : public AttributeStorage {
  using KeyTy = int;
  EmptyAttributeStorage(int) {}
  bool operator==(int) const { return true; }
};
} // namespace detail

// A handle to a uniqued attribute; equal handles are equal attributes. May be null.
class OSKEL_EXPORT Attribute {
public:
  using ImplType = detail::AttributeStorage;

  constexpr Attribute() = default;
  Attribute(const ImplType *impl) : Impl(const_cast<ImplType *>(impl)) {}

  explicit operator bool() const { return Impl != nullptr; }
  bool operator!() const { return Impl == nullptr; }
  friend bool operator==(Attribute lhs, Attribute rhs) { return lhs.Impl == rhs.Impl; }
  friend bool operator!=(Attribute lhs, Attribute rhs) { return lhs.Impl != rhs.Impl; }
  friend bool operator<(Attribute lhs, Attribute rhs) {
    return std::less<void *>()(lhs.Impl, rhs.Impl);
  }

  ImplType *getImpl() const { return Impl; }
  const AbstractAttribute &getAbstractAttribute() const { return Impl->getAbstractAttribute(); }
  TypeID getTypeID() const { return getAbstractAttribute().getTypeID(); }
  VORNContext *getContext() const { return getAbstractAttribute().getContext(); }
  Dialect *getDialect() const { return getAbstractAttribute().getDialect(); }

  template <template <typename> class Trait> bool hasTrait() const {
    return getAbstractAttribute().hasTrait(TypeID::get<Trait>());
  }

  // The attribute's text ("42 : i32", "\"name\"", "dense<1.0> : tensor<2xf32>").
  void print(oskel::raw_ostream &os) const;
  // The text without the trailing ": type" of a typed attribute.
  void printWithoutType(oskel::raw_ostream &os) const;
  void dump() const;

  const void *getAsOpaquePointer() const { return Impl; }
  static Attribute getFromOpaquePointer(const void *pointer) {
    return Attribute(static_cast<const ImplType *>(pointer));
  }

  static bool classof(Attribute) { return true; }

protected:
  ImplType *Impl = nullptr;
};

inline oskel::raw_ostream &operator<<(oskel::raw_ostream &os, Attribute attr) {
  attr.print(os);
  return os;
}
inline oskel::hash_code hash_value(Attribute attr) {
  return oskel::hash_value(attr.getAsOpaquePointer());
}

namespace detail {
// Uniques attribute storage in a context, registering the kind record on first use.
struct AttributeUniquer {
  template <typename T, typename... Args> static T get(VORNContext *context, Args &&...args) {
    // The kind record is needed only when a new object is made, not on every lookup.
    auto init = [context](typename T::ImplType *storage) {
      storage->initialize(context->getOrCreateAbstractAttribute(
          T::getTypeID(), [context] { return AbstractAttribute::get<T>(context, nullptr); }));
    };
    return T(context->getAttributeUniquer().template get<typename T::ImplType>(
        init, T::getTypeID(), std::forward<Args>(args)...));
  }
};
} // namespace detail

// Defines an attribute class, inside or outside the framework:
//   class MyAttr : public AttrBase<MyAttr, Attribute, MyStorage, Traits...> {
//     using Base::Base; static constexpr oskel::StringRef name = "dialect.my";
//     static MyAttr get(VORNContext *ctx, Key key) { return Base::get(ctx, key); } ... };
// with VORN_DECLARE_EXPLICIT_TYPE_ID(MyAttr) for a fixed identity. A dialect that prints or
// parses the kind registers it with Dialect::addAttributes<MyAttr>().
template <typename ConcreteT, typename BaseT, typename StorageT,
          template <typename> class... Traits>
using AttrBase =
    detail::StorageUserBase<ConcreteT, BaseT, StorageT, detail::AttributeUniquer, Traits...>;

namespace AttributeTrait {
template <typename ConcreteType, template <typename> class TraitType>
using TraitBase = detail::TraitBase<ConcreteType, TraitType>;
} // namespace AttributeTrait

// An attribute interface: an Attribute handle that also holds the kind's table of the interface;
// null when the attribute does not implement it. Same contract as TypeInterface.
template <typename ConcreteInterface, typename Traits> class AttributeInterface : public Attribute {
public:
  using Concept = typename Traits::Concept;
  template <typename T> using Model = typename Traits::template Model<T>;

  AttributeInterface() = default;
  AttributeInterface(std::nullptr_t) {}
  AttributeInterface(Attribute attr)
      : AttributeInterface(attr, attr ? lookupTable(attr) : nullptr) {}

  static TypeID getInterfaceID() { return detail::resolveInterfaceID<ConcreteInterface>(); }
  static bool classof(Attribute attr) { return attr && lookupTable(attr) != nullptr; }
  const Concept *getInterfaceTable() const { return Table; }

protected:
  AttributeInterface(Attribute attr, const Concept *table)
      : Attribute(table ? attr : Attribute()), Table(table) {}
  static const Concept *lookupTable(Attribute attr) {
    return static_cast<const Concept *>(attr.getAbstractAttribute().getInterface(getInterfaceID()));
  }
  const Concept *Table = nullptr;
};

// A (name, value) pair, the entry of an attribute dictionary. Ordered by name text.
class OSKEL_EXPORT NamedAttribute {
public:
  NamedAttribute() = default;
  NamedAttribute(StringAttr name, Attribute value);

  StringAttr getName() const;
  oskel::StringRef getNameText() const;
  Attribute getValue() const { return Value; }
  void setValue(Attribute value) { Value = value; }

  friend bool operator==(const NamedAttribute &lhs, const NamedAttribute &rhs) {
    return lhs.Name == rhs.Name && lhs.Value == rhs.Value;
  }
  friend bool operator!=(const NamedAttribute &lhs, const NamedAttribute &rhs) {
    return !(lhs == rhs);
  }
  // Orders by name text, so that dictionaries are sorted the same in every run.
  bool operator<(const NamedAttribute &rhs) const;
  bool operator<(oskel::StringRef rhs) const;

private:
  Attribute Name;
  Attribute Value;
};

OSKEL_EXPORT oskel::hash_code hash_value(const NamedAttribute &attr);

} // namespace vorn

template <> struct std::hash<vorn::Attribute> {
  std::size_t operator()(vorn::Attribute attr) const {
    return std::hash<const void *>()(attr.getAsOpaquePointer());
  }
};
