// Operation classes: OpState (the handle base), Op<ConcreteType, Traits...> with the static hooks
// derived from the trait list, the framework's operation traits with their verifiers, operation
// interfaces, and the hook table RegisteredOperationName::Model<ConcreteOp>.
//
// Contract of an operation class `class MyOp : public Op<MyOp, Traits...>`:
//   required: `static oskel::StringRef getOperationName()` ("dialect.name"), and
//             VORN_DECLARE_EXPLICIT_TYPE_ID(MyOp) unless the name-derived identity is enough;
//   optional statics: `using Properties = Record;` (default EmptyProperties),
//     getAttributeNames() -> ArrayRef<StringRef>, parse(OpAsmParser&, OperationState&),
//     getInherentAttr(VORNContext*, const Properties&, StringRef) -> optional<Attribute>,
//     setInherentAttr(Properties&, StringRef, Attribute),
//     populateInherentAttrs(VORNContext*, const Properties&, NamedAttrList&),
//     verifyInherentAttrs(OperationName, NamedAttrList&, EmitErrorFn) -> LogicalResult,
//     populateDefaultProperties(OperationName, Properties&),
//     setPropertiesFromAttr(Properties&, Attribute, EmitErrorFn) -> LogicalResult,
//     getPropertiesAsAttr(VORNContext*, const Properties&) -> Attribute,
//     computePropertiesHash(const Properties&) -> uint64_t,
//     getCanonicalizationPatterns(RewritePatternSet&, VORNContext*),
//     populateDefaultAttrs(const OperationName&, NamedAttrList&);
//   optional members: print(OpAsmPrinter&), verify(), verifyRegions(), and one fold form:
//     fold(FoldAdaptor) -> OpFoldResult or fold(FoldAdaptor, SmallVectorImpl<OpFoldResult>&)
//     -> LogicalResult, where `FoldAdaptor` is constructible from (ArrayRef<Attribute>, MyOp);
//     or the same with ArrayRef<Attribute> in place of the adaptor.
// A missing optional hook gets the framework's default (no attributes, no fold, generic print).
#pragma once

#include <vorn/Block.h>
#include <vorn/Builders.h>
#include <vorn/OpAsm.h>
#include <vorn/Operation.h>
#include <vorn/Region.h>

#include <oskel/FunctionExtras.h>

#include <string>
#include <type_traits>

namespace vorn {

namespace Speculation {
// Whether an operation may be executed speculatively (value 1: always).
enum Speculatability { NotSpeculatable = 0, Speculatable = 1, RecursivelySpeculatable = 2 };
} // namespace Speculation

// The handle base of operation classes: a pointer to an operation, possibly null.
class OSKEL_EXPORT OpState {
public:
  explicit OpState(Operation *state) : State(state) {}

  explicit operator bool() const { return State != nullptr; }
  operator Operation *() const { return State; }
  Operation *operator->() const { return State; }
  Operation *getOperation() const { return State; }

  VORNContext *getContext() const { return State->getContext(); }
  Location getLoc() const { return State->getLoc(); }
  InFlightDiagnostic emitError(oskel::StringRef message = {});
  // Starts with "'<op name>' op ".
  InFlightDiagnostic emitOpError(oskel::StringRef message = {});
  InFlightDiagnostic emitWarning(oskel::StringRef message = {});
  InFlightDiagnostic emitRemark(oskel::StringRef message = {});
  void erase() { State->erase(); }
  void print(oskel::raw_ostream &os) { State->print(os); }

  // Writes the operation's name; the prefix "<defaultDialect>." is left out when it matches.
  static void printOpName(Operation *op, OpAsmPrinter &printer, oskel::StringRef defaultDialect);

