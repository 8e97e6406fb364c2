// The 46 operation classes of the math dialect, stamped from ops.def: their nine family bases
// (each carries one trait list and one properties-record kind), their adaptor bases, adaptors and
// constant-operand adaptors, and the hooks that every subsystem defines for them. How one
// family's behaviour is organised is told in math_dialect/README.
#pragma once

#include <math_dialect/MathDialect.h>
#include <math_dialect/MathProperties.h>
#include <math_dialect/detail/Builders.h>

#include <oskel/ArrayRef.h>
#include <oskel/SmallVector.h>

#include <vorn/Interfaces.h>
#include <vorn/OpDefinition.h>
#include <vorn/arith/ArithInterfaces.h>

#include <cassert>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>

namespace vorn::math {
#define MATH_OP(Class, Mnemonic, Family) class Class;
#include <math_dialect/ops.def>
} // namespace vorn::math

#define MATH_OP(Class, Mnemonic, Family) VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::math::Class)
#include <math_dialect/ops.def>

namespace vorn::math::detail {

// Registration order is the byte-wise order of the class names (digits before capitals before
// small letters); the table must keep it.
inline constexpr std::string_view OpClassNames[] = {
#define MATH_OP(Class, Mnemonic, Family) #Class,
#include <math_dialect/ops.def>
};
constexpr bool classNamesAscend() {
  for (std::size_t i = 1; i < std::size(OpClassNames); ++i)
    if (!(OpClassNames[i - 1] < OpClassNames[i]))
      return false;
  return true;
}
static_assert(std::size(OpClassNames) == 46, "the dialect has 46 operations");
static_assert(classNamesAscend(), "ops.def rows must be in byte-wise order of the class names");

// How an operation's fold hook reaches its rule: no rule, a single-result rule answering an
// OpFoldResult, or a rule that appends its own results.
enum class FoldShape { None, Single, Appending };

// The fold routing of single-result rules: declines (failure, nothing appended) when `operands`
// does not hold one entry per operand or `rule` answers nothing; an answer that is the
// operation's own first result folds in place (success, nothing appended); anything else is
// appended.
OSKEL_EXPORT oskel::LogicalResult
routeSingleResultFold(Operation *op, oskel::ArrayRef<Attribute> operands,
                      oskel::SmallVectorImpl<OpFoldResult> &results,
                      oskel::function_ref<OpFoldResult()> rule);
// The fold routing of appending rules: declines on an operand-count mismatch, else the rule's
// own outcome.
OSKEL_EXPORT oskel::LogicalResult
routeAppendingFold(Operation *op, oskel::ArrayRef<Attribute> operands,
                   oskel::function_ref<oskel::LogicalResult()> rule);

// The block of one interface table of operation `opName`, from the table allocator (malloc
// unless a test installed another). A block that cannot be had ends the process with a fatal
// error naming the interface and the operation: a null table is never filled.
OSKEL_EXPORT void *allocateInterfaceTable(std::size_t size, oskel::StringRef interfaceKey,
                                          oskel::StringRef opName);
using InterfaceTableAllocator = void *(*)(std::size_t);
// Installs the table allocator and returns the one it replaces (null restores malloc).
OSKEL_EXPORT InterfaceTableAllocator setInterfaceTableAllocator(InterfaceTableAllocator allocator);

// Contract: the properties members of operation class ConcreteOp whose record is of kind Kind,
// stacked on Base (the framework's Op). All record work goes through the family routines of
// MathProperties.h; the members that need a record exist only for the two record kinds.
template <typename ConcreteOp, PropertiesKind Kind, typename Base>
class PropertyMembers : public Base {
public:
  using Base::Base;
  using Properties = RecordOf<ConcreteOp, Kind>;
  static constexpr PropertiesKind PropertiesKindValue = Kind;
  static constexpr bool HasRecord = Kind != PropertiesKind::None;
  static constexpr bool HasRoundingmode = Kind == PropertiesKind::FusedMultiplyAdd;

