// Dialects: the namespace object that registers operations, attributes and types and owns dialect
// interfaces; dialect interfaces, the inliner interface and the value/block/operation mapping.
#pragma once

#include <vorn/BuiltinAttributes.h>
#include <vorn/OperationSupport.h>

#include <oskel/FunctionExtras.h>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace vorn {

class AsmParser;
class AsmPrinter;
class Block;
class Dialect;
class IRMapping;
class OpAsmParser;
class OpAsmPrinter;
class OpBuilder;
class Region;

// An interface object owned by a dialect, found by identity.
class OSKEL_EXPORT DialectInterface {
public:
  // The base of a concrete interface class: gives it its identity, from the interface's
  // `static oskel::StringRef getInterfaceKey()`.
  template <typename ConcreteType> class Base;

  DialectInterface(Dialect *dialect, TypeID id) : TheDialect(dialect), ID(id) {}
  virtual ~DialectInterface();

  Dialect *getDialect() const { return TheDialect; }
  VORNContext *getContext() const;
  TypeID getID() const { return ID; }

private:
  Dialect *TheDialect;
  TypeID ID;
};

template <typename ConcreteType> class DialectInterface::Base : public DialectInterface {
public:
  explicit Base(Dialect *dialect) : DialectInterface(dialect, getInterfaceID()) {}
  static TypeID getInterfaceID() { return detail::resolveInterfaceID<ConcreteType>(); }
};

// Whether and how operations of a dialect may be inlined. The defaults forbid inlining.
class OSKEL_EXPORT DialectInlinerInterface
    : public DialectInterface::Base<DialectInlinerInterface> {
public:
  using Base::Base;
  static oskel::StringRef getInterfaceKey() { return "vorn::DialectInlinerInterface"; }
  ~DialectInlinerInterface() override;

  virtual bool isLegalToInline(Operation *call, Operation *callable, bool wouldBeCloned) const;
  virtual bool isLegalToInline(Region *dest, Region *src, bool wouldBeCloned,
                               IRMapping &valueMapping) const;
  virtual bool isLegalToInline(Operation *op, Region *dest, bool wouldBeCloned,
                               IRMapping &valueMapping) const;
  virtual bool shouldAnalyzeRecursively(Operation *op) const;
  virtual void handleTerminator(Operation *op, Block *newDest) const;
  virtual void handleTerminator(Operation *op, ValueRange valuesToReplace) const;
  virtual Operation *materializeCallConversion(OpBuilder &builder, Value input, Type resultType,
                                               Location conversionLoc) const;
  virtual Value handleArgument(OpBuilder &builder, Operation *call, Operation *callable,
                               Value argument, DictionaryAttr argumentAttrs) const;
  virtual Value handleResult(OpBuilder &builder, Operation *call, Operation *callable, Value result,
                             DictionaryAttr resultAttrs) const;
  virtual void processInlinedCallBlocks(Operation *call,
                                        oskel::ArrayRef<Block *> inlinedBlocks) const;
  virtual bool allowSingleBlockOptimization(oskel::ArrayRef<Block *> inlinedBlocks) const;
};

// A dialect: a namespace in a context with its operations, attributes, types and interfaces.
// Constructed by the context (VORNContext::getOrLoadDialect) and destroyed with it.
class OSKEL_EXPORT Dialect {
public:
  using ParseOpHook = oskel::unique_function<oskel::ParseResult(OpAsmParser &, OperationState &)>;
  using PrintOpHook = oskel::unique_function<void(Operation *, OpAsmPrinter &)>;

