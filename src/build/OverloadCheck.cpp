// Compile-time check that every math operation class has every build overload of its family, each
// with its two creates, spelled with the exact parameter types and one Value per named operand.
#include <math_dialect/MathOps.h>

namespace vorn::math::detail {
namespace {

using Attr = arith::FastMathFlagsAttr;
using Flags = arith::FastMathFlags;
using Mode = arith::RoundingModeAttr;
using Named = oskel::ArrayRef<NamedAttribute>;

// The build with parameters Ps after the builder and the state, and its two creates.
template <typename C, typename... Ps> constexpr bool hasOverload() {
  // Casting the address of an overload set to one function pointer type picks the member with
  // exactly these parameters, without conversions. A missing one makes its `requires` false, not a
  // hard error, so the result can be negated or named in an assertion. Default arguments are not
  // part of a function type: a build taking `Value, Attr` with a default for `Attr` does not count
  // as one taking `Value`.
  return requires { static_cast<void (*)(OpBuilder &, OperationState &, Ps...)>(&C::build); }
  &&requires { static_cast<C (*)(OpBuilder &, Location, Ps...)>(&C::create); }
  &&requires { static_cast<C (*)(ImplicitLocOpBuilder &, Ps...)>(&C::create); };
}

template <typename C, typename Record> constexpr bool hasGeneric() {
  // The four forms cross given or inferred result types with attributes alone or a borrowed
  // record.
  return hasOverload<C, TypeRange, ValueRange, Named>() && hasOverload<C, ValueRange, Named>() &&
         hasOverload<C, TypeRange, ValueRange, const Record &, Named>() &&
         hasOverload<C, ValueRange, const Record &, Named>();
}

// `Vs` holds one `Value` per named operand: with two, the first named form checked is
// `build(builder, state, Type, Value, Value, Attr)`.
template <typename C, typename... Vs> constexpr bool hasFastMath() {
  return hasGeneric<C, typename C::Properties>() && hasOverload<C, Type, Vs..., Attr>() &&
         hasOverload<C, TypeRange, Vs..., Attr>() && hasOverload<C, Type, Vs..., Flags>() &&
         hasOverload<C, TypeRange, Vs..., Flags>() && hasOverload<C, Vs..., Attr>() &&
         hasOverload<C, Vs..., Flags>();
}

template <typename C> constexpr bool hasTwoResults() {
  return hasGeneric<C, typename C::Properties>() && hasOverload<C, Type, Type, Value, Attr>() &&
         hasOverload<C, TypeRange, Value, Attr>() && hasOverload<C, Type, Type, Value, Flags>() &&
         hasOverload<C, TypeRange, Value, Flags>() && hasOverload<C, Value, Attr>() &&
         hasOverload<C, Value, Flags>();
}

template <typename C> constexpr bool hasFusedMultiplyAdd() {
  // A negated term at the end turns false only once the build and both creates with that signature
  // exist.
  return hasGeneric<C, typename C::Properties>() &&
         hasOverload<C, Type, Value, Value, Value, Attr, Mode>() &&
         hasOverload<C, TypeRange, Value, Value, Value, Attr, Mode>() &&
         hasOverload<C, Type, Value, Value, Value, Flags, Mode>() &&
         hasOverload<C, TypeRange, Value, Value, Value, Flags, Mode>() &&
         hasOverload<C, Type, Value, Value, Value, Flags>() &&
         hasOverload<C, Value, Value, Value, Attr, Mode>() &&
         hasOverload<C, Value, Value, Value, Flags, Mode>() &&
         hasOverload<C, Value, Value, Value, Attr>() &&
         hasOverload<C, Value, Value, Value, Flags>() &&
         // A given type with a flags attribute, or a range with flags, always takes a mode.
         !hasOverload<C, Type, Value, Value, Value, Attr>() &&
         !hasOverload<C, TypeRange, Value, Value, Value, Attr>() &&
         !hasOverload<C, TypeRange, Value, Value, Value, Flags>();
}

template <typename C, typename... Vs> constexpr bool hasInteger() {
  // The record type is spelled out here, not taken from the class, so the borrowed-record forms
  // must accept exactly `const EmptyProperties &`.
  return hasGeneric<C, EmptyProperties>() && hasOverload<C, Type, Vs...>() &&
         hasOverload<C, TypeRange, Vs...>() && hasOverload<C, Vs...>();
}

#define MATH_BUILD_CHECK_UnaryFloat(C) hasFastMath<C, Value>()
#define MATH_BUILD_CHECK_UnaryInt(C) hasInteger<C, Value>()
#define MATH_BUILD_CHECK_BinaryFloat(C) hasFastMath<C, Value, Value>()
#define MATH_BUILD_CHECK_TernaryFloat(C) hasFastMath<C, Value, Value, Value>()
// Operand element types do not show in the C++ signature, so the mixed family is checked with the
// same two `Value`s as `BinaryFloat`.
#define MATH_BUILD_CHECK_BinaryFloatInt(C) hasFastMath<C, Value, Value>()
#define MATH_BUILD_CHECK_TernaryFloatRounding(C) hasFusedMultiplyAdd<C>()
#define MATH_BUILD_CHECK_BinaryInt(C) hasInteger<C, Value, Value>()
#define MATH_BUILD_CHECK_FloatClassify(C) hasFastMath<C, Value>()
#define MATH_BUILD_CHECK_UnaryFloatTwoResult(C) hasTwoResults<C>()

// The family name is pasted onto the macro prefix, so a row with a new family does not compile
// until it has a check macro above.
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  static_assert(MATH_BUILD_CHECK_##Family(Class), #Class " lacks a build or create overload");
#include <math_dialect/ops.def>

// The defaults leave the common short calls unambiguous.
template <typename C> constexpr bool shortCallsResolve() {
  // These are ordinary calls, never evaluated, so conversions and default arguments take part,
  // unlike in `hasOverload`.
  return requires(OpBuilder & b, OperationState & s, Type t, Value v, TypeRange tr, ValueRange vr) {
    C::build(b, s, t, v);
    C::build(b, s, tr, v);
    // The attribute and flags forms begin with the same operands; if both defaulted their last
    // parameter, this call would be ambiguous and the result false.
    C::build(b, s, v);
    C::build(b, s, tr, vr);
    C::build(b, s, vr);
  };
}
static_assert(shortCallsResolve<AbsFOp>() && shortCallsResolve<IsNaNOp>() &&
              shortCallsResolve<AbsIOp>());

} // namespace
} // namespace vorn::math::detail