  static oskel::ArrayRef<oskel::StringRef> getAttributeNames() {
    static constexpr oskel::StringRef names[] = {FastmathName, RoundingmodeName};
    return oskel::ArrayRef<oskel::StringRef>(names, HasRoundingmode ? 2 : HasRecord ? 1 : 0);
  }

  static void populateDefaultProperties(OperationName opName,
                                        Properties &record) requires HasRecord {
    populateDefaultFastmath(opName, record.fastmath);
  }
  static std::uint64_t computePropertiesHash(const Properties &record) {
    if constexpr (HasRoundingmode) {
      const std::uint64_t handles[] = {handleBits(record.fastmath),
                                       handleBits(record.roundingmode)};
      return hashPropertyHandles(handles, 2);
    } else if constexpr (HasRecord) {
      const std::uint64_t handles[] = {handleBits(record.fastmath)};
      return hashPropertyHandles(handles, 1);
    } else {
      (void)record;
      return hashPropertyHandles(nullptr, 0);
    }
  }

  static oskel::LogicalResult setPropertiesFromAttr(Properties &record, Attribute attr,
                                                    EmitErrorFn emitError) {
    if constexpr (HasRecord)
      return setFieldsFromAttr(fieldsOf(record), attr, emitError);
    else
      return setEmptyPropertiesFromAttr(attr, emitError);
  }
  static Attribute getPropertiesAsAttr(VORNContext *context, const Properties &record) {
    if constexpr (HasRecord)
      return getFieldsAsAttr(context, fieldsOf(record));
    else
      return Attribute();
  }

  static std::optional<Attribute> getInherentAttr(VORNContext *, const Properties &record,
                                                  oskel::StringRef name) {
    if constexpr (HasRecord)
      return getInherentField(fieldsOf(record), name);
    else
      return std::nullopt;
  }
  static void setInherentAttr(Properties &record, oskel::StringRef name, Attribute value) {
    if constexpr (HasRecord)
      setInherentField(fieldsOf(record), name, value);
  }
  static void populateInherentAttrs(VORNContext *, const Properties &record, NamedAttrList &attrs) {
    if constexpr (HasRecord)
      populateInherentFields(fieldsOf(record), attrs);
  }
  static oskel::LogicalResult verifyInherentAttrs(OperationName opName, NamedAttrList &attrs,
                                                  EmitErrorFn emitError) {
    if constexpr (HasRecord)
      return verifyInherentFields(opName, attrs, emitError, HasRoundingmode);
    else
      return oskel::success();
  }

  static oskel::LogicalResult readProperties(DialectBytecodeReader &reader,
                                             OperationState &state) requires HasRecord {
    // A record of another operation's type stays untouched; reinterpreting it would corrupt it.
    if (state.hasProperties() && state.propertiesId != TypeID::get<Properties>()) {
      InFlightDiagnostic diag = reader.emitError();
      diag << "cannot read the properties of '" << ConcreteOp::getOperationName()
           << "' into a state that holds another operation's properties";
      return oskel::failure();
    }
    return readFields(reader, fieldsOf(state.getOrAddProperties<Properties>()));
  }
  void writeProperties(DialectBytecodeWriter &writer) requires HasRecord {
    const Properties &record = checkedProperties();
    writeFields(writer, fieldsOf(record));
  }

  // The operation's own record.
  Properties &getProperties() {
    return this->getOperation()->template getPropertiesAs<Properties>();
  }

  arith::FastMathFlags getFastmath() requires HasRecord {
    return flagsOf(getProperties().fastmath);
  }
  void setFastmath(arith::FastMathFlags flags) requires HasRecord {
    getProperties().fastmath = arith::FastMathFlagsAttr::get(this->getContext(), flags);
  }
  arith::FastMathFlagsAttr getFastmathAttr() requires HasRecord { return getProperties().fastmath; }
  void setFastmathAttr(arith::FastMathFlagsAttr attr) requires HasRecord {
    getProperties().fastmath = attr;
  }
  std::optional<arith::RoundingMode> getRoundingmode() requires HasRoundingmode {
    return modeOf(getProperties().roundingmode);
  }
  void setRoundingmode(std::optional<arith::RoundingMode> mode) requires HasRoundingmode {
    getProperties().roundingmode =
        mode ? arith::RoundingModeAttr::get(this->getContext(), *mode) : arith::RoundingModeAttr();
  }
  arith::RoundingModeAttr getRoundingmodeAttr() requires HasRoundingmode {
    return getProperties().roundingmode;
  }
  void setRoundingmodeAttr(arith::RoundingModeAttr attr) requires HasRoundingmode {
    getProperties().roundingmode = attr;
  }

