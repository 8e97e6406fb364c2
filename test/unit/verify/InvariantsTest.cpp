// The generated invariant checks of the nine families: each type-constraint message with its
// value kind and index, the attribute step, the two extra rules, the count guard, and the place
// of the checks in the trait verifier chain that the hook table runs.
#include "VerifyTestSupport.h"

#include <vorn/BuiltinAttributes.h>
#include <vorn/arith/ArithAttributes.h>

#include <bit>

namespace vorn::math::testing {
namespace {

using InvariantsTest = MathFixture;

// Builds math operations, many of them malformed, verifies them and compares the diagnostics
// caught in Messages with the expected text. Some tests run the whole chain through
// op->getName().verifyInvariants; others call verifyInvariantsImpl or verifyInvariants on the op
// class, which reaches the generated checks without the chain's other steps. Messages gathers
// across calls, so a loop has to clear it before each new row. The three constants are the middle
// of a type-constraint message, between a position such as "operand #0" and the printed type.
const char *const kFL = " must be floating-point-like, but got ";
const char *const kSI = " must be signless-integer-like, but got ";
const char *const kBL = " must be bool-like, but got ";

// The expected text leaves out the leading "'math.absf' op " part, which the loops add with
// prefix().
struct FailRow {
  const char *name;
  std::vector<Type> operands, results;
  std::string expected;
};

// Some rows break more than one rule, yet one message is expected, which fixes the order. absf
// with i32 in and out reports operand #0 and says nothing of result #0, so operands come before
// results. sincos with results f32 and i32 would also fail the same-type step, so the type
// constraints run before that step.
TEST_F(InvariantsTest, TypeConstraintMessagesNameKindIndexAndType) {
  const FailRow rows[] = {
      {"math.absf", {i32()}, {i32()}, "operand #0" + std::string(kFL) + text(i32())},
      {"math.absf", {f32()}, {index()}, "result #0" + std::string(kFL) + text(index())},
      {"math.absf",
       {buffer({4}, f32())},
       {buffer({4}, f32())},
       "operand #0" + std::string(kFL) + text(buffer({4}, f32()))},
      {"math.absi", {f32()}, {f32()}, "operand #0" + std::string(kSI) + text(f32())},
      {"math.ctpop", {si32()}, {si32()}, "operand #0" + std::string(kSI) + text(si32())},
      {"math.atan2", {f32(), i32()}, {f32()}, "operand #1" + std::string(kFL) + text(i32())},
      {"math.clampf", {f32(), f32(), i8()}, {f32()}, "operand #2" + std::string(kFL) + text(i8())},
      {"math.fma", {f32(), f32(), f32()}, {i1()}, "result #0" + std::string(kFL) + text(i1())},
      {"math.fpowi", {f32(), f32()}, {f32()}, "operand #1" + std::string(kSI) + text(f32())},
      {"math.fpowi", {i32(), i32()}, {i32()}, "operand #0" + std::string(kFL) + text(i32())},
      {"math.ipowi", {i32(), ui32()}, {i32()}, "operand #1" + std::string(kSI) + text(ui32())},
      {"math.ipowi", {i32(), i32()}, {f32()}, "result #0" + std::string(kSI) + text(f32())},
      {"math.isnan", {f32()}, {f32()}, "result #0" + std::string(kBL) + text(f32())},
      {"math.isinf", {f32()}, {si1()}, "result #0" + std::string(kBL) + text(si1())},
      {"math.isfinite", {index()}, {i1()}, "operand #0" + std::string(kFL) + text(index())},
      {"math.sincos", {f32()}, {f32(), i32()}, "result #1" + std::string(kFL) + text(i32())},
      {"math.sincos",
       {vec({2}, i32())},
       {f32(), f32()},
       "operand #0" + std::string(kFL) + text(vec({2}, i32()))},
  };
  for (const FailRow &row : rows) {
    Messages.clear();
    Operation *op = make(row.name, row.operands, row.results);
    auto registered = op->getRegisteredInfo();
    ASSERT_TRUE(registered) << row.name;
    EXPECT_TRUE(oskel::failed(op->getName().verifyInvariants(op))) << row.name;
    // The assertion also guards the read of Messages[0] below. It leaves the whole test, so the
    // remaining rows do not run after a miscount.
    ASSERT_EQ(Messages.size(), 1u) << row.name;
    EXPECT_EQ(Messages[0], prefix(row.name) + row.expected);
  }
}

// Each value here has an acceptable kind by itself, so only the rule tying the result to an
// operand can fail. In the fpowi row f64 is floating-point-like but differs from the f32 of lhs. A
// scalar i1 result for a vector of 4 is bool-like but lacks the shape, and an unranked operand
// calls for an unranked i1 result, not a ranked one.
TEST_F(InvariantsTest, ExtraRulesTieResultToOperand) {
  const FailRow rows[] = {
      {"math.fpowi",
       {f32(), i32()},
       {f64()},
       "failed to verify that all of {lhs, result} have same type"},
      {"math.isnan",
       {vec({4}, f32())},
       {i1()},
       "failed to verify that result type has i1 element type and same shape as operands"},
      {"math.isnormal",
       {vec({4}, f32())},
       {vec({8}, i1())},
       "failed to verify that result type has i1 element type and same shape as operands"},
      {"math.isinf",
       {unranked(f32())},
       {tensor({2}, i1())},
       "failed to verify that result type has i1 element type and same shape as operands"},
  };
  for (const FailRow &row : rows) {
    Messages.clear();
    Operation *op = make(row.name, row.operands, row.results);
    EXPECT_TRUE(oskel::failed(op->getName().verifyInvariants(op))) << row.name;
    ASSERT_EQ(Messages.size(), 1u) << row.name;
    EXPECT_EQ(Messages[0], prefix(row.name) + row.expected);
  }
}

// The rows go through the whole chain, so they must also satisfy the count, region and relation
// steps of their family. The second fpowi row pairs f32 with an i8 exponent: the element types may
// differ while the shapes agree.
TEST_F(InvariantsTest, WellTypedOperationsOfEveryFamilyPass) {
  struct PassRow {
    const char *name;
    std::vector<Type> operands, results;
  };
  const PassRow rows[] = {
      {"math.absf", {f32()}, {f32()}},
      {"math.sqrt", {vec({4, 8}, f64())}, {vec({4, 8}, f64())}},
      {"math.absi", {index()}, {index()}},
      {"math.ctlz", {vec({3}, index())}, {vec({3}, index())}},
      {"math.powf", {f16(), f16()}, {f16()}},
      {"math.clampf", {f32(), f32(), f32()}, {f32()}},
      {"math.fpowi", {f32(), i32()}, {f32()}},
      {"math.fpowi", {vec({4}, f32()), vec({4}, i8())}, {vec({4}, f32())}},
      {"math.fma", {f64(), f64(), f64()}, {f64()}},
      {"math.ipowi", {i8(), i8()}, {i8()}},
      {"math.isnan", {vec({4}, f32())}, {vec({4}, i1())}},
      {"math.isfinite", {f32()}, {i1()}},
      {"math.isinf", {unranked(f64())}, {unranked(i1())}},
      {"math.sincos", {tensor({2}, f32())}, {tensor({2}, f32()), tensor({2}, f32())}},
  };
  for (const PassRow &row : rows) {
    Messages.clear();
    Operation *op = make(row.name, row.operands, row.results);
    EXPECT_TRUE(oskel::succeeded(op->getName().verifyInvariants(op))) << row.name;
    EXPECT_TRUE(Messages.empty()) << row.name << ": " << (Messages.empty() ? "" : Messages[0]);
  }
}

TEST_F(InvariantsTest, GeneratedChecksAndMemberVerifyAgree) {
  AbsFOp good = makeAs<AbsFOp>({f32()}, {f32()});
  AbsFOp bad = makeAs<AbsFOp>({i32()}, {i32()});
  EXPECT_TRUE(oskel::succeeded(good.verifyInvariantsImpl()));
  EXPECT_TRUE(oskel::succeeded(good.verifyInvariants()));
  EXPECT_TRUE(oskel::failed(bad.verifyInvariantsImpl()));
  EXPECT_TRUE(oskel::failed(bad.verifyInvariants()));
  // Two messages over four calls: none for the valid operation and one from each call on the bad
  // one. Equal text shows that both entry points report the same fault in the same words.
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_EQ(Messages[0], Messages[1]);
}

// The wrong-kind attribute stands in the record as if something had stored it there unchecked.
template <typename AttrT> AttrT wrongKind(VORNContext &context) {
  // A StringAttr is not an AttrT, so the bits of the handle are reinterpreted instead of cast with
  // a kind check. std::bit_cast compiles only while AttrT and Attribute have the same size and are
  // trivially copyable.
  return std::bit_cast<AttrT>(Attribute(StringAttr::get(&context, "fast")));
}

TEST_F(InvariantsTest, WrongFastmathKindIsReportedBeforeAnyTypeError) {
  // The i32 operand would fail its type constraint as well. A single message about fastmath shows
  // that the attribute step comes first and that its failure ends the checks.
  AbsFOp op = makeAs<AbsFOp>({i32()}, {i32()});
  op.getProperties().fastmath = wrongKind<arith::FastMathFlagsAttr>(Context);
  EXPECT_TRUE(oskel::failed(op.verifyInvariantsImpl()));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], prefix("math.absf") +
                             "attribute 'fastmath' failed to satisfy constraint: Floating point "
                             "fast math flags");
}

