// Operation names (registered or not) and their hook table, the operation state from which
// operations are created with its one properties slot, property references, the empty properties
// record, fold results and region ranges.
#pragma once

#include <vorn/BuiltinAttributes.h>
#include <vorn/Diagnostics.h>
#include <vorn/InterfaceSupport.h>
#include <vorn/Value.h>

#include <oskel/Casting.h>
#include <oskel/ErrorHandling.h>
#include <oskel/FunctionExtras.h>
#include <oskel/LogicalResult.h>
#include <oskel/STLFunctionalExtras.h>
#include <oskel/SmallVector.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorn {

class Block;
class Dialect;
class OpAsmParser;
class OpAsmPrinter;
class Operation;
class OperationState;
class Region;
struct EmptyProperties;
} // namespace vorn
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::EmptyProperties)

namespace vorn {

// The record of an operation without inherent attributes.
struct EmptyProperties {
  friend bool operator==(const EmptyProperties &, const EmptyProperties &) { return true; }
};

// A reference to a properties record: the record type's identity and the record's address
// (null: no record).
class PropertyRef {
public:
  PropertyRef() = default;
  PropertyRef(TypeID typeID, void *storage) : ID(typeID), Storage(storage) {}
  template <typename T> static PropertyRef of(T &record) {
    return PropertyRef(TypeID::get<T>(), &record);
  }

  TypeID getTypeID() const { return ID; }
  void *getStorage() const { return Storage; }
  explicit operator bool() const { return Storage != nullptr; }
  template <typename Ptr> Ptr as() const { return static_cast<Ptr>(Storage); }

private:
  TypeID ID;
  void *Storage = nullptr;
};

// Placeholder set of rewrite patterns: the canonicalization hooks receive one and may add nothing.
class OSKEL_EXPORT RewritePatternSet {
public:
  explicit RewritePatternSet(VORNContext *context) : Context(context) {}
  VORNContext *getContext() const { return Context; }
  std::size_t size() const { return 0; }

private:
  VORNContext *Context;
};

// The answer of a fold: an attribute, an existing value, or empty.
class OSKEL_EXPORT OpFoldResult {
public:
  OpFoldResult() = default;
  OpFoldResult(std::nullptr_t) {}
  OpFoldResult(Attribute attr) : Attr(attr) {}
  OpFoldResult(Value value) : Val(value) {}
  template <typename T, typename = std::enable_if_t<std::is_base_of_v<Attribute, T>>>
  OpFoldResult(T attr, int = 0) : Attr(attr) {}
  template <typename T, typename = std::enable_if_t<std::is_base_of_v<Value, T>>>
  OpFoldResult(T value, long = 0) : Val(value) {}

  explicit operator bool() const { return Attr || Val; }
  bool isNull() const { return !Attr && !Val; }
  bool isAttribute() const { return static_cast<bool>(Attr); }
  bool isValue() const { return static_cast<bool>(Val); }
  Attribute getAttribute() const { return Attr; }
  Value getValue() const { return Val; }
  template <typename T> bool is() const {
    if constexpr (std::is_same_v<T, Attribute>)
      return isAttribute();
    else
      return isValue();
  }
  template <typename T> T dyn_cast() const {
    if constexpr (std::is_same_v<T, Attribute>)
      return Attr;
    else
      return Val;
  }
  template <typename T> T get() const { return dyn_cast<T>(); }
  friend bool operator==(const OpFoldResult &a, const OpFoldResult &b) {
    return a.Attr == b.Attr && a.Val == b.Val;
  }

private:
  Attribute Attr;
  Value Val;
};

// A view of regions: an array of region pointers, the regions of an operation or those of an
// operation state.
class OSKEL_EXPORT RegionRange {
public:
  using iterator = IndexedIterator<RegionRange, Region *>;
  RegionRange() = default;
  RegionRange(oskel::ArrayRef<Region *> regions)
      : Base(regions.data()), Count(regions.size()), TheKind(Kind::Pointers) {}
  RegionRange(oskel::MutableArrayRef<Region> regions)
      : Base(regions.data()), Count(regions.size()), TheKind(Kind::Inline) {}
  RegionRange(oskel::ArrayRef<std::unique_ptr<Region>> regions)
      : Base(regions.data()), Count(regions.size()), TheKind(Kind::Owned) {}
  RegionRange(const oskel::SmallVectorImpl<std::unique_ptr<Region>> &regions)
      : RegionRange(oskel::ArrayRef<std::unique_ptr<Region>>(regions)) {}

  Region *operator[](std::size_t i) const;
  std::size_t size() const { return Count; }
  bool empty() const { return Count == 0; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, Count); }

private:
  enum class Kind : std::uint8_t { Pointers, Inline, Owned };
  const void *Base = nullptr;
  std::size_t Count = 0;
  Kind TheKind = Kind::Pointers;
};