  // The fast-math and rounding-mode interface models read the fields as stored.
  arith::FastMathFlagsAttr getFastMathFlagsAttr() requires HasRecord {
    return checkedProperties().fastmath;
  }
  static oskel::StringRef getFastMathAttrName() requires HasRecord { return FastmathName; }
  arith::RoundingModeAttr getRoundingModeAttr() requires HasRoundingmode {
    return checkedProperties().roundingmode;
  }
  static oskel::StringRef getRoundingModeAttrName() requires HasRoundingmode {
    return RoundingmodeName;
  }

protected:
  // The record of an operation that an interface model views as this class without a test: the
  // models are reached only through this class's own interface map.
  Properties &checkedProperties() {
    assert(ConcreteOp::classof(this->getOperation()) && "interface model of another operation");
    return getProperties();
  }
};

// Contract: the common base of the nine family templates. Adds, on top of the properties members
// and the build mixin of detail/Builders.h, the fold routing of the family's fold shape; the
// class's static fold hook replaces the framework's.
template <typename ConcreteOp, PropertiesKind Kind, FoldShape Shape,
          template <typename> class... Traits>
class MathOpBase : public PropertyMembers<ConcreteOp, Kind, Op<ConcreteOp, Traits...>>,
                   public BuildMembersFor<ConcreteOp, Kind, Traits...> {
public:
  using PropertyMembers<ConcreteOp, Kind, Op<ConcreteOp, Traits...>>::PropertyMembers;
  using FoldHookFn = typename Op<ConcreteOp, Traits...>::FoldHookFn;

  static FoldHookFn getFoldHookFn() { return FoldHookFn(&foldRoutine); }

  // The operation's interface map: one table per interface trait, in trait-list order.
  static vorn::detail::InterfaceMap getInterfaceMap() {
    vorn::detail::InterfaceMap map;
    (insertInterfaceOf<Traits<ConcreteOp>>(map), ...);
    return map;
  }

private:
  template <typename Trait> static void insertInterfaceOf(vorn::detail::InterfaceMap &map) {
    if constexpr (requires {
                    typename Trait::InterfaceT;
                    typename Trait::ModelT;
                  }) {
      using Model = typename Trait::ModelT;
      static_assert(std::is_trivially_destructible_v<Model>, "interface tables are freed unrun");
      void *block = allocateInterfaceTable(sizeof(Model), Trait::InterfaceT::getInterfaceKey(),
                                           ConcreteOp::getOperationName());
      ::new (block) Model();
      map.insert(Trait::InterfaceT::getInterfaceID(), block);
    } else {
      (void)map;
    }
  }

  static oskel::LogicalResult foldRoutine(Operation *op, oskel::ArrayRef<Attribute> operands,
                                          oskel::SmallVectorImpl<OpFoldResult> &results) {
    if constexpr (Shape == FoldShape::Single) {
      return routeSingleResultFold(op, operands, results, [&]() -> OpFoldResult {
        ConcreteOp concrete(op);
        return concrete.fold(typename ConcreteOp::FoldAdaptor(operands, concrete));
      });
    } else if constexpr (Shape == FoldShape::Appending) {
      return routeAppendingFold(op, operands, [&]() -> oskel::LogicalResult {
        ConcreteOp concrete(op);
        return concrete.fold(typename ConcreteOp::FoldAdaptor(operands, concrete), results);
      });
    } else {
      // No rule: fail at once, reading neither the operation nor its operands.
      (void)op;
      (void)operands;
      (void)results;
      return oskel::failure();
    }
  }
};

// The traits that open every single-result list and the run that every list shares near its
// end, each in list order.
#define VORN_MATH_SINGLE_RESULT_TRAITS                                                             \
  OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<Type>::Impl,                   \
      OpTrait::ZeroSuccessors
#define VORN_MATH_ELEMENTWISE_TRAITS                                                               \
  ConditionallySpeculatable::Trait, OpTrait::AlwaysSpeculatableImplTrait,                          \
      MemoryEffectOpInterface::Trait, VectorUnrollOpInterface::Trait, OpTrait::Elementwise,        \
      OpTrait::Scalarizable, OpTrait::Vectorizable, OpTrait::Tensorizable,                         \
      InferTypeOpInterface::Trait

// The nine families. Each carries its trait list, in the order that drives the trait query, the
// trait verifier chain and the interface map; members are stamped from ops.def.

template <typename ConcreteOp>
class UnaryFloatOpBase
    : public MathOpBase<ConcreteOp, PropertiesKind::FastMath, FoldShape::Single,
                        VORN_MATH_SINGLE_RESULT_TRAITS, OpTrait::OneOperand, OpTrait::OpInvariants,
                        BytecodeOpInterface::Trait, OpTrait::SameOperandsAndResultType,
                        arith::ArithFastMathInterface::Trait, VORN_MATH_ELEMENTWISE_TRAITS> {
public:
  using UnaryFloatOpBase::MathOpBase::MathOpBase;
};

template <typename ConcreteOp>
class UnaryIntOpBase
    : public MathOpBase<ConcreteOp, PropertiesKind::None, FoldShape::Single,
                        VORN_MATH_SINGLE_RESULT_TRAITS, OpTrait::OneOperand, OpTrait::OpInvariants,
                        OpTrait::SameOperandsAndResultType, VORN_MATH_ELEMENTWISE_TRAITS> {
public:
  using UnaryIntOpBase::MathOpBase::MathOpBase;
};

template <typename ConcreteOp>
class BinaryFloatOpBase
    : public MathOpBase<ConcreteOp, PropertiesKind::FastMath, FoldShape::Single,
                        VORN_MATH_SINGLE_RESULT_TRAITS, OpTrait::NOperands<2>::Impl,
                        OpTrait::OpInvariants, BytecodeOpInterface::Trait,
                        OpTrait::SameOperandsAndResultType, arith::ArithFastMathInterface::Trait,
                        VORN_MATH_ELEMENTWISE_TRAITS> {
public:
  using BinaryFloatOpBase::MathOpBase::MathOpBase;
};

template <typename ConcreteOp>
class TernaryFloatOpBase
    : public MathOpBase<ConcreteOp, PropertiesKind::FastMath, FoldShape::None,
                        VORN_MATH_SINGLE_RESULT_TRAITS, OpTrait::NOperands<3>::Impl,
                        OpTrait::OpInvariants, BytecodeOpInterface::Trait,
                        OpTrait::SameOperandsAndResultType, arith::ArithFastMathInterface::Trait,
                        VORN_MATH_ELEMENTWISE_TRAITS> {
public:
  using TernaryFloatOpBase::MathOpBase::MathOpBase;
};

template <typename ConcreteOp>
class BinaryFloatIntOpBase
    : public MathOpBase<ConcreteOp, PropertiesKind::FastMath, FoldShape::Single,
                        VORN_MATH_SINGLE_RESULT_TRAITS, OpTrait::NOperands<2>::Impl,
                        OpTrait::OpInvariants, BytecodeOpInterface::Trait,
                        OpTrait::SameOperandsAndResultShape, arith::ArithFastMathInterface::Trait,
                        VORN_MATH_ELEMENTWISE_TRAITS> {
public:
  using BinaryFloatIntOpBase::MathOpBase::MathOpBase;
};

template <typename ConcreteOp>
class TernaryFloatRoundingOpBase
    : public MathOpBase<ConcreteOp, PropertiesKind::FusedMultiplyAdd, FoldShape::None,
                        VORN_MATH_SINGLE_RESULT_TRAITS, OpTrait::NOperands<3>::Impl,
                        OpTrait::OpInvariants, BytecodeOpInterface::Trait,
                        arith::ArithRoundingModeInterface::Trait,
                        OpTrait::SameOperandsAndResultType, arith::ArithFastMathInterface::Trait,
                        VORN_MATH_ELEMENTWISE_TRAITS> {
public:
  using TernaryFloatRoundingOpBase::MathOpBase::MathOpBase;
};

template <typename ConcreteOp>
class BinaryIntOpBase
    : public MathOpBase<ConcreteOp, PropertiesKind::None, FoldShape::Single,
                        VORN_MATH_SINGLE_RESULT_TRAITS, OpTrait::NOperands<2>::Impl,
                        OpTrait::OpInvariants, OpTrait::SameOperandsAndResultType,
                        VORN_MATH_ELEMENTWISE_TRAITS> {
public:
  using BinaryIntOpBase::MathOpBase::MathOpBase;
};

template <typename ConcreteOp>
class FloatClassifyOpBase
    : public MathOpBase<ConcreteOp, PropertiesKind::FastMath, FoldShape::Single,
                        VORN_MATH_SINGLE_RESULT_TRAITS, OpTrait::OneOperand, OpTrait::OpInvariants,
                        BytecodeOpInterface::Trait, arith::ArithFastMathInterface::Trait,
                        VORN_MATH_ELEMENTWISE_TRAITS> {
public:
  using FloatClassifyOpBase::MathOpBase::MathOpBase;
};

template <typename ConcreteOp>
class UnaryFloatTwoResultOpBase
    : public MathOpBase<ConcreteOp, PropertiesKind::FastMath, FoldShape::Appending,
                        OpTrait::ZeroRegions, OpTrait::NResults<2>::Impl, OpTrait::ZeroSuccessors,
                        OpTrait::OneOperand, OpTrait::OpInvariants, BytecodeOpInterface::Trait,
                        OpTrait::SameOperandsAndResultType, arith::ArithFastMathInterface::Trait,
                        VORN_MATH_ELEMENTWISE_TRAITS, OpAsmOpInterface::Trait> {
public:
  using UnaryFloatTwoResultOpBase::MathOpBase::MathOpBase;
};

#undef VORN_MATH_SINGLE_RESULT_TRAITS
#undef VORN_MATH_ELEMENTWISE_TRAITS

// Contract: the read-only view of one operation shared by its adaptors: its attribute dictionary,
// its name, a copy of its properties record taken when the view is built, and its regions. The
// fast-math members exist for the record kinds, the rounding-mode member for the fused
// multiply-add.
template <typename ConcreteOp, PropertiesKind Kind> class AdaptorBase {
public:
  using Properties = RecordOf<ConcreteOp, Kind>;

  AdaptorBase(DictionaryAttr attrs = {}, const Properties &properties = {},
              RegionRange regions = {})
      : odsAttrs(attrs), odsProperties(properties), odsRegions(regions) {}
  explicit AdaptorBase(Operation *op)
      : odsAttrs(op->getAttrDictionary()), odsOpName(op->getName()), odsProperties(copyRecord(op)),
        odsRegions(op->getRegions()) {}

  DictionaryAttr getAttributes() const { return odsAttrs; }
  const std::optional<OperationName> &getOpName() const { return odsOpName; }
  const Properties &getProperties() const { return odsProperties; }
  RegionRange getRegions() const { return odsRegions; }

  arith::FastMathFlagsAttr getFastmathAttr() const requires(Kind != PropertiesKind::None) {
    return odsProperties.fastmath;
  }
  arith::FastMathFlags getFastmath() const requires(Kind != PropertiesKind::None) {
    return flagsOf(odsProperties.fastmath);
  }
  std::optional<arith::RoundingMode> getRoundingmode() const
      requires(Kind == PropertiesKind::FusedMultiplyAdd) {
    return modeOf(odsProperties.roundingmode);
  }

protected:
  static Properties copyRecord(Operation *op) {
    if constexpr (Kind == PropertiesKind::None) {
      (void)op;
      return Properties();
    } else {
      return op->template getPropertiesAs<Properties>();
    }
  }

  DictionaryAttr odsAttrs;
  std::optional<OperationName> odsOpName;
  Properties odsProperties;
  RegionRange odsRegions;
};

} // namespace vorn::math::detail

