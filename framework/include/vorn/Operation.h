// Operations: name, location, operands, results, successors, regions, discardable attributes and
// the properties record stored inline; creation from an operation state, erasure, walks, folding
// and diagnostics on the operation.
#pragma once

#include <type_traits>

#include <vorn/OperationSupport.h>

#include <oskel/Casting.h>

namespace vorn {

class Block;
class Region;

// What a walk callback answers: go on, skip the nested operations, or stop the walk.
class WalkResult {
public:
  enum ResultEnum { Interrupt, Advance, Skip };
  WalkResult(ResultEnum result = Advance) : Result(result) {}
  WalkResult(oskel::LogicalResult result) : Result(result.failed() ? Interrupt : Advance) {}
  static WalkResult interrupt() { return Interrupt; }
  static WalkResult advance() { return Advance; }
  static WalkResult skip() { return Skip; }
  bool wasInterrupted() const { return Result == Interrupt; }
  bool wasSkipped() const { return Result == Skip; }

private:
  ResultEnum Result;
};

// An operation. Created with Operation::create (or a builder), owned by its block once inserted,
// destroyed with erase (unlinks and destroys) or destroy (when not in a block).
class OSKEL_EXPORT Operation {
public:
  // Creates an operation from a state. Attribute entries named like an inherent attribute of the
  // registered operation, and accepted by its verifyInherentAttrs, go into the properties record;
  // the others stay discardable attributes. For a registered operation, a state record whose
  // identity differs from the operation's record type is a fatal error; an unregistered one has no
  // record and ignores the state's. A null location is a fatal error.
  static Operation *create(const OperationState &state);
  static Operation *create(Location location, OperationName name, TypeRange resultTypes,
                           ValueRange operands, NamedAttrList &&attributes, PropertyRef properties,
                           oskel::ArrayRef<Block *> successors, unsigned numRegions);

  Operation(const Operation &) = delete;
  Operation &operator=(const Operation &) = delete;

  // Unlinks from the parent block (if any) and destroys; the results must have no uses left.
  void erase();
  // Destroys an operation that is in no block.
  void destroy();
  // Unlinks from the parent block without destroying.
  void remove();

  OperationName getName() const { return Name; }
  bool isRegistered() const { return Name.isRegistered(); }
  std::optional<RegisteredOperationName> getRegisteredInfo() const {
    return Name.getRegisteredInfo();
  }
  Location getLoc() const { return Loc; }
  void setLoc(Location loc) { Loc = loc; }
  VORNContext *getContext() const { return Name.getContext(); }
  Dialect *getDialect() const { return Name.getDialect(); }

  Block *getBlock() const { return ParentBlock; }
  Region *getParentRegion() const;
  Operation *getParentOp() const;
  template <typename OpTy> OpTy getParentOfType() const {
    for (Operation *op = getParentOp(); op; op = op->getParentOp())
      if (auto typed = oskel::dyn_cast<OpTy>(op))
        return typed;
    return OpTy();
  }
  bool isAncestor(Operation *other) const;
  bool isProperAncestor(Operation *other) const;
  Operation *getPrevNode() const { return Prev; }
  Operation *getNextNode() const { return Next; }
  // Whether this operation comes before `other` in the same block.
  bool isBeforeInBlock(Operation *other) const;
  void moveBefore(Operation *other);
  void moveAfter(Operation *other);

  // Operands.
  unsigned getNumOperands() const { return NumOperands; }
  Value getOperand(unsigned index) const { return getOperandStorage()[index].get(); }
  void setOperand(unsigned index, Value value);
  OperandRange getOperands() const { return OperandRange(getOperandStorage(), NumOperands); }
  oskel::MutableArrayRef<OpOperand> getOpOperands() {
    return oskel::MutableArrayRef<OpOperand>(getOperandStorage(), NumOperands);
  }
  OpOperand &getOpOperand(unsigned index) { return getOperandStorage()[index]; }
  TypeRange getOperandTypes() const { return TypeRange(getOperands()); }

  // Results.
  unsigned getNumResults() const { return NumResults; }
  OpResult getResult(unsigned index) const { return OpResult(getResultStorage() - index); }
  ResultRange getResults() const { return ResultRange(getResultStorage(), NumResults); }
  TypeRange getResultTypes() const { return TypeRange(getResults()); }
  bool use_empty() const;
  void replaceAllUsesWith(ValueRange values);
  void replaceAllUsesWith(Operation *op) { replaceAllUsesWith(ValueRange(op->getResults())); }
  void dropAllUses();
  // Drops the operands of this operation and of every nested one.
  void dropAllReferences();

  // Successors.
  unsigned getNumSuccessors() const { return NumSuccessors; }
  Block *getSuccessor(unsigned index) const { return getSuccessorStorage()[index]; }
  void setSuccessor(Block *block, unsigned index) { getSuccessorStorage()[index] = block; }
  oskel::ArrayRef<Block *> getSuccessors() const {
    return oskel::ArrayRef<Block *>(getSuccessorStorage(), NumSuccessors);
  }

  // Regions.
  unsigned getNumRegions() const { return NumRegions; }
  Region &getRegion(unsigned index);
  oskel::MutableArrayRef<Region> getRegions();

  // Discardable attributes, kept as a dictionary sorted by name.
  DictionaryAttr getAttrDictionary() const { return Attrs; }
  oskel::ArrayRef<NamedAttribute> getAttrs() const { return Attrs.getValue(); }
  Attribute getAttr(oskel::StringRef name) const { return Attrs.get(name); }
  Attribute getAttr(StringAttr name) const { return Attrs.get(name); }
  template <typename AttrT> AttrT getAttrOfType(oskel::StringRef name) const {
    return oskel::dyn_cast_or_null<AttrT>(getAttr(name));
  }
  bool hasAttr(oskel::StringRef name) const { return static_cast<bool>(getAttr(name)); }
  void setAttr(oskel::StringRef name, Attribute value);
  void setAttr(StringAttr name, Attribute value);
  void setAttrs(DictionaryAttr attrs);
  Attribute removeAttr(oskel::StringRef name);