  friend bool operator==(OpState a, OpState b) { return a.State == b.State; }
  friend bool operator!=(OpState a, OpState b) { return a.State != b.State; }

protected:
  Operation *State;
};

namespace OpTrait {

template <typename ConcreteType, template <typename> class TraitType>
using TraitBase = detail::TraitBase<ConcreteType, TraitType>;

// Verifiers of the framework's traits. Each reports its own failure on the operation, and is safe
// on any operation whatever its counts.
namespace impl {
OSKEL_EXPORT oskel::LogicalResult verifyZeroRegions(Operation *op);
OSKEL_EXPORT oskel::LogicalResult verifyOneRegion(Operation *op);
OSKEL_EXPORT oskel::LogicalResult verifyNRegions(Operation *op, unsigned numRegions);
OSKEL_EXPORT oskel::LogicalResult verifyZeroResults(Operation *op);
OSKEL_EXPORT oskel::LogicalResult verifyOneResult(Operation *op);
OSKEL_EXPORT oskel::LogicalResult verifyNResults(Operation *op, unsigned numResults);
OSKEL_EXPORT oskel::LogicalResult verifyZeroSuccessors(Operation *op);
OSKEL_EXPORT oskel::LogicalResult verifyZeroOperands(Operation *op);
OSKEL_EXPORT oskel::LogicalResult verifyOneOperand(Operation *op);
OSKEL_EXPORT oskel::LogicalResult verifyNOperands(Operation *op, unsigned numOperands);
OSKEL_EXPORT oskel::LogicalResult verifySameOperandsAndResultType(Operation *op);
OSKEL_EXPORT oskel::LogicalResult verifySameOperandsAndResultShape(Operation *op);
OSKEL_EXPORT oskel::LogicalResult verifyElementwise(Operation *op);
OSKEL_EXPORT oskel::LogicalResult verifyIsTerminator(Operation *op);
} // namespace impl

#define VORN_OP_TRAIT_CHECKED(Name, Verifier)                                                      \
  template <typename ConcreteType> class Name : public TraitBase<ConcreteType, Name> {             \
  public:                                                                                          \
    static oskel::StringRef getTraitKey() { return "vorn::OpTrait::" #Name "<Empty>"; }            \
    static oskel::LogicalResult verifyTrait(Operation *op) { return impl::Verifier(op); }          \
  };
#define VORN_OP_TRAIT_COUNT(Name, Verifier, Counter, N)                                            \
  template <typename ConcreteType> class Name : public TraitBase<ConcreteType, Name> {             \
  public:                                                                                          \
    static oskel::StringRef getTraitKey() { return "vorn::OpTrait::" #Name "<Empty>"; }            \
    static oskel::LogicalResult verifyTrait(Operation *op) {                                       \
      return op->Counter() == (N) ? oskel::success() : impl::Verifier(op);                         \
    }                                                                                              \
  };
#define VORN_OP_TRAIT_MARKER(Name)                                                                 \
  template <typename ConcreteType> class Name : public TraitBase<ConcreteType, Name> {             \
  public:                                                                                          \
    static oskel::StringRef getTraitKey() { return "vorn::OpTrait::" #Name "<Empty>"; }            \
  };
#include <vorn/OpTraits.def>

// Exactly N results.
template <unsigned N> class NResults {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    static oskel::StringRef getTraitKey() {
      static const std::string key =
          "vorn::OpTrait::NResults<" + std::to_string(N) + ">::Impl<Empty>";
      return key;
    }
    static oskel::LogicalResult verifyTrait(Operation *op) {
      return op->getNumResults() == N ? oskel::success() : impl::verifyNResults(op, N);
    }
  };
};

// Exactly N operands.
template <unsigned N> class NOperands {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    static oskel::StringRef getTraitKey() {
      static const std::string key =
          "vorn::OpTrait::NOperands<" + std::to_string(N) + ">::Impl<Empty>";
      return key;
    }
    static oskel::LogicalResult verifyTrait(Operation *op) {
      return op->getNumOperands() == N ? oskel::success() : impl::verifyNOperands(op, N);
    }
  };
};

// Exactly N regions.
template <unsigned N> class NRegions {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    static oskel::StringRef getTraitKey() {
      static const std::string key =
          "vorn::OpTrait::NRegions<" + std::to_string(N) + ">::Impl<Empty>";
      return key;
    }
    static oskel::LogicalResult verifyTrait(Operation *op) {
      return op->getNumRegions() == N ? oskel::success() : impl::verifyNRegions(op, N);
    }
  };
};

// Accessors of the one result, typed as ResultType. No check of its own.
template <typename ResultType> class OneTypedResult {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    static oskel::StringRef getTraitKey() {
      static const std::string key = "vorn::OpTrait::OneTypedResult<" +
                                     std::string(detail::getTypeName<ResultType>()) +
                                     ">::Impl<Empty>";
      return key;
    }
    OpResult getResult() { return this->getConcrete().getOperation()->getResult(0); }
    ResultType getType() { return ResultType(getResult().getType().getImpl()); }
  };
};

// Operation with no side effects that may be hoisted freely; answers Speculatable.
template <typename ConcreteType>
class AlwaysSpeculatableImplTrait : public TraitBase<ConcreteType, AlwaysSpeculatableImplTrait> {
public:
  static oskel::StringRef getTraitKey() {
    return "vorn::OpTrait::AlwaysSpeculatableImplTrait<Empty>";
  }
  Speculation::Speculatability getSpeculatability() { return Speculation::Speculatable; }
};

// The generated invariant checks of an operation (its member verifyInvariantsImpl), run at this
// trait's place in the chain.
template <typename ConcreteType> class OpInvariants : public TraitBase<ConcreteType, OpInvariants> {
public:
  static oskel::StringRef getTraitKey() { return "vorn::OpTrait::OpInvariants<Empty>"; }
  static oskel::LogicalResult verifyTrait(Operation *op) {
    return ConcreteType(op).verifyInvariantsImpl();
  }
};

} // namespace OpTrait