// The name of an operation in a context: its text, and the hook table of the operation class
// registered under it, or the framework's table of unregistered operations (which has its own
// identity per name).
class OSKEL_EXPORT OperationName {
public:
  using ParseAssemblyFn =
      oskel::unique_function<oskel::ParseResult(OpAsmParser &, OperationState &)>;
  using EmitErrorFn = oskel::function_ref<InFlightDiagnostic()>;

  // The hook table of an operation name. Its virtual operations, in slot order, are the table the
  // framework calls; RegisteredOperationName::Model<Op> fills all of them from the class Op.
  class OSKEL_EXPORT Impl {
  public:
    Impl(oskel::StringRef name, Dialect *dialect, TypeID typeID, detail::InterfaceMap interfaceMap);
    Impl(StringAttr name, Dialect *dialect, TypeID typeID, detail::InterfaceMap interfaceMap);
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    virtual ~Impl();
    virtual oskel::LogicalResult foldHook(Operation *op, oskel::ArrayRef<Attribute> operands,
                                          oskel::SmallVectorImpl<OpFoldResult> &results) = 0;
    virtual void getCanonicalizationPatterns(RewritePatternSet &patterns, VORNContext *context) = 0;
    virtual bool hasTrait(TypeID traitID) = 0;
    virtual ParseAssemblyFn getParseAssemblyFn() = 0;
    virtual void populateDefaultAttrs(const OperationName &name, NamedAttrList &attrs) = 0;
    virtual void printAssembly(Operation *op, OpAsmPrinter &printer,
                               oskel::StringRef defaultDialect) = 0;
    virtual oskel::LogicalResult verifyInvariants(Operation *op) = 0;
    virtual oskel::LogicalResult verifyRegionInvariants(Operation *op) = 0;
    virtual std::optional<Attribute> getInherentAttr(Operation *op, oskel::StringRef name) = 0;
    virtual void setInherentAttr(Operation *op, StringAttr name, Attribute value) = 0;
    virtual void populateInherentAttrs(Operation *op, NamedAttrList &attrs) = 0;
    virtual oskel::LogicalResult verifyInherentAttrs(OperationName opName, NamedAttrList &attrs,
                                                     EmitErrorFn emitError) = 0;
    virtual int getOpPropertyByteSize() = 0;
    virtual void initProperties(OperationName opName, PropertyRef storage, PropertyRef init) = 0;
    virtual void deleteProperties(PropertyRef storage) = 0;
    virtual void populateDefaultProperties(OperationName opName, PropertyRef storage) = 0;
    virtual oskel::LogicalResult setPropertiesFromAttr(OperationName opName, PropertyRef storage,
                                                       Attribute attr, EmitErrorFn emitError) = 0;
    virtual Attribute getPropertiesAsAttr(Operation *op) = 0;
    virtual void copyProperties(PropertyRef dest, PropertyRef source) = 0;
    virtual bool compareProperties(PropertyRef lhs, PropertyRef rhs) = 0;
    virtual std::uint64_t hashProperties(PropertyRef storage) = 0;

    StringAttr getName() const { return Name; }
    Dialect *getDialect() const { return TheDialect; }
    TypeID getTypeID() const { return ID; }
    bool isRegistered() const { return Registered; }
    detail::InterfaceMap &getInterfaceMap() { return Interfaces; }
    const detail::InterfaceMap &getInterfaceMap() const { return Interfaces; }
    oskel::ArrayRef<StringAttr> getAttributeNames() const { return AttributeNames; }
    // The identity of the properties record type (null identity: no record).
    TypeID getPropertiesTypeID() const { return PropertiesID; }

  protected:
    void setPropertiesTypeID(TypeID id) { PropertiesID = id; }

  private:
    friend class RegisteredOperationName;
    friend struct detail::VORNContextImpl;

    StringAttr Name;
    Dialect *TheDialect;
    TypeID ID;
    detail::InterfaceMap Interfaces;
    oskel::SmallVector<StringAttr, 2> AttributeNames;
    TypeID PropertiesID;
    bool Registered = false;
  };

  // The name `name` in `context`: the registered one if any, else an unregistered name.
  OperationName(oskel::StringRef name, VORNContext *context);
  explicit OperationName(Impl *impl) : TheImpl(impl) {}