  // Inherent attributes, through the hook table (empty for unregistered operations).
  std::optional<Attribute> getInherentAttr(oskel::StringRef name);
  void setInherentAttr(StringAttr name, Attribute value);
  // The inherent attributes followed by the discardable ones.
  NamedAttrList getAllAttrs();

  // The properties record stored inline.
  PropertyRef getPropertiesStorage() const {
    TypeID id = Name.getImpl()->getPropertiesTypeID();
    if (PropertiesSize <= 0)
      return PropertyRef(id, nullptr);
    return PropertyRef(id, const_cast<char *>(reinterpret_cast<const char *>(this)) -
                               propertiesOffset(NumResults, PropertiesSize));
  }
  int getPropertiesStorageSize() const { return PropertiesSize; }
  template <typename T> T &getPropertiesAs() const { return *getPropertiesStorage().as<T *>(); }
  Attribute getPropertiesAsAttribute();
  oskel::LogicalResult setPropertiesFromAttribute(Attribute attr,
                                                  OperationName::EmitErrorFn emitError);
  void copyProperties(PropertyRef source);
  std::uint64_t hashProperties();

  // Runs the fold hook with the operands' constants (null where not constant); on success the
  // results hold one entry per result, or none when the operation folded in place.
  oskel::LogicalResult fold(oskel::ArrayRef<Attribute> operands,
                            oskel::SmallVectorImpl<OpFoldResult> &results);

  template <template <typename> class Trait> bool hasTrait() const {
    return Name.hasTrait<Trait>();
  }
  template <template <typename> class Trait> bool mightHaveTrait() const {
    return Name.mightHaveTrait<Trait>();
  }

  // Post-order walk; a callback answering WalkResult can interrupt it.
  template <typename FnT> auto walk(FnT &&callback) {
    if constexpr (std::is_void_v<std::invoke_result_t<FnT &, Operation *>>)
      return walkAll(oskel::function_ref<void(Operation *)>(callback));
    else
      return walkUntil(oskel::function_ref<WalkResult(Operation *)>(callback));
  }
  void walkAll(oskel::function_ref<void(Operation *)> callback);
  WalkResult walkUntil(oskel::function_ref<WalkResult(Operation *)> callback);
  // Pre-order walk; a Skip answer skips the nested operations.
  WalkResult walkPreOrder(oskel::function_ref<WalkResult(Operation *)> callback);

  // Deep copy; operands are remapped through `mapper`, which receives the new results.
  Operation *clone(class IRMapping &mapper);
  Operation *clone();

  // Diagnostics at the operation's location; emitOpError starts with "'<name>' op ".
  InFlightDiagnostic emitError();
  InFlightDiagnostic emitError(oskel::StringRef message);
  InFlightDiagnostic emitOpError();
  InFlightDiagnostic emitOpError(oskel::StringRef message);
  InFlightDiagnostic emitWarning(oskel::StringRef message = {});
  InFlightDiagnostic emitRemark(oskel::StringRef message = {});

  // The operation's text through the installed printer (the generic form when none is
  // installed).
  void print(oskel::raw_ostream &os);
  void dump();

  // Printer installed by the text library, used by print.
  using PrintHook = void (*)(Operation *, oskel::raw_ostream &);
  static void setPrintHook(PrintHook hook);

private:
  friend class Block;
  Operation(Location location, OperationName name, unsigned numResults, unsigned numSuccessors,
            unsigned numRegions, int propertiesSize, DictionaryAttr attributes,
            unsigned numOperands);
  ~Operation();
  // The common path of both create forms; reads the attribute entries in place.
  static Operation *createFromParts(Location location, OperationName name, TypeRange resultTypes,
                                    ValueRange operands, oskel::ArrayRef<NamedAttribute> attributes,
                                    PropertyRef properties, oskel::ArrayRef<Block *> successors,
                                    unsigned numRegions);

  // Result 0 sits right before the object and the others before it; the record opens the
  // allocation, before the last result. Operands follow the object.
  detail::OpResultImpl *getResultStorage() const {
    return reinterpret_cast<detail::OpResultImpl *>(const_cast<Operation *>(this)) - 1;
  }
  OpOperand *getOperandStorage() const {
    return reinterpret_cast<OpOperand *>(const_cast<Operation *>(this) + 1);
  }
  static std::size_t propertiesOffset(unsigned numResults, int propertiesSize) {
    std::size_t recordBytes = std::size_t(propertiesSize > 0 ? propertiesSize : 0);
    recordBytes =
        (recordBytes + alignof(detail::OpResultImpl) - 1) & ~(alignof(detail::OpResultImpl) - 1);
    return recordBytes + numResults * sizeof(detail::OpResultImpl);
  }
  Block **getSuccessorStorage() const;
  Region *getRegionStorage() const;

  Location Loc;
  OperationName Name;
  DictionaryAttr Attrs;
  Block *ParentBlock = nullptr;
  Operation *Prev = nullptr;
  Operation *Next = nullptr;
  unsigned NumResults;
  unsigned NumOperands;
  unsigned NumSuccessors;
  unsigned NumRegions;
  int PropertiesSize;
  // Position in the parent block, refreshed lazily for isBeforeInBlock.
  mutable unsigned OrderIndex = 0;
};

inline oskel::raw_ostream &operator<<(oskel::raw_ostream &os, Operation &op) {
  op.print(os);
  return os;
}

} // namespace vorn