namespace op_definition_impl {

// Whether the trait list holds the trait of identity `traitID`. Every identity of the list is
// resolved before the comparisons.
template <template <typename> class... Traits> bool hasTrait(TypeID traitID) {
  if constexpr (sizeof...(Traits) == 0) {
    (void)traitID;
    return false;
  } else {
    const TypeID ids[] = {TypeID::get<Traits>()...};
    for (TypeID id : ids)
      if (id == traitID)
        return true;
    return false;
  }
}

template <typename Trait> oskel::LogicalResult verifyOneTrait(Operation *op) {
  if constexpr (requires { Trait::verifyTrait(op); })
    return Trait::verifyTrait(op);
  else
    return oskel::success();
}
template <typename Trait> oskel::LogicalResult verifyOneRegionTrait(Operation *op) {
  if constexpr (requires { Trait::verifyRegionTrait(op); })
    return Trait::verifyRegionTrait(op);
  else
    return oskel::success();
}

// Whether T is the trait template Tmpl applied to some class.
template <template <typename> class Tmpl, typename T> inline constexpr bool isTraitOf = false;
template <template <typename> class Tmpl, typename C>
inline constexpr bool isTraitOf<Tmpl, Tmpl<C>> = true;

// Traits whose check one type for every operand and result satisfies: once
// SameOperandsAndResultType has passed on an operation with operands and results, they hold.
template <typename T>
inline constexpr bool followsFromSameType =
    isTraitOf<OpTrait::Elementwise, T> || isTraitOf<OpTrait::SameOperandsAndResultShape, T>;

// The trait verifier chain: each trait's verifyTrait in list order, stopping at the first failure.
// A trait that follows from an earlier SameOperandsAndResultType which held is not run again.
template <typename... Ts> oskel::LogicalResult verifyTraits(Operation *op) {
  bool sameTypeHeld = false;
  auto step = [&]<typename T>() {
    if constexpr (followsFromSameType<T>)
      if (sameTypeHeld)
        return true;
    if (oskel::failed(verifyOneTrait<T>(op)))
      return false;
    if constexpr (isTraitOf<OpTrait::SameOperandsAndResultType, T>)
      // The relation is vacuous without operands or results; only then does it say nothing.
      sameTypeHeld = op->getNumOperands() != 0 && op->getNumResults() != 0;
    return true;
  };
  return oskel::success((step.template operator()<Ts>() && ...));
}
// The region chain: each trait's verifyRegionTrait in list order.
template <typename... Ts> oskel::LogicalResult verifyRegionTraits(Operation *op) {
  return oskel::success((oskel::succeeded(verifyOneRegionTrait<Ts>(op)) && ...));
}

} // namespace op_definition_impl

// The base of operation classes (see the contract at the top of this file).
template <typename ConcreteType, template <typename T> class... Traits>
class Op : public OpState, public Traits<ConcreteType>... {
public:
  using Properties = EmptyProperties;
  using HasTraitFn = oskel::unique_function<bool(TypeID)>;
  using FoldHookFn = oskel::unique_function<oskel::LogicalResult(
      Operation *, oskel::ArrayRef<Attribute>, oskel::SmallVectorImpl<OpFoldResult> &) const>;
  using ParseAssemblyFn = OperationName::ParseAssemblyFn;
  using PrintAssemblyFn =
      oskel::unique_function<void(Operation *, OpAsmPrinter &, oskel::StringRef) const>;