  bool isRegistered() const { return TheImpl->isRegistered(); }
  std::optional<class RegisteredOperationName> getRegisteredInfo() const;
  TypeID getTypeID() const { return TheImpl->getTypeID(); }
  StringAttr getIdentifier() const { return TheImpl->getName(); }
  oskel::StringRef getStringRef() const { return TheImpl->getName().getValue(); }
  oskel::StringRef getDialectNamespace() const;
  Dialect *getDialect() const { return TheImpl->getDialect(); }
  VORNContext *getContext() const { return TheImpl->getName().getContext(); }
  oskel::ArrayRef<StringAttr> getAttributeNames() const { return TheImpl->getAttributeNames(); }

  bool hasTrait(TypeID traitID) const { return TheImpl->hasTrait(traitID); }
  template <template <typename> class Trait> bool hasTrait() const {
    return hasTrait(TypeID::get<Trait>());
  }
  // Unregistered operations might have any trait.
  template <template <typename> class Trait> bool mightHaveTrait() const {
    return !isRegistered() || hasTrait<Trait>();
  }

  bool hasInterface(TypeID interfaceID) const {
    return TheImpl->getInterfaceMap().contains(interfaceID);
  }
  template <typename T> bool hasInterface() const { return hasInterface(T::getInterfaceID()); }
  template <typename T> typename T::Concept *getInterface() const {
    return TheImpl->getInterfaceMap().lookup<T>();
  }

  // Hook calls, forwarded to the table.
  oskel::LogicalResult foldHook(Operation *op, oskel::ArrayRef<Attribute> operands,
                                oskel::SmallVectorImpl<OpFoldResult> &results) const {
    return TheImpl->foldHook(op, operands, results);
  }
  void getCanonicalizationPatterns(RewritePatternSet &patterns, VORNContext *context) const {
    TheImpl->getCanonicalizationPatterns(patterns, context);
  }
  void populateDefaultAttrs(NamedAttrList &attrs) const {
    TheImpl->populateDefaultAttrs(*this, attrs);
  }
  void printAssembly(Operation *op, OpAsmPrinter &printer, oskel::StringRef defaultDialect) const {
    TheImpl->printAssembly(op, printer, defaultDialect);
  }
  oskel::LogicalResult verifyInvariants(Operation *op) const {
    return TheImpl->verifyInvariants(op);
  }
  oskel::LogicalResult verifyRegionInvariants(Operation *op) const {
    return TheImpl->verifyRegionInvariants(op);
  }
  oskel::LogicalResult verifyInherentAttrs(NamedAttrList &attrs, EmitErrorFn emitError) const {
    return TheImpl->verifyInherentAttrs(*this, attrs, emitError);
  }
  int getOpPropertyByteSize() const { return TheImpl->getOpPropertyByteSize(); }
  void initOpProperties(PropertyRef storage, PropertyRef init) const {
    TheImpl->initProperties(*this, storage, init);
  }
  void destroyOpProperties(PropertyRef storage) const { TheImpl->deleteProperties(storage); }
  void populateDefaultProperties(PropertyRef storage) const {
    TheImpl->populateDefaultProperties(*this, storage);
  }
  oskel::LogicalResult setOpPropertiesFromAttribute(PropertyRef storage, Attribute attr,
                                                    EmitErrorFn emitError) const {
    return TheImpl->setPropertiesFromAttr(*this, storage, attr, emitError);
  }
  void copyOpProperties(PropertyRef dest, PropertyRef source) const {
    TheImpl->copyProperties(dest, source);
  }
  bool compareOpProperties(PropertyRef lhs, PropertyRef rhs) const {
    return TheImpl->compareProperties(lhs, rhs);
  }
  std::uint64_t hashOpProperties(PropertyRef storage) const {
    return TheImpl->hashProperties(storage);
  }

  void print(oskel::raw_ostream &os) const { os << getStringRef(); }

  Impl *getImpl() const { return TheImpl; }
  const void *getAsOpaquePointer() const { return TheImpl; }
  friend bool operator==(OperationName a, OperationName b) { return a.TheImpl == b.TheImpl; }
  friend bool operator!=(OperationName a, OperationName b) { return a.TheImpl != b.TheImpl; }

protected:
  Impl *TheImpl;
};

inline oskel::hash_code hash_value(OperationName name) {
  return oskel::hash_value(name.getAsOpaquePointer());
}
inline oskel::raw_ostream &operator<<(oskel::raw_ostream &os, OperationName name) {
  name.print(os);
  return os;
}

// The name of an operation class registered by a dialect.
class OSKEL_EXPORT RegisteredOperationName : public OperationName {
public:
  // The hook table of operation class ConcreteOp (defined in OpDefinition.h).
  template <typename ConcreteOp> class Model;

  static std::optional<RegisteredOperationName> lookup(oskel::StringRef name, VORNContext *context);
  static std::optional<RegisteredOperationName> lookup(TypeID typeID, VORNContext *context);

