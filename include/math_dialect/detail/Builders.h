// The build and create overloads of the math operation classes: one build per way of describing an
// operation, and for each build a create at an explicit location and a create on an
// implicit-location builder. Declared once per overload shape (BuildOverloads.def) in two mixins
// that every operation class inherits through its family base; defined in src/build.
//
// Creates in a context where the math dialect is not loaded create an operation under an
// unregistered name, leave it where the builder put it and return the null operation: the
// created operation is not of the class. A create never erases what it created.
#pragma once

#include <math_dialect/MathProperties.h>

#include <oskel/ArrayRef.h>
#include <oskel/Compiler.h>

#include <vorn/Builders.h>
#include <vorn/BuiltinAttributes.h>
#include <vorn/Location.h>
#include <vorn/OpDefinition.h>
#include <vorn/OperationSupport.h>
#include <vorn/Value.h>
#include <vorn/arith/ArithAttributes.h>

#include <cstddef>
#include <utility>

namespace vorn::math::detail {

// One named operand of a build: the pack `OperandValue<Is>...` spells n parameters of type Value.
template <std::size_t> using OperandValue = Value;

// The build shapes (the integer codes keep the mixins' template arguments free of hidden types).
inline constexpr unsigned FastMathBuilds = 0;
inline constexpr unsigned TwoResultBuilds = 1;
inline constexpr unsigned FusedMultiplyAddBuilds = 2;
inline constexpr unsigned IntegerBuilds = 3;

#define MATH_BUILD_DEFAULT(...) = __VA_ARGS__
#define MATH_BUILD_UNPAREN(...) __VA_ARGS__
#define MATH_BUILD_DECLARE(Params, Args, Body)                                                     \
  static void build(OpBuilder &builder, OperationState &state, MATH_BUILD_UNPAREN Params);         \
  static ConcreteOp create(OpBuilder &builder, Location location, MATH_BUILD_UNPAREN Params);      \
  static ConcreteOp create(ImplicitLocOpBuilder &builder, MATH_BUILD_UNPAREN Params);

// Contract: the four generic builds of operation class ConcreteOp, whose record is of kind
// KindCode (a PropertiesKind), with their creates: from result types or inferred ones, with named
// attributes (converted into an owned record) or with a record that the state borrows.
template <typename ConcreteOp, unsigned KindCode> class OSKEL_EXPORT GenericBuildMembers {
public:
  using BuildRecordT = RecordOf<ConcreteOp, static_cast<PropertiesKind>(KindCode)>;

#define MATH_BUILD_GENERIC MATH_BUILD_DECLARE
#include <math_dialect/detail/BuildOverloads.def>
};

// Contract: the named builds of operation class ConcreteOp of build shape Shape, one Value
// parameter per index in Is, with their creates, stacked on the generic ones.
template <typename ConcreteOp, unsigned Shape, std::size_t... Is> class NamedBuildMembers;

template <typename ConcreteOp, std::size_t... Is>
class OSKEL_EXPORT NamedBuildMembers<ConcreteOp, FastMathBuilds, Is...>
    : public GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::FastMath)> {
public:
  using GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::FastMath)>::build;
  using GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::FastMath)>::create;

#define MATH_BUILD_FASTMATH MATH_BUILD_DECLARE
#include <math_dialect/detail/BuildOverloads.def>
};

template <typename ConcreteOp, std::size_t... Is>
class OSKEL_EXPORT NamedBuildMembers<ConcreteOp, TwoResultBuilds, Is...>
    : public GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::FastMath)> {
public:
  using GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::FastMath)>::build;
  using GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::FastMath)>::create;

#define MATH_BUILD_TWO_RESULTS MATH_BUILD_DECLARE
#include <math_dialect/detail/BuildOverloads.def>
};

template <typename ConcreteOp, std::size_t... Is>
class OSKEL_EXPORT NamedBuildMembers<ConcreteOp, FusedMultiplyAddBuilds, Is...>
    : public GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::FusedMultiplyAdd)> {
public:
  using GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::FusedMultiplyAdd)>::build;
  using GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::FusedMultiplyAdd)>::create;

#define MATH_BUILD_FMA MATH_BUILD_DECLARE
#include <math_dialect/detail/BuildOverloads.def>
};

template <typename ConcreteOp, std::size_t... Is>
class OSKEL_EXPORT NamedBuildMembers<ConcreteOp, IntegerBuilds, Is...>
    : public GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::None)> {
public:
  using GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::None)>::build;
  using GenericBuildMembers<ConcreteOp, unsigned(PropertiesKind::None)>::create;

#define MATH_BUILD_INTEGER MATH_BUILD_DECLARE
#include <math_dialect/detail/BuildOverloads.def>
};

#undef MATH_BUILD_DECLARE

// Whether trait list Traits holds the trait template T.
template <template <typename> class A, template <typename> class B>
inline constexpr bool SameTrait = false;
template <template <typename> class A> inline constexpr bool SameTrait<A, A> = true;
template <template <typename> class T, template <typename> class... Traits>
inline constexpr bool HasTrait = (SameTrait<T, Traits> || ...);

template <template <typename> class... Traits> constexpr std::size_t operandCountOf() {
  if constexpr (HasTrait<OpTrait::OneOperand, Traits...>)
    return 1;
  else if constexpr (HasTrait<OpTrait::NOperands<2>::Impl, Traits...>)
    return 2;
  else
    return 3;
}
template <template <typename> class... Traits>
constexpr unsigned buildShapeOf(PropertiesKind kind) {
  if (kind == PropertiesKind::None)
    return IntegerBuilds;
  if (kind == PropertiesKind::FusedMultiplyAdd)
    return FusedMultiplyAddBuilds;
  return HasTrait<OpTrait::NResults<2>::Impl, Traits...> ? TwoResultBuilds : FastMathBuilds;
}

template <typename ConcreteOp, unsigned Shape, typename Indices> struct SelectBuildMembers;
template <typename ConcreteOp, unsigned Shape, std::size_t... Is>
struct SelectBuildMembers<ConcreteOp, Shape, std::index_sequence<Is...>> {
  using type = NamedBuildMembers<ConcreteOp, Shape, Is...>;
};

// The build mixin of an operation class from its record kind and trait list.
template <typename ConcreteOp, PropertiesKind Kind, template <typename> class... Traits>
using BuildMembersFor =
    typename SelectBuildMembers<ConcreteOp, buildShapeOf<Traits...>(Kind),
                                std::make_index_sequence<operandCountOf<Traits...>()>>::type;

} // namespace vorn::math::detail

#undef MATH_BUILD_DEFAULT
#undef MATH_BUILD_UNPAREN