TEST_F(InvariantsTest, FmaChecksRoundingmodeAfterFastmath) {
  FmaOp op = makeAs<FmaOp>({f32(), f32(), f32()}, {f32()});
  // Both fields are cleared by hand so that the outcome does not depend on what creating the
  // operation stored there. A null attribute counts as unset and passes.
  op.getProperties().fastmath = arith::FastMathFlagsAttr();
  op.getProperties().roundingmode = arith::RoundingModeAttr();
  EXPECT_TRUE(oskel::succeeded(op.verifyInvariantsImpl())) << "both unset pass";
  EXPECT_TRUE(Messages.empty());

  // fastmath is still null and passes, so the check gets as far as roundingmode.
  op.getProperties().roundingmode = wrongKind<arith::RoundingModeAttr>(Context);
  EXPECT_TRUE(oskel::failed(op.verifyInvariantsImpl()));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], prefix("math.fma") +
                             "attribute 'roundingmode' failed to satisfy constraint: Floating "
                             "point rounding mode");

  Messages.clear();
  // roundingmode still holds the wrong kind from the step above. With both fields wrong, the one
  // message has to name fastmath, which proves the order.
  op.getProperties().fastmath = wrongKind<arith::FastMathFlagsAttr>(Context);
  EXPECT_TRUE(oskel::failed(op.verifyInvariantsImpl()));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("'fastmath'"), std::string::npos) << Messages[0];
}