// Per-family members that differ in form: the fold rule (none for the two three-operand families)
// and the result names of math.sincos.
#define MATH_FAMILY_MEMBERS_UnaryFloat OpFoldResult fold(FoldAdaptor adaptor);
#define MATH_FAMILY_MEMBERS_UnaryInt OpFoldResult fold(FoldAdaptor adaptor);
#define MATH_FAMILY_MEMBERS_BinaryFloat OpFoldResult fold(FoldAdaptor adaptor);
#define MATH_FAMILY_MEMBERS_TernaryFloat
#define MATH_FAMILY_MEMBERS_BinaryFloatInt OpFoldResult fold(FoldAdaptor adaptor);
#define MATH_FAMILY_MEMBERS_TernaryFloatRounding
#define MATH_FAMILY_MEMBERS_BinaryInt OpFoldResult fold(FoldAdaptor adaptor);
#define MATH_FAMILY_MEMBERS_FloatClassify OpFoldResult fold(FoldAdaptor adaptor);
#define MATH_FAMILY_MEMBERS_UnaryFloatTwoResult                                                    \
  oskel::LogicalResult fold(FoldAdaptor adaptor, oskel::SmallVectorImpl<OpFoldResult> &results);   \
  void getAsmResultNames(OpAsmSetValueNameFn setNameFn);                                           \
  std::optional<oskel::SmallVector<std::int64_t, 4>> getShapeForUnroll();

