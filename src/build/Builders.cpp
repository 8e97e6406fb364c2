// Definitions of the build and create overloads of every math operation class: each row of
// BuildOverloads.def gives a build over the family steps of BuildSteps.h, a create that fills a
// fresh state at the given location through that build, and a create that takes the location of
// an implicit-location builder. The mixins are instantiated once per operation class.
#include "BuildSteps.h"

namespace vorn::math::detail {

#define MATH_BUILD_DEFAULT(...)
#define MATH_BUILD_UNPAREN(...) __VA_ARGS__
// Contract: the three definitions of one row, for the mixin class `Owner` with template head
// `Head`. The state lives from the start of the create to its end, after the result is taken.
#define MATH_BUILD_DEFINE(Head, Owner, Params, Args, Body)                                         \
  MATH_BUILD_UNPAREN Head void MATH_BUILD_UNPAREN Owner::build(                                    \
      OpBuilder &builder, OperationState &state, MATH_BUILD_UNPAREN Params) {                      \
    using Steps [[maybe_unused]] = BuildSteps<ConcreteOp>;                                         \
    (void)builder;                                                                                 \
    MATH_BUILD_UNPAREN Body                                                                        \
  }                                                                                                \
  MATH_BUILD_UNPAREN Head ConcreteOp MATH_BUILD_UNPAREN Owner::create(                             \
      OpBuilder &builder, Location location, MATH_BUILD_UNPAREN Params) {                          \
    OperationState state(location, ConcreteOp::getOperationName());                                \
    ConcreteOp::build(builder, state, MATH_BUILD_UNPAREN Args);                                    \
    return createFromState<ConcreteOp>(builder, state);                                            \
  }                                                                                                \
  MATH_BUILD_UNPAREN Head ConcreteOp MATH_BUILD_UNPAREN Owner::create(                             \
      ImplicitLocOpBuilder &builder, MATH_BUILD_UNPAREN Params) {                                  \
    Location location = builder.getLoc();                                                          \
    return create(static_cast<OpBuilder &>(builder), location, MATH_BUILD_UNPAREN Args);           \
  }

#define MATH_BUILD_GENERIC(Params, Args, Body)                                                     \
  MATH_BUILD_DEFINE((template <typename ConcreteOp, unsigned KindCode>),                           \
                    (GenericBuildMembers<ConcreteOp, KindCode>), Params, Args, Body)
#define MATH_BUILD_NAMED(Shape, Params, Args, Body)                                                \
  MATH_BUILD_DEFINE((template <typename ConcreteOp, std::size_t... Is>),                           \
                    (NamedBuildMembers<ConcreteOp, Shape, Is...>), Params, Args, Body)
#define MATH_BUILD_FASTMATH(Params, Args, Body) MATH_BUILD_NAMED(FastMathBuilds, Params, Args, Body)
#define MATH_BUILD_TWO_RESULTS(Params, Args, Body)                                                 \
  MATH_BUILD_NAMED(TwoResultBuilds, Params, Args, Body)
#define MATH_BUILD_FMA(Params, Args, Body)                                                         \
  MATH_BUILD_NAMED(FusedMultiplyAddBuilds, Params, Args, Body)
#define MATH_BUILD_INTEGER(Params, Args, Body) MATH_BUILD_NAMED(IntegerBuilds, Params, Args, Body)
#include <math_dialect/detail/BuildOverloads.def>
#undef MATH_BUILD_NAMED
#undef MATH_BUILD_DEFINE

} // namespace vorn::math::detail

// The named build shape and operand indices of each family (the mixin that MathOpBase selects
// from the family's trait list; the check below holds the two together).
#define MATH_BUILD_SHAPE_UnaryFloat FastMathBuilds, 0
#define MATH_BUILD_SHAPE_UnaryInt IntegerBuilds, 0
#define MATH_BUILD_SHAPE_BinaryFloat FastMathBuilds, 0, 1
#define MATH_BUILD_SHAPE_TernaryFloat FastMathBuilds, 0, 1, 2
#define MATH_BUILD_SHAPE_BinaryFloatInt FastMathBuilds, 0, 1
#define MATH_BUILD_SHAPE_TernaryFloatRounding FusedMultiplyAddBuilds, 0, 1, 2
#define MATH_BUILD_SHAPE_BinaryInt IntegerBuilds, 0, 1
#define MATH_BUILD_SHAPE_FloatClassify FastMathBuilds, 0
#define MATH_BUILD_SHAPE_UnaryFloatTwoResult TwoResultBuilds, 0

namespace vorn::math::detail {
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  static_assert(std::is_base_of_v<NamedBuildMembers<Class, MATH_BUILD_SHAPE_##Family>, Class>,     \
                "the build mixin of " #Class " follows its family");                               \
  template class GenericBuildMembers<Class, unsigned(Class::PropertiesKindValue)>;                 \
  template class NamedBuildMembers<Class, MATH_BUILD_SHAPE_##Family>;
#include <math_dialect/ops.def>
} // namespace vorn::math::detail