TEST_F(InvariantsTest, IntegerOperationsRunNoAttributeStep) {
  AbsIOp op = makeAs<AbsIOp>({i32()}, {i32()});
  EXPECT_TRUE(oskel::succeeded(op.verifyInvariantsImpl()));
  EXPECT_TRUE(Messages.empty());
}

// The members are called on the op class directly, because in the chain the trait count steps
// report first, as the sincos and fma rows of ChainStopsAtTheFirstFailingStep show. The rows give
// too few and too many values on both the operand and the result side.
TEST_F(InvariantsTest, CountGuardRefusesOperationsWithoutTheFamilyCounts) {
  struct Row {
    const char *name;
    std::vector<Type> operands, results;
  };
  const Row rows[] = {
      {"math.absf", {}, {f32()}},
      {"math.absf", {f32()}, {}},
      {"math.absf", {f32(), f32()}, {f32()}},
      {"math.atan2", {f32()}, {f32()}},
      {"math.fma", {f32(), f32()}, {f32()}},
      {"math.ipowi", {i32(), i32(), i32()}, {i32()}},
      {"math.isnan", {f32()}, {i1(), i1()}},
      {"math.sincos", {f32()}, {f32()}},
      {"math.sincos", {}, {}},
  };
  for (const Row &row : rows) {
    Messages.clear();
    Operation *op = make(row.name, row.operands, row.results);
    auto check = [&](oskel::LogicalResult result, const char *which) {
      EXPECT_TRUE(oskel::failed(result)) << row.name << " " << which;
    };
// Each entry of ops.def expands to one name comparison, and only a class whose mnemonic matches
// checks the operation. A row name matching no entry would leave Messages empty and fail the size
// assertion below, so a misspelt row cannot pass unnoticed.
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  if (op->getName().getStringRef() == "math." Mnemonic) {                                          \
    check(Class(op).verifyInvariantsImpl(), "verifyInvariantsImpl");                               \
    check(Class(op).verifyInvariants(), "verifyInvariants");                                       \
  }
#include <math_dialect/ops.def>
    ASSERT_EQ(Messages.size(), 2u) << row.name;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Messages[0].rfind(prefix(row.name) + "expects ", 0), 0u) << Messages[0];
    // For atan2 with one operand this looks for "but has 1 operand(s) and 1 result(s)", the counts
    // found rather than those required.
    EXPECT_NE(Messages[0].find("but has " + std::to_string(row.operands.size()) +
                               " operand(s) and " + std::to_string(row.results.size()) +
                               " result(s)"),
              std::string::npos)
        << Messages[0];
  }
}

