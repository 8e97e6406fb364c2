// The properties records of the math operations and the routines, shared per record family, that
// size, default, hash, convert, expose as inherent attributes and encode them. The operation
// classes (MathOps.h) wrap these routines in their static members.
#pragma once

#include <oskel/Compiler.h>
#include <oskel/LogicalResult.h>
#include <oskel/STLFunctionalExtras.h>
#include <oskel/StringRef.h>

#include <vorn/BuiltinAttributes.h>
#include <vorn/Diagnostics.h>
#include <vorn/OperationSupport.h>
#include <vorn/arith/ArithAttributes.h>

#include <cstdint>
#include <optional>

namespace vorn {
class DialectBytecodeReader;
class DialectBytecodeWriter;
} // namespace vorn

namespace vorn::math::detail {

// Which record an operation carries: `fastmath` alone, `fastmath` then `roundingmode`, or none.
enum class PropertiesKind { FastMath, FusedMultiplyAdd, None };

using EmitErrorFn = oskel::function_ref<InFlightDiagnostic()>;

// The record of one fast-math operation. Contract: a plain value of one attribute handle (null
// means unset); the operation class parameter only makes each operation's record a type of its
// own, with its own identity.
template <typename ConcreteOp> struct FastMathProperties {
  using fastmathTy = arith::FastMathFlagsAttr;
  fastmathTy fastmath;

  fastmathTy getFastmath() const { return fastmath; }
  void setFastmath(fastmathTy value) { fastmath = value; }
  friend bool operator==(const FastMathProperties &lhs, const FastMathProperties &rhs) {
    return lhs.fastmath == rhs.fastmath;
  }
  friend bool operator!=(const FastMathProperties &lhs, const FastMathProperties &rhs) {
    return !(lhs == rhs);
  }
};

// The record of the fused multiply-add: `fastmath`, then the optional `roundingmode`. Same
// contract as FastMathProperties.
template <typename ConcreteOp> struct FusedMultiplyAddProperties {
  using fastmathTy = arith::FastMathFlagsAttr;
  using roundingmodeTy = arith::RoundingModeAttr;
  fastmathTy fastmath;
  roundingmodeTy roundingmode;

  fastmathTy getFastmath() const { return fastmath; }
  void setFastmath(fastmathTy value) { fastmath = value; }
  roundingmodeTy getRoundingmode() const { return roundingmode; }
  void setRoundingmode(roundingmodeTy value) { roundingmode = value; }
  friend bool operator==(const FusedMultiplyAddProperties &lhs,
                         const FusedMultiplyAddProperties &rhs) {
    return lhs.fastmath == rhs.fastmath && lhs.roundingmode == rhs.roundingmode;
  }
  friend bool operator!=(const FusedMultiplyAddProperties &lhs,
                         const FusedMultiplyAddProperties &rhs) {
    return !(lhs == rhs);
  }
};

template <typename ConcreteOp, PropertiesKind Kind> struct RecordSelector {
  using type = EmptyProperties;
};
template <typename ConcreteOp> struct RecordSelector<ConcreteOp, PropertiesKind::FastMath> {
  using type = FastMathProperties<ConcreteOp>;
};
template <typename ConcreteOp> struct RecordSelector<ConcreteOp, PropertiesKind::FusedMultiplyAdd> {
  using type = FusedMultiplyAddProperties<ConcreteOp>;
};
// The record type of operation ConcreteOp of record family Kind.
template <typename ConcreteOp, PropertiesKind Kind>
using RecordOf = typename RecordSelector<ConcreteOp, Kind>::type;

// The fields of a record as the family routines see them: `roundingmode` is null for the
// one-field family.
struct PropertyFields {
  arith::FastMathFlagsAttr *fastmath;
  arith::RoundingModeAttr *roundingmode;
};
struct ConstPropertyFields {
  arith::FastMathFlagsAttr fastmath;
  std::optional<arith::RoundingModeAttr> roundingmode;
};

template <typename ConcreteOp> PropertyFields fieldsOf(FastMathProperties<ConcreteOp> &record) {
  return {&record.fastmath, nullptr};
}
template <typename ConcreteOp>
PropertyFields fieldsOf(FusedMultiplyAddProperties<ConcreteOp> &record) {
  return {&record.fastmath, &record.roundingmode};
}
template <typename ConcreteOp>
ConstPropertyFields fieldsOf(const FastMathProperties<ConcreteOp> &record) {
  return {record.fastmath, std::nullopt};
}
template <typename ConcreteOp>
ConstPropertyFields fieldsOf(const FusedMultiplyAddProperties<ConcreteOp> &record) {
  return {record.fastmath, record.roundingmode};
}

// The names of the inherent attributes, in record order.
inline constexpr oskel::StringRef FastmathName = "fastmath";
inline constexpr oskel::StringRef RoundingmodeName = "roundingmode";

// Gives an unset `fastmath` the empty flag set of the operation name's context.
OSKEL_EXPORT void populateDefaultFastmath(OperationName opName, arith::FastMathFlagsAttr &fastmath);

// The record hash: each handle (0 when null) XOR the seed, through the SplitMix64 finaliser, the
// words hashed with xxh3 in machine byte order, XOR the seed. No handle at all gives the hash of
// the empty sequence.
OSKEL_EXPORT std::uint64_t hashPropertyHandles(const std::uint64_t *handles, unsigned count);
inline std::uint64_t handleBits(Attribute attr) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(attr.getAsOpaquePointer()));
}

// Conversion from a dictionary into the fields; failures are reported through `emitError` when it
// is not empty.
OSKEL_EXPORT oskel::LogicalResult setFieldsFromAttr(PropertyFields fields, Attribute attr,
                                                    EmitErrorFn emitError);
// The record-less family's static conversion: any dictionary succeeds.
OSKEL_EXPORT oskel::LogicalResult setEmptyPropertiesFromAttr(Attribute attr, EmitErrorFn emitError);
// The record-less family's hook entry: always fails.
OSKEL_EXPORT oskel::LogicalResult rejectEmptyPropertiesAttr(EmitErrorFn emitError);
// The dictionary of the set fields, or null when none is set.
OSKEL_EXPORT Attribute getFieldsAsAttr(VORNContext *context, ConstPropertyFields fields);

// Inherent-attribute access by exact name.
OSKEL_EXPORT std::optional<Attribute> getInherentField(ConstPropertyFields fields,
                                                       oskel::StringRef name);
OSKEL_EXPORT void setInherentField(PropertyFields fields, oskel::StringRef name, Attribute value);
OSKEL_EXPORT void populateInherentFields(ConstPropertyFields fields, NamedAttrList &attrs);
OSKEL_EXPORT oskel::LogicalResult verifyInherentFields(OperationName opName, NamedAttrList &attrs,
                                                       EmitErrorFn emitError, bool hasRoundingmode);

// Bytecode: the set fields as optional attribute references, in record order.
OSKEL_EXPORT oskel::LogicalResult readFields(DialectBytecodeReader &reader, PropertyFields fields);
OSKEL_EXPORT void writeFields(DialectBytecodeWriter &writer, ConstPropertyFields fields);

// The flag set of a `fastmath` handle; the empty set for a cleared (null) one.
OSKEL_EXPORT arith::FastMathFlags flagsOf(arith::FastMathFlagsAttr fastmath);
// The mode of a `roundingmode` handle; nothing for an unset one.
OSKEL_EXPORT std::optional<arith::RoundingMode> modeOf(arith::RoundingModeAttr roundingmode);

} // namespace vorn::math::detail