// Rows whose family carries a record of its own get a record identity.
#define MATH_IF_RECORD_UnaryFloat(...) __VA_ARGS__
#define MATH_IF_RECORD_UnaryInt(...)
#define MATH_IF_RECORD_BinaryFloat(...) __VA_ARGS__
#define MATH_IF_RECORD_TernaryFloat(...) __VA_ARGS__
#define MATH_IF_RECORD_BinaryFloatInt(...) __VA_ARGS__
#define MATH_IF_RECORD_TernaryFloatRounding(...) __VA_ARGS__
#define MATH_IF_RECORD_BinaryInt(...)
#define MATH_IF_RECORD_FloatClassify(...) __VA_ARGS__
#define MATH_IF_RECORD_UnaryFloatTwoResult(...) __VA_ARGS__

// Adaptor bases, adaptors over any operand range, and the operation-bound adaptors.
namespace vorn::math {
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  namespace detail {                                                                               \
  class OSKEL_EXPORT Class##GenericAdaptorBase                                                     \
      : public AdaptorBase<Class, Family##OpBase<Class>::PropertiesKindValue> {                    \
  public:                                                                                          \
    using AdaptorBase::AdaptorBase;                                                                \
    Class##GenericAdaptorBase(Class op);                                                           \
  };                                                                                               \
  }                                                                                                \
  template <typename RangeT>                                                                       \
  class Class##GenericAdaptor : public detail::Class##GenericAdaptorBase {                         \
  public:                                                                                          \
    Class##GenericAdaptor(RangeT values, const detail::Class##GenericAdaptorBase &base)            \
        : detail::Class##GenericAdaptorBase(base), odsOperands(values) {}                          \
    Class##GenericAdaptor(RangeT values, DictionaryAttr attrs = {},                                \
                          const Properties &properties = {}, RegionRange regions = {})             \
        : detail::Class##GenericAdaptorBase(attrs, properties, regions), odsOperands(values) {}    \
    template <typename LateOp = Class>                                                             \
    Class##GenericAdaptor(RangeT values, LateOp op)                                                \
        : detail::Class##GenericAdaptorBase(op), odsOperands(values) {}                            \
    RangeT getOperands() const { return odsOperands; }                                             \
                                                                                                   \
  private:                                                                                         \
    RangeT odsOperands;                                                                            \
  };                                                                                               \
  class OSKEL_EXPORT Class##Adaptor : public Class##GenericAdaptor<ValueRange> {                   \
  public:                                                                                          \
    using Class##GenericAdaptor<ValueRange>::Class##GenericAdaptor;                                \
    Class##Adaptor(Class op);                                                                      \
    oskel::LogicalResult verify(Location loc);                                                     \
  };
