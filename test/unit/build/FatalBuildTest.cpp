// The fatal ends of the builds: a failed conversion of named attributes, a failed inference, the
// conversion failure reported first, and a state that holds another operation's record.
#include "BuildTestSupport.h"

namespace vorn::math::testing {
namespace {

using FatalBuildTest = BuildFixture;

NamedAttribute badFastmath(VORNContext &context) {
  return NamedAttribute(StringAttr::get(&context, "fastmath"), StringAttr::get(&context, "fast"));
}

TEST_F(FatalBuildTest, ConversionFailureEndsTheProcessSilently) {
  NamedAttribute attrs[] = {badFastmath(Context)};
  Value x = arg(f32());
  EXPECT_DEATH(
      {
        OperationState state = fresh("math.absf");
        AbsFOp::build(Builder, state, TypeRange(f32()), ValueRange(x), attrs);
      },
      "^fatal error: Property conversion failed\\.\n$");
  EXPECT_DEATH(
      {
        OperationState state = fresh("math.absf");
        AbsFOp::create(Builder, loc(), ValueRange(x), attrs);
      },
      "^fatal error: Property conversion failed\\.\n$");
}

TEST_F(FatalBuildTest, FusedMultiplyAddRoundingModeOfAnotherKind) {
  NamedAttribute attrs[] = {
      NamedAttribute(StringAttr::get(&Context, "roundingmode"), UnitAttr::get(&Context))};
  Value x = arg(f32());
  Value abc[] = {x, x, x};
  EXPECT_DEATH(
      {
        OperationState state = fresh("math.fma");
        FmaOp::build(Builder, state, ValueRange(abc), attrs);
      },
      "Property conversion failed\\.");
}

TEST_F(FatalBuildTest, EmptyOperandsFailTheGenericInference) {
  FloorOp::Properties record;
  EXPECT_DEATH(
      {
        OperationState state = fresh("math.floor");
        state.addOperands(arg(f32()));
        FloorOp::build(Builder, state, ValueRange());
      },
      "^fatal error: Failed to infer result type\\(s\\)\\.\n$");
  EXPECT_DEATH(
      {
        OperationState state = fresh("math.floor");
        FloorOp::build(Builder, state, ValueRange(), record, {});
      },
      "^fatal error: Failed to infer result type\\(s\\)\\.\n$");
  EXPECT_DEATH(
      {
        OperationState state = fresh("math.ctlz");
        CountLeadingZerosOp::build(Builder, state, ValueRange(), {});
      },
      "Failed to infer result type\\(s\\)\\.");
}

TEST_F(FatalBuildTest, ConversionFailureIsReportedBeforeInferenceFailure) {
  NamedAttribute attrs[] = {badFastmath(Context)};
  EXPECT_DEATH(
      {
        OperationState state = fresh("math.sin");
        SinOp::build(Builder, state, ValueRange(), attrs);
      },
      "^fatal error: Property conversion failed\\.\n$");
}

TEST_F(FatalBuildTest, NullFirstOperandEndsInTheInferenceReport) {
  EXPECT_DEATH(
      {
        OperationState state = fresh("math.sqrt");
        SqrtOp::build(Builder, state, Value(), arith::FastMathFlagsAttr());
      },
      "fatal error: Failed to infer result type\\(s\\):");
  EXPECT_DEATH(
      {
        OperationState state = fresh("math.absi");
        AbsIOp::create(Builder, loc(), Value());
      },
      "fatal error: Failed to infer result type\\(s\\):");
  EXPECT_DEATH(
      {
        OperationState state = fresh("math.cos");
        CosOp::build(Builder, state, ValueRange(Value()));
      },
      "^fatal error: Failed to infer result type\\(s\\)\\.\n$");
}

TEST_F(FatalBuildTest, StateWithAnotherOperationsRecord) {
  Value x = arg(f32());
  EXPECT_DEATH(
      {
        OperationState state = fresh("math.absf");
        state.getOrAddProperties<FmaOp::Properties>();
        AbsFOp::build(Builder, state, f32(), x, arith::FastMathFlags::nnan);
      },
      "holds a properties record of another type");
}

} // namespace
} // namespace vorn::math::testing