  Op() : OpState(nullptr) {}
  Op(std::nullptr_t) : OpState(nullptr) {}
  explicit Op(Operation *state) : OpState(state) {}

  static bool classof(const Operation *op) {
    return op->getName().getTypeID() == TypeID::get<ConcreteType>();
  }
  static bool classof(Operation *op) { return classof(static_cast<const Operation *>(op)); }

  static oskel::ArrayRef<oskel::StringRef> getAttributeNames() { return {}; }
  static detail::InterfaceMap getInterfaceMap() {
    return detail::InterfaceMap::get<Traits<ConcreteType>...>();
  }
  template <template <typename> class Trait> static constexpr bool hasTrait() {
    return (std::is_same_v<Trait<ConcreteType>, Traits<ConcreteType>> || ...);
  }

  static HasTraitFn getHasTraitFn() {
    return HasTraitFn([](TypeID id) { return op_definition_impl::hasTrait<Traits...>(id); });
  }
  static FoldHookFn getFoldHookFn() { return FoldHookFn(&foldRoutine); }
  static ParseAssemblyFn getParseAssemblyFn() {
    if constexpr (requires { &ConcreteType::parse; })
      return ParseAssemblyFn(&ConcreteType::parse);
    else
      return ParseAssemblyFn(&parseWithoutForm);
  }
  static PrintAssemblyFn getPrintAssemblyFn() { return PrintAssemblyFn(&printRoutine); }

  // The trait chain, then the class's own verify() if it has one.
  static oskel::LogicalResult verifyInvariants(Operation *op) {
    if (oskel::failed(op_definition_impl::verifyTraits<Traits<ConcreteType>...>(op)))
      return oskel::failure();
    if constexpr (requires(ConcreteType concrete) { concrete.verify(); })
      return ConcreteType(op).verify();
    else
      return oskel::success();
  }
  // The region traits, then the class's own verifyRegions() if it has one.
  static oskel::LogicalResult verifyRegionInvariants(Operation *op) {
    if (oskel::failed(op_definition_impl::verifyRegionTraits<Traits<ConcreteType>...>(op)))
      return oskel::failure();
    if constexpr (requires(ConcreteType concrete) { concrete.verifyRegions(); })
      return ConcreteType(op).verifyRegions();
    else
      return oskel::success();
  }

  static void getCanonicalizationPatterns(RewritePatternSet &, VORNContext *) {}
  static void populateDefaultAttrs(const OperationName &, NamedAttrList &) {}

  // The operation's own properties record.
  template <typename P = ConcreteType> typename P::Properties &getProperties() {
    return getOperation()->template getPropertiesAs<typename P::Properties>();
  }

private:
  static oskel::LogicalResult foldRoutine(Operation *op, oskel::ArrayRef<Attribute> operands,
                                          oskel::SmallVectorImpl<OpFoldResult> &results);
  static oskel::ParseResult parseWithoutForm(OpAsmParser &parser, OperationState &) {
    return parser.emitError(parser.getNameLoc())
           << "operation '" << ConcreteType::getOperationName() << "' has no custom assembly form";
  }
  static void printRoutine(Operation *op, OpAsmPrinter &printer, oskel::StringRef defaultDialect) {
    if constexpr (requires(ConcreteType concrete, OpAsmPrinter & p) { concrete.print(p); }) {
      OpState::printOpName(op, printer, defaultDialect);
      ConcreteType(op).print(printer);
    } else {
      printer.printGenericOp(op);
    }
  }
};

template <typename ConcreteType, template <typename T> class... Traits>
oskel::LogicalResult
Op<ConcreteType, Traits...>::foldRoutine(Operation *op, oskel::ArrayRef<Attribute> operands,
                                         oskel::SmallVectorImpl<OpFoldResult> &results) {
  ConcreteType concrete(op);
  auto appendSingle = [&](OpFoldResult answer) {
    if (!answer)
      return oskel::failure();
    if (answer.isValue() && op->getNumResults() > 0 && answer.getValue() == op->getResult(0))
      return oskel::success();
    results.push_back(answer);
    return oskel::success();
  };
  if constexpr (requires { typename ConcreteType::FoldAdaptor; }) {
    using Adaptor = typename ConcreteType::FoldAdaptor;
    if constexpr (requires(Adaptor adaptor) {
                    { concrete.fold(adaptor) } -> std::convertible_to<OpFoldResult>;
                  })
      return appendSingle(concrete.fold(Adaptor(operands, concrete)));
    else if constexpr (requires(Adaptor adaptor) { concrete.fold(adaptor, results); })
      return concrete.fold(Adaptor(operands, concrete), results);
    else
      return oskel::failure();
  } else if constexpr (requires {
                         { concrete.fold(operands) } -> std::convertible_to<OpFoldResult>;
                       }) {
    return appendSingle(concrete.fold(operands));
  } else if constexpr (requires { concrete.fold(operands, results); }) {
    return concrete.fold(operands, results);
  } else {
    (void)appendSingle;
    return oskel::failure();
  }
}