#include <math_dialect/ops.def>
} // namespace vorn::math

#define MATH_OP(Class, Mnemonic, Family)                                                           \
  MATH_IF_RECORD_##Family(                                                                         \
      VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::math::detail::Class##GenericAdaptorBase::Properties))
#include <math_dialect/ops.def>

// The operation classes. Every class declares the hooks of every subsystem; each subsystem
// defines them in its own directory (see math_dialect/README). `verifyInvariants()` runs the
// generated checks alone and hides the base's static chain of the same name, which the hook table
// calls (see the hook-table members declared below).
namespace vorn::math {
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  class OSKEL_EXPORT Class : public detail::Family##OpBase<Class> {                                \
  public:                                                                                          \
    using Base = detail::Family##OpBase<Class>;                                                    \
    using Base::Base;                                                                              \
    using Adaptor = Class##Adaptor;                                                                \
    template <typename RangeT> using GenericAdaptor = Class##GenericAdaptor<RangeT>;               \
    using FoldAdaptor = GenericAdaptor<oskel::ArrayRef<Attribute>>;                                \
                                                                                                   \
    static oskel::StringRef getOperationName() { return "math." Mnemonic; }                        \
                                                                                                   \
    static oskel::ParseResult parse(OpAsmParser &parser, OperationState &result);                  \
    void print(OpAsmPrinter &printer);                                                             \
                                                                                                   \
    oskel::LogicalResult verifyInvariantsImpl();                                                   \
    oskel::LogicalResult verifyInvariants();                                                       \
    static oskel::LogicalResult                                                                    \
    inferReturnTypes(VORNContext *context, std::optional<Location> location, ValueRange operands,  \
                     DictionaryAttr attributes, PropertyRef properties, RegionRange regions,       \
                     oskel::SmallVectorImpl<Type> &inferredReturnTypes);                           \
    static bool matchesInferredResultTypes(Operation *op);                                         \
                                                                                                   \
    MATH_FAMILY_MEMBERS_##Family                                                                   \
  };