  // Registers ConcreteOp in `dialect`'s context.
  template <typename ConcreteOp> static void insert(Dialect &dialect);
  // Registers a hook table and interns `attrNames` as the operation's attribute names, in order.
  // Takes the table over; a name already registered in that context declines it and leaves the
  // pointer set.
  static void insert(std::unique_ptr<OperationName::Impl> &&ownedImpl,
                     oskel::ArrayRef<oskel::StringRef> attrNames);

  ParseAssemblyFn getParseAssemblyFn() const { return TheImpl->getParseAssemblyFn(); }
  Dialect &getDialect() const { return *TheImpl->getDialect(); }

  explicit RegisteredOperationName(Impl *impl) : OperationName(impl) {}
};

// The description of an operation to create: location, name, operands, result types,
// attributes, successors, regions, and at most one properties record with its identity, deleter
// and copier. An owned record is freed with the state; a borrowed one is left to its owner.
class OSKEL_EXPORT OperationState {
public:
  Location location;
  OperationName name;
  oskel::SmallVector<Value, 4> operands;
  oskel::SmallVector<Type, 4> types;
  NamedAttrList attributes;
  oskel::SmallVector<Block *, 1> successors;
  oskel::SmallVector<std::unique_ptr<Region>, 1> regions;

  // The properties slot.
  TypeID propertiesId;
  void *properties = nullptr;
  oskel::function_ref<void(PropertyRef)> propertiesDeleter;
  oskel::function_ref<void(PropertyRef, PropertyRef)> propertiesSetter;
  // Properties given as an attribute, converted when the operation is created.
  Attribute propertiesAttr;

  // A null location is a fatal error.
  OperationState(Location loc, oskel::StringRef name);
  OperationState(Location loc, OperationName name);
  OperationState(Location loc, oskel::StringRef name, ValueRange operands, TypeRange types,
                 oskel::ArrayRef<NamedAttribute> attributes = {},
                 oskel::ArrayRef<Block *> successors = {});
  ~OperationState();
  OperationState(const OperationState &) = delete;
  OperationState &operator=(const OperationState &) = delete;

  VORNContext *getContext() const { return location.getContext(); }

  // The state's record as T, created (value-initialised, owned by the state) when there is none.
  // A held record of another type is a fatal error.
  template <typename T> T &getOrAddProperties() {
    if (properties) {
      if (propertiesId != TypeID::get<T>())
        reportPropertiesMismatch(TypeID::get<T>());
      return *static_cast<T *>(properties);
    }
    properties = new T();
    propertiesId = TypeID::get<T>();
    propertiesDeleter = deleteOwned<T>;
    propertiesSetter = copyRecord<T>;
    return *static_cast<T *>(properties);
  }
  // Makes the state borrow `record`; a record held before is released through its own deleter.
  template <typename T> void useProperties(T &record) {
    releaseProperties();
    properties = &record;
    propertiesId = TypeID::get<T>();
    propertiesDeleter = deleteNothing;
    propertiesSetter = copyRecord<T>;
  }
  PropertyRef getRawProperties() const { return PropertyRef(propertiesId, properties); }
  bool hasProperties() const { return properties != nullptr; }
  // Releases the held record, if any, through its deleter.
  void releaseProperties();

  void addOperands(ValueRange newOperands);
  void addTypes(TypeRange newTypes);
  void addAttribute(oskel::StringRef attrName, Attribute value);
  void addAttribute(StringAttr attrName, Attribute value);
  void addAttributes(oskel::ArrayRef<NamedAttribute> newAttributes);
  void addSuccessors(Block *successor) { successors.push_back(successor); }
  void addSuccessors(oskel::ArrayRef<Block *> newSuccessors);
  Region *addRegion();
  void addRegion(std::unique_ptr<Region> &&region);

private:
  template <typename T> static void deleteOwned(PropertyRef ref) { delete ref.as<T *>(); }
  static void deleteNothing(PropertyRef) {}
  template <typename T> static void copyRecord(PropertyRef dest, PropertyRef source) {
    *dest.as<T *>() = *source.as<const T *>();
  }
  [[noreturn]] void reportPropertiesMismatch(TypeID requested) const;
};

} // namespace vorn

namespace oskel {
template <> struct CastInfo<vorn::Attribute, vorn::OpFoldResult> {
  static bool isPossible(const vorn::OpFoldResult &r) { return r.isAttribute(); }
  static vorn::Attribute doCast(const vorn::OpFoldResult &r) { return r.getAttribute(); }
};
template <> struct CastInfo<vorn::Value, vorn::OpFoldResult> {
  static bool isPossible(const vorn::OpFoldResult &r) { return r.isValue(); }
  static vorn::Value doCast(const vorn::OpFoldResult &r) { return r.getValue(); }
};
} // namespace oskel