// An operation interface: an operation handle that also holds the operation's table of the
// interface; null when the operation does not implement it. ConcreteInterface provides
// `static oskel::StringRef getInterfaceKey()`; Traits provides Concept and Model<Op>.
template <typename ConcreteInterface, typename Traits> class OpInterface : public OpState {
public:
  using Concept = typename Traits::Concept;
  template <typename T> using Model = typename Traits::template Model<T>;

  OpInterface() : OpState(nullptr) {}
  OpInterface(std::nullptr_t) : OpState(nullptr) {}
  OpInterface(Operation *op) : OpInterface(op, op ? lookupTable(op) : nullptr) {}
  template <typename OpT, typename = std::enable_if_t<std::is_base_of_v<OpState, OpT>>>
  OpInterface(OpT op) : OpInterface(op.getOperation()) {}

  static TypeID getInterfaceID() { return detail::resolveInterfaceID<ConcreteInterface>(); }
  static bool classof(const Operation *op) { return lookupTable(op) != nullptr; }
  const Concept *getInterfaceTable() const { return Table; }

protected:
  OpInterface(Operation *op, const Concept *table) : OpState(table ? op : nullptr), Table(table) {}
  static const Concept *lookupTable(const Operation *op) {
    return op->getName().getInterface<ConcreteInterface>();
  }
  const Concept *Table = nullptr;
};