#include <math_dialect/ops.def>

#define MATH_OP(Class, Mnemonic, Family)                                                           \
  inline detail::Class##GenericAdaptorBase::Class##GenericAdaptorBase(Class op)                    \
      : AdaptorBase(op.getOperation()) {}                                                          \
  inline Class##Adaptor::Class##Adaptor(Class op)                                                  \
      : Class##GenericAdaptor<ValueRange>(op->getOperands(), op) {}
#include <math_dialect/ops.def>
} // namespace vorn::math

// Hook-table members of the math classes that differ from the framework's generic ones: the
// invariant hook runs the base's static chain (the class's own `verifyInvariants()` hides it),
// the record-less classes refuse a properties attribute, and a null inherent name changes
// nothing. Defined in src/registry.
namespace vorn {
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  template <>                                                                                      \
  oskel::LogicalResult RegisteredOperationName::Model<math::Class>::verifyInvariants(              \
      Operation *op);                                                                              \
  template <>                                                                                      \
  oskel::LogicalResult RegisteredOperationName::Model<math::Class>::setPropertiesFromAttr(         \
      OperationName opName, PropertyRef storage, Attribute attr,                                   \
      OperationName::EmitErrorFn emitError);                                                       \
  template <>                                                                                      \
  void RegisteredOperationName::Model<math::Class>::setInherentAttr(                               \
      Operation *op, StringAttr name, Attribute value);
#include <math_dialect/ops.def>
} // namespace vorn