// The chain, run through the hook table, stops at the first failing step; the message it reports
// is the one that step alone reports for the same operation.
TEST_F(InvariantsTest, ChainStopsAtTheFirstFailingStep) {
  struct Row {
    const char *label;
    const char *name;
    std::vector<Type> operands, results;
    unsigned regions;
    // The verifier expected to fail first. It is run alone on the same operation to produce the
    // reference message, so the table spells out no text.
    oskel::LogicalResult (*step)(Operation *);
  };
  // The lambdas fix the count and capture nothing, which lets them convert to the plain function
  // pointer in step. The unary plus in the rows makes that conversion.
  auto nResults2 = [](Operation *op) { return OpTrait::impl::verifyNResults(op, 2); };
  auto nOperands3 = [](Operation *op) { return OpTrait::impl::verifyNOperands(op, 3); };
  // Several rows break later steps too, so that the order shows. sincos with no operands and one
  // i32 result is wrong in operand count, result count and result type, and the result count must
  // win. In the last row i32 is a valid exponent and the result equals lhs, which leaves length 4
  // against 2 as the only fault.
  const Row rows[] = {
      {"a region fails first, before any type check",
       "math.absf",
       {i32()},
       {i32()},
       1,
       &OpTrait::impl::verifyZeroRegions},
      {"sincos with one result fails at the result count",
       "math.sincos",
       {},
       {i32()},
       0,
       +nResults2},
      {"two operands of fma fail at the operand count",
       "math.fma",
       {i32(), i32()},
       {f32()},
       0,
       +nOperands3},
      {"clampf with two operands as well", "math.clampf", {f32(), f32()}, {f32()}, 0, +nOperands3},
      {"absf without a result", "math.absf", {f32()}, {}, 0, &OpTrait::impl::verifyOneResult},
      {"absf f32 to f64 passes the checks and fails the same-type step",
       "math.absf",
       {f32()},
       {f64()},
       0,
       &OpTrait::impl::verifySameOperandsAndResultType},
      {"sincos of mixed float results fails the same-type step",
       "math.sincos",
       {f32()},
       {f32(), f64()},
       0,
       &OpTrait::impl::verifySameOperandsAndResultType},
      {"fpowi of mismatched shapes fails the shape step",
       "math.fpowi",
       {vec({4}, f32()), vec({2}, i32())},
       {vec({4}, f32())},
       0,
       &OpTrait::impl::verifySameOperandsAndResultShape},
  };
  for (const Row &row : rows) {
    Messages.clear();
    Operation *op = make(row.name, row.operands, row.results, row.regions);
    EXPECT_TRUE(oskel::failed(op->getName().verifyInvariants(op))) << row.label;
    // Copied before the clear, because the lone step below reports into the same vector.
    std::vector<std::string> fromChain = Messages;
    Messages.clear();
    EXPECT_TRUE(oskel::failed(row.step(op))) << row.label;
    EXPECT_EQ(fromChain, Messages) << row.label;
    // Rules out two empty lists passing as equal, and a chain that goes on after its first
    // failure.
    EXPECT_EQ(fromChain.size(), 1u) << row.label;
  }
}

TEST_F(InvariantsTest, FpowiPassesTheShapeStepWithAnIntegerExponent) {
  // The elements f32 and i32 differ but both shapes are 4, so the shape step must not compare
  // element types.
  Operation *op = make("math.fpowi", {vec({4}, f32()), vec({4}, i32())}, {vec({4}, f32())});
  EXPECT_TRUE(oskel::succeeded(op->getName().verifyInvariants(op)));
  EXPECT_TRUE(Messages.empty());
}

TEST_F(InvariantsTest, ClassificationHasNoRelationStep) {
  // The same-type verifier alone would refuse f32 -> i1; the chain of the classification tests
  // has no such step.
  Operation *op = make("math.isnan", {f32()}, {i1()});
  EXPECT_TRUE(oskel::succeeded(op->getName().verifyInvariants(op)));
  EXPECT_TRUE(Messages.empty());
  // Comes last because this verifier reports a diagnostic of its own, which would spoil the check
  // for empty Messages.
  EXPECT_TRUE(oskel::failed(OpTrait::impl::verifySameOperandsAndResultType(op)));
}

TEST_F(InvariantsTest, VerificationChangesNothingInTheOperation) {
  // The i32 operand makes verification fail. The outcome is discarded, since the test only asks
  // whether the attribute and types are the same afterwards.
  AbsFOp op = makeAs<AbsFOp>({i32()}, {f32()});
  arith::FastMathFlagsAttr before = op.getProperties().fastmath;
  Type operandBefore = op->getOperand(0).getType();
  (void)op->getName().verifyInvariants(op);
  EXPECT_EQ(op.getProperties().fastmath, before);
  EXPECT_EQ(op->getOperand(0).getType(), operandBefore);
  EXPECT_EQ(op->getResult(0).getType(), f32());
}

} // namespace
} // namespace vorn::math::testing