// The hook table of operation class ConcreteOp: every slot filled from the class's static
// members (see the contract at the top of this file).
template <typename ConcreteOp> class RegisteredOperationName::Model : public OperationName::Impl {
  using Properties = typename ConcreteOp::Properties;
  static constexpr bool kNoRecord = std::is_same_v<Properties, EmptyProperties>;
  static Properties &record(PropertyRef ref) {
    // A record-less operation has no storage to bind; its empty record has no field to touch.
    if constexpr (kNoRecord) {
      static Properties empty;
      (void)ref;
      return empty;
    } else {
      return *ref.as<Properties *>();
    }
  }
  static Properties &record(Operation *op) { return record(op->getPropertiesStorage()); }

public:
  // The class's fold, trait-query and print callables are made once, here, and kept.
  explicit Model(Dialect *dialect)
      : Impl(ConcreteOp::getOperationName(), dialect, TypeID::get<ConcreteOp>(),
             ConcreteOp::getInterfaceMap()),
        FoldFn(ConcreteOp::getFoldHookFn()), TraitQueryFn(ConcreteOp::getHasTraitFn()),
        PrintFn(ConcreteOp::getPrintAssemblyFn()) {
    setPropertiesTypeID(TypeID::get<Properties>());
  }

  oskel::LogicalResult foldHook(Operation *op, oskel::ArrayRef<Attribute> operands,
                                oskel::SmallVectorImpl<OpFoldResult> &results) final {
    return FoldFn(op, operands, results);
  }
  void getCanonicalizationPatterns(RewritePatternSet &patterns, VORNContext *context) final {
    ConcreteOp::getCanonicalizationPatterns(patterns, context);
  }
  bool hasTrait(TypeID traitID) final { return TraitQueryFn(traitID); }
  OperationName::ParseAssemblyFn getParseAssemblyFn() final {
    return ConcreteOp::getParseAssemblyFn();
  }
  void populateDefaultAttrs(const OperationName &name, NamedAttrList &attrs) final {
    ConcreteOp::populateDefaultAttrs(name, attrs);
  }
  void printAssembly(Operation *op, OpAsmPrinter &printer, oskel::StringRef defaultDialect) final {
    PrintFn(op, printer, defaultDialect);
  }
  oskel::LogicalResult verifyInvariants(Operation *op) final {
    return ConcreteOp::verifyInvariants(op);
  }
  oskel::LogicalResult verifyRegionInvariants(Operation *op) final {
    return ConcreteOp::verifyRegionInvariants(op);
  }
  std::optional<Attribute> getInherentAttr(Operation *op, oskel::StringRef name) final {
    if constexpr (requires(Properties & p) {
                    ConcreteOp::getInherentAttr(op->getContext(), p, name);
                  })
      return ConcreteOp::getInherentAttr(op->getContext(), record(op), name);
    else
      return std::nullopt;
  }
  void setInherentAttr(Operation *op, StringAttr name, Attribute value) final {
    if constexpr (requires(Properties & p) {
                    ConcreteOp::setInherentAttr(p, name.getValue(), value);
                  })
      ConcreteOp::setInherentAttr(record(op), name.getValue(), value);
  }
  void populateInherentAttrs(Operation *op, NamedAttrList &attrs) final {
    if constexpr (requires(Properties & p) {
                    ConcreteOp::populateInherentAttrs(op->getContext(), p, attrs);
                  })
      ConcreteOp::populateInherentAttrs(op->getContext(), record(op), attrs);
  }
  oskel::LogicalResult verifyInherentAttrs(OperationName opName, NamedAttrList &attrs,
                                           EmitErrorFn emitError) final {
    if constexpr (requires { ConcreteOp::verifyInherentAttrs(opName, attrs, emitError); })
      return ConcreteOp::verifyInherentAttrs(opName, attrs, emitError);
    else
      return oskel::success();
  }
  int getOpPropertyByteSize() final { return kNoRecord ? 0 : int(sizeof(Properties)); }
  void initProperties(OperationName opName, PropertyRef storage, PropertyRef init) final {
    if constexpr (!kNoRecord) {
      if (init)
        ::new (storage.getStorage()) Properties(record(init));
      else
        ::new (storage.getStorage()) Properties();
      populateDefaultProperties(opName, storage);
    }
  }
  void deleteProperties(PropertyRef storage) final {
    if constexpr (!kNoRecord && !std::is_trivially_destructible_v<Properties>)
      record(storage).~Properties();
    else
      (void)storage;
  }
  void populateDefaultProperties(OperationName opName, PropertyRef storage) final {
    if constexpr (!kNoRecord &&
                  requires(Properties & p) { ConcreteOp::populateDefaultProperties(opName, p); })
      ConcreteOp::populateDefaultProperties(opName, record(storage));
  }
  oskel::LogicalResult setPropertiesFromAttr(OperationName, PropertyRef storage, Attribute attr,
                                             EmitErrorFn emitError) final {
    if constexpr (requires(Properties & p) {
                    ConcreteOp::setPropertiesFromAttr(p, attr, emitError);
                  })
      return ConcreteOp::setPropertiesFromAttr(record(storage), attr, emitError);
    else
      return oskel::success();
  }
  Attribute getPropertiesAsAttr(Operation *op) final {
    if constexpr (requires(Properties & p) {
                    ConcreteOp::getPropertiesAsAttr(op->getContext(), p);
                  })
      return ConcreteOp::getPropertiesAsAttr(op->getContext(), record(op));
    else
      return Attribute();
  }
  void copyProperties(PropertyRef dest, PropertyRef source) final {
    if constexpr (!kNoRecord)
      record(dest) = record(source);
  }
  bool compareProperties(PropertyRef lhs, PropertyRef rhs) final {
    if constexpr (kNoRecord)
      return true;
    else
      return record(lhs) == record(rhs);
  }
  std::uint64_t hashProperties(PropertyRef storage) final {
    if constexpr (!kNoRecord && requires(Properties & p) { ConcreteOp::computePropertiesHash(p); })
      return ConcreteOp::computePropertiesHash(record(storage));
    else
      return 0;
  }

private:
  typename ConcreteOp::FoldHookFn FoldFn;
  typename ConcreteOp::HasTraitFn TraitQueryFn;
  typename ConcreteOp::PrintAssemblyFn PrintFn;
};

template <typename ConcreteOp> void RegisteredOperationName::insert(Dialect &dialect) {
  std::unique_ptr<OperationName::Impl> impl(new Model<ConcreteOp>(&dialect));
  insert(std::move(impl), ConcreteOp::getAttributeNames());
}

} // namespace vorn