  virtual ~Dialect();
  virtual void getCanonicalizationPatterns(RewritePatternSet &results) const;
  // Makes an operation that produces `value` of `type`, or null when the dialect cannot.
  virtual Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                         Location loc);
  // Parses a "#<namespace>..." attribute body; the default reports an error and gives null.
  virtual Attribute parseAttribute(AsmParser &parser, Type type) const;
  virtual void printAttribute(Attribute attr, AsmPrinter &printer) const;
  virtual Type parseType(AsmParser &parser) const;
  virtual void printType(Type type, AsmPrinter &printer) const;
  virtual std::optional<ParseOpHook> getParseOperationHook(oskel::StringRef opName) const;
  virtual PrintOpHook getOperationPrinter(Operation *op) const;
  virtual oskel::LogicalResult verifyRegionArgAttribute(Operation *op, unsigned regionIndex,
                                                        unsigned argIndex,
                                                        NamedAttribute attribute);
  virtual oskel::LogicalResult verifyRegionResultAttribute(Operation *op, unsigned regionIndex,
                                                           unsigned resultIndex,
                                                           NamedAttribute attribute);
  virtual oskel::LogicalResult verifyOperationAttribute(Operation *op, NamedAttribute attribute);
  virtual void *getRegisteredInterfaceForOp(TypeID interfaceID, OperationName opName);

  oskel::StringRef getNamespace() const { return Namespace; }
  VORNContext *getContext() const { return Context; }
  TypeID getTypeID() const { return ID; }

  // Registers operation classes, in the order given.
  template <typename... Ops> void addOperations() {
    (RegisteredOperationName::insert<Ops>(*this), ...);
  }
  // Registers attribute and type classes as this dialect's (for printing and parsing).
  template <typename... Attrs> void addAttributes() { (addAttribute<Attrs>(), ...); }
  template <typename... Types> void addTypes() { (addType<Types>(), ...); }

  // Takes the interface over unless one of the same identity is present; a declined interface
  // stays with the caller's pointer.
  void addInterface(std::unique_ptr<DialectInterface> &&interface);
  template <typename... Ifaces> void addInterfaces() {
    (addInterface(std::unique_ptr<DialectInterface>(new Ifaces(this))), ...);
  }
  DialectInterface *getRegisteredInterface(TypeID interfaceID) const;
  template <typename InterfaceT> const InterfaceT *getRegisteredInterface() const {
    return static_cast<const InterfaceT *>(getRegisteredInterface(InterfaceT::getInterfaceID()));
  }

  // Interfaces promised to be attached later by another library: (dialect, interface) pairs.
  void declarePromisedInterface(TypeID interfaceID) {
    addPromisedInterface(getTypeID(), interfaceID);
  }
  template <typename InterfaceT> void declarePromisedInterface() {
    declarePromisedInterface(InterfaceT::getInterfaceID());
  }
  void addPromisedInterface(TypeID dialectID, TypeID interfaceID);
  bool hasPromisedInterface(TypeID dialectID, TypeID interfaceID) const;
  std::size_t getNumPromisedInterfaces() const { return PromisedInterfaces.size(); }

protected:
  Dialect(oskel::StringRef name, VORNContext *context, TypeID id);

private:
  template <typename A> void addAttribute() {
    const AbstractAttribute &abstract = Context->getOrCreateAbstractAttribute(
        A::getTypeID(), [this] { return AbstractAttribute::get<A>(Context, this); });
    abstract.setDialect(this);
  }
  template <typename T> void addType() {
    const AbstractType &abstract = Context->getOrCreateAbstractType(
        T::getTypeID(), [this] { return AbstractType::get<T>(Context, this); });
    abstract.setDialect(this);
  }

  struct PairHash {
    std::size_t operator()(const std::pair<TypeID, TypeID> &p) const {
      return oskel::hash_combine(p.first, p.second);
    }
  };

  oskel::StringRef Namespace;
  VORNContext *Context;
  TypeID ID;
  std::map<TypeID, std::unique_ptr<DialectInterface>> Interfaces;
  std::unordered_set<std::pair<TypeID, TypeID>, PairHash> PromisedInterfaces;
};

// A mapping from values, blocks and operations to their counterparts (used when cloning and
// inlining).
class OSKEL_EXPORT IRMapping {
public:
  void map(Value from, Value to) { Values[from] = to; }
  void map(ValueRange from, ValueRange to);
  void map(Block *from, Block *to) { Blocks[from] = to; }
  void map(Operation *from, Operation *to) { Operations[from] = to; }

  Value lookupOrNull(Value from) const;
  Value lookupOrDefault(Value from) const;
  Value lookup(Value from) const { return lookupOrNull(from); }
  Block *lookupOrNull(Block *from) const;
  Block *lookupOrDefault(Block *from) const;
  Operation *lookupOrNull(Operation *from) const;
  Operation *lookupOrDefault(Operation *from) const;
  bool contains(Value from) const { return Values.count(from) != 0; }
  bool contains(Block *from) const { return Blocks.count(from) != 0; }
  bool contains(Operation *from) const { return Operations.count(from) != 0; }
  void erase(Value from) { Values.erase(from); }
  void erase(Block *from) { Blocks.erase(from); }
  void erase(Operation *from) { Operations.erase(from); }
  void clear();

private:
  std::unordered_map<Value, Value> Values;
  std::unordered_map<Block *, Block *> Blocks;
  std::unordered_map<Operation *, Operation *> Operations;
};

} // namespace vorn
