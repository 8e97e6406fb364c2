// The fold methods of the math operations, called through their registered fold hooks with
// constants of every kind: poison, scalars, splats, dense and empty constants, constants of other
// kinds, and the ill-typed operands that only unverified IR presents.
#include "ConstFold.h"
#include "ElementRules.h"

#include "math_dialect/MathDialect.h"

#include <vorn/Block.h>
#include <vorn/Builders.h>
#include <vorn/BuiltinAttributes.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Context.h>
#include <vorn/Operation.h>
#include <vorn/arith/ArithDialect.h>
#include <vorn/ub/UBDialect.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace {

using oskel::APFloat;
using oskel::APFloatBase;
using oskel::APInt;
using namespace vorn;

// Feeds constants to the math operations' fold hooks and checks the attribute that comes back, or
// that the fold declined. fold1 wraps the constants in a throwaway operation and calls its hook;
// some tests call the constFold procedures directly, to count rule calls or to pass operand arrays
// that are too short. Results are often compared as attributes, which works because equal
// constants in one context are one uniqued object. Where the exact value matters, tests compare
// bit patterns, which tell -0.0 from 0.0 and can match NaNs. DenseBlocks and DenseFold reuse the
// fixture for block boundaries and for a million values.
class FoldTest : public ::testing::Test {
protected:
  FoldTest() : builder(&ctx) {
    // Must come before makeOp: an operation finds its fold hook through its registered name, and
    // the poison attribute belongs to the ub dialect.
    ctx.loadDialects<math::MathDialect, arith::ArithDialect, ub::UBDialect>();
  }
  ~FoldTest() override {
    // The operations use arguments of `block`, so they have to go while it is still alive. This
    // body runs before the members are destroyed, which guarantees that.
    for (Operation *op : ops)
      op->erase();
  }

  // An operation of that name whose operands are arguments of the given types; folding never
  // looks at the operands, only at the constants handed to the hook.
  Operation *makeOp(oskel::StringRef name, std::vector<Type> operandTypes,
                    std::vector<Type> resultTypes) {
    OperationState state(UnknownLoc::get(&ctx), name);
    std::vector<Value> operands;
    // Each call adds new arguments to the one shared block, so operations never share an operand.
    for (Type t : operandTypes)
      operands.push_back(block.addArgument(t, UnknownLoc::get(&ctx)));
    state.addOperands(oskel::ArrayRef<Value>(operands));
    state.addTypes(oskel::ArrayRef<Type>(resultTypes));
    // The operation is neither verified nor put into a block. Ill-typed combinations get through
    // to the hook, and `ops` is what keeps track of the operation for the destructor.
    Operation *op = Operation::create(state);
    ops.push_back(op);
    return op;
  }

  // The fold hook's answer for one result: the attribute, or null when it declined.
  Attribute fold1(oskel::StringRef name, std::vector<Attribute> constants, Type resultType = {}) {
    std::vector<Type> types;
    // An operand takes its constant's type. A null entry, or a constant without a type such as a
    // string, gets f32 as a placeholder.
    for (Attribute c : constants) {
      auto typed = c ? oskel::dyn_cast<TypedAttr>(c) : TypedAttr();
      types.push_back(typed && typed.getType() ? typed.getType() : f32());
    }
    // Defaults to the first operand's type. Tests of integer operations with untyped constants,
    // and of classifications, pass the result type themselves.
    if (!resultType)
      resultType = types.empty() ? f32() : types.front();
    Operation *op = makeOp(name, types, {resultType});
    oskel::SmallVector<OpFoldResult> results;
    // A hook that declines must also leave the result list untouched, so a decline with leftovers
    // counts as a failure.
    if (oskel::failed(op->fold(constants, results))) {
      EXPECT_TRUE(results.empty());
      return {};
    }
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? Attribute() : results.front().getAttribute();
  }

  Type f16() { return builder.getF16Type(); }
  Type f32() { return builder.getF32Type(); }
  Type f64() { return builder.getF64Type(); }
  Type i(unsigned w) { return builder.getIntegerType(w); }
  ShapedType tensor(std::vector<int64_t> shape, Type element) {
    return RankedTensorType::get(shape, element);
  }
  ShapedType vector(std::vector<int64_t> shape, Type element) {
    return VectorType::get(shape, element);
  }
  // The literal's type picks the overload: scalar(1.0f) is an f32 constant and scalar(1.0) an f64
  // one. Tests of mismatched types depend on that suffix.
  Attribute scalar(float v) { return FloatAttr::get(f32(), APFloat(v)); }
  Attribute scalar(double v) { return FloatAttr::get(f64(), APFloat(v)); }
  Attribute integer(unsigned w, int64_t v) {
    // The last argument marks the value as signed, so a negative number is taken at width w: -1 at
    // width 8 becomes 0xFF.
    return IntegerAttr::get(i(w), APInt(w, uint64_t(v), true));
  }
  // One value for a type of several elements makes a splat, as in a tensor of 1000 elements given
  // only 2.0.
  Attribute dense(ShapedType type, std::vector<APFloat> values) {
    return DenseElementsAttr::get(type, values);
  }
  Attribute denseInt(ShapedType type, std::vector<int64_t> values) {
    std::vector<APInt> ints;
    // The width comes from the element type, so the same list of numbers serves i8, i16 and i32
    // constants.
    unsigned w = type.getElementType().getIntOrFloatBitWidth();
    for (int64_t v : values)
      ints.push_back(APInt(w, uint64_t(v), true));
    return DenseElementsAttr::get(type, ints);
  }
  Attribute poison() { return ub::PoisonAttr::get(&ctx); }

  static std::vector<APFloat> floats(std::vector<float> vs) {
    std::vector<APFloat> r;
    for (float v : vs)
      r.push_back(APFloat(v));
    return r;
  }
  // Works for f32 constants only, since it goes through convertToFloat. A splat is expanded to one
  // entry per element.
  static std::vector<uint32_t> bitsOf(Attribute a) {
    std::vector<uint32_t> r;
    for (const APFloat &v : oskel::cast<DenseElementsAttr>(a).getValues<APFloat>())
      r.push_back(std::bit_cast<uint32_t>(v.convertToFloat()));
    return r;
  }

  // Declaration order matters: ctx is built first and destroyed last, because the builder, the
  // block's arguments and the operations all refer to it.
  VORNContext ctx;
  Builder builder;
  Block block;
  std::vector<Operation *> ops;
};

TEST_F(FoldTest, UnaryDeclinesWithoutAConstantAndPassesPoison) {
  EXPECT_FALSE(fold1("math.sin", {Attribute()}));
  Attribute p = poison();
  EXPECT_EQ(fold1("math.sin", {p}), p);
  EXPECT_EQ(fold1("math.absi", {p}, i(32)), p);
}

TEST_F(FoldTest, TwoOperandPoisonRules) {
  // Poison on either side decides the answer even when the other operand is not a constant or, as
  // with the string below, is a constant of an unusable kind. It must therefore be looked for
  // before the other operand is judged.
  Attribute p = poison(), q = poison();
  EXPECT_EQ(fold1("math.powf", {p, Attribute()}), p) << "poison first, non-constant second";
  EXPECT_EQ(fold1("math.powf", {Attribute(), p}), p) << "non-constant first, poison second";
  EXPECT_EQ(fold1("math.atan2", {p, q}), p);
  EXPECT_EQ(fold1("math.fpowi", {scalar(2.0f), p}), p);
  EXPECT_EQ(fold1("math.ipowi", {integer(8, 2), p}, i(8)), p);
  EXPECT_EQ(fold1("math.copysign", {p, builder.getStringAttr("x")}), p);
}

TEST_F(FoldTest, ConstantsOfOtherKindsDecline) {
  // None of these holds a number. The result types are given explicitly because fold1 would
  // otherwise assume f32 for the integer and classification operations too.
  Attribute others[] = {builder.getStringAttr("x"), UnitAttr::get(&ctx),
                        ArrayAttr::get(&ctx, {scalar(1.0f)})};
  for (Attribute a : others) {
    EXPECT_FALSE(fold1("math.sqrt", {a}, f32()));
    EXPECT_FALSE(fold1("math.ctpop", {a}, i(32)));
    EXPECT_FALSE(fold1("math.atan2", {a, a}, f32()));
    EXPECT_FALSE(fold1("math.isnan", {a}, i(1)));
  }
}

TEST_F(FoldTest, TheResultTypeIsTheOperandConstantsType) {
  // 0xC100 is -2.5 in half precision; clearing the sign bit gives the 0x4100 expected below. The
  // operation is declared with an f32 result, yet the answer keeps the constant's f16.
  APFloat minus25(APFloatBase::IEEEhalf(), APInt(16, 0xC100));
  Attribute r = fold1("math.absf", {FloatAttr::get(f16(), minus25)}, f32());
  ASSERT_TRUE(r);
  auto fr = oskel::cast<FloatAttr>(r);
  EXPECT_EQ(fr.getType(), f16());
  EXPECT_EQ(fr.getValue().bitcastToAPInt().getZExtValue(), 0x4100u);
}

TEST_F(FoldTest, EmptyTensorFoldsWithoutCallingTheRule) {
  ShapedType t = tensor({0}, f32());
  Attribute r = fold1("math.sin", {dense(t, {})});
  ASSERT_TRUE(r);
  EXPECT_EQ(oskel::cast<DenseElementsAttr>(r).getType(), t);
  EXPECT_EQ(oskel::cast<DenseElementsAttr>(r).getNumElements(), 0);
  // Two empty operands fold as well; having no elements is not a reason to decline.
  EXPECT_TRUE(fold1("math.powf", {dense(t, {}), dense(t, {})}));
}

TEST_F(FoldTest, SplatStaysASplatAndCallsTheRuleOnce) {
  // A single stored value stands for all 1000 elements, and the answer must keep both the splat
  // form and the full type.
  ShapedType t = tensor({1000}, f32());
  Attribute r = fold1("math.sqrt", {dense(t, floats({2.0f}))});
  ASSERT_TRUE(r);
  auto d = oskel::cast<DenseElementsAttr>(r);
  EXPECT_TRUE(d.isSplat());
  EXPECT_EQ(d.getType(), t);
  EXPECT_EQ(d.getSplatValue<APFloat>().convertToFloat(), std::sqrt(2.0f));

  unsigned calls = 0;
  // Calling the procedure directly lets the test pass its own rule. With 1 << 20 elements behind
  // one splat, a count of 1 shows that the work does not grow with the element count.
  auto counting = [&](const APFloat &x) -> std::optional<APFloat> {
    ++calls;
    return x;
  };
  OpFoldResult again = constFoldUnaryOp<FloatAttr, APFloat, ub::PoisonAttr, FloatAttr, APFloat>(
      {dense(tensor({1 << 20}, f32()), floats({3.0f}))}, counting);
  EXPECT_TRUE(again);
  EXPECT_EQ(calls, 1u);
}

TEST_F(FoldTest, DenseAnswersAreTheUniquedConstantsOfTheirValues) {
  // Equal results make the same splat that the values would make; unequal ones the same dense.
  ShapedType t = tensor({2}, f32());
  // {1, -1} becomes {1, 1}, which is the same object as the splat of 1.
  EXPECT_EQ(fold1("math.absf", {dense(t, floats({1.0f, -1.0f}))}), dense(t, floats({1.0f})));
  // The ceiling of -0.5 is -0.0, so the expected constant has to spell out that sign.
  EXPECT_EQ(fold1("math.ceil", {dense(t, floats({0.5f, -0.5f}))}), dense(t, floats({1.0f, -0.0f})));
  ShapedType d = tensor({3}, f64());
  std::vector<APFloat> in = {APFloat(4.0), APFloat(0.25), APFloat(4.0)};
  std::vector<APFloat> out = {APFloat(2.0), APFloat(0.5), APFloat(2.0)};
  EXPECT_EQ(fold1("math.sqrt", {DenseElementsAttr::get(d, in)}), DenseElementsAttr::get(d, out));
}

TEST_F(FoldTest, TheRuleRunsInIndexOrderAndStopsAtTheFirstDecline) {
  std::vector<float> seen;
  // Records each value before judging it. The third element, -3, is declined, so 4 must never show
  // up in `seen`.
  auto rule = [&](const APFloat &x) -> std::optional<APFloat> {
    seen.push_back(x.convertToFloat());
    if (x.isNegative())
      return std::nullopt;
    return x;
  };
  OpFoldResult r = constFoldUnaryOp<FloatAttr, APFloat, ub::PoisonAttr, FloatAttr, APFloat>(
      {dense(tensor({4}, f32()), floats({1.0f, 2.0f, -3.0f, 4.0f}))}, rule);
  EXPECT_FALSE(r);
  EXPECT_EQ(seen, (std::vector<float>{1.0f, 2.0f, -3.0f}));
  // Cleared so that the check at the end proves the rule was not called for the null constant.
  seen.clear();
  EXPECT_FALSE((constFoldUnaryOp<FloatAttr, APFloat, ub::PoisonAttr, FloatAttr, APFloat>(
      {Attribute()}, rule)));
  // The logarithm of 1 alone would be fine, but the declined -1 discards the whole constant; there
  // is no partly folded answer.
  EXPECT_EQ(fold1("math.log", {dense(tensor({2}, f32()), floats({1.0f, -1.0f}))}), Attribute());
  EXPECT_TRUE(seen.empty());
}

TEST_F(FoldTest, TwoOperandTypesMustMatch) {
  // f32 against f64: the values are equal, but the types differ, and that alone makes the fold
  // decline.
  EXPECT_FALSE(fold1("math.atan2", {scalar(1.0f), scalar(1.0)}));
  EXPECT_FALSE(fold1("math.copysign", {scalar(1.0f), scalar(-1.0)}));
  EXPECT_FALSE(fold1("math.atan2", {dense(tensor({2}, f32()), floats({1, 2})),
                                    dense(tensor({3}, f32()), floats({1, 2, 3}))}));
  EXPECT_FALSE(fold1("math.ipowi", {integer(32, 2), integer(64, 2)}, i(32)));
  // The base-and-exponent fold compares no types.
  Attribute r = fold1("math.fpowi", {scalar(2.0f), integer(64, 3)});
  ASSERT_TRUE(r);
  EXPECT_EQ(oskel::cast<FloatAttr>(r).getValue().convertToFloat(), 8.0f);
}

TEST_F(FoldTest, SplatPairsWithEveryElementOfADenseOperand) {
  ShapedType t = tensor({3}, f32());
  // The splat base 2 is paired with exponents 0, 1 and 3, giving 1, 2 and 8. The expected bits
  // come from the host's powf.
  Attribute r =
      fold1("math.powf", {dense(t, floats({2.0f})), dense(t, floats({0.0f, 1.0f, 3.0f}))});
  ASSERT_TRUE(r);
  EXPECT_EQ(bitsOf(r), (std::vector<uint32_t>{std::bit_cast<uint32_t>(::powf(2, 0)),
                                              std::bit_cast<uint32_t>(::powf(2, 1)),
                                              std::bit_cast<uint32_t>(::powf(2, 3))}));
}

TEST_F(FoldTest, ScalarBaseWithSplatExponentDeclines) {
  // Both operands hold just one value, yet a scalar and a splat are different forms and are not
  // paired.
  EXPECT_FALSE(fold1("math.fpowi", {scalar(2.0f), denseInt(tensor({2}, i(32)), {2})}));
}

TEST_F(FoldTest, IntegerDenseFoldsElementwiseAndFloatDenseDoesNot) {
  ShapedType t = tensor({4}, i(16));
  // At 16 bits -1 is all ones and counts 16, while 255 has its low eight bits set and counts 8.
  Attribute r = fold1("math.ctpop", {denseInt(t, {0, 1, -1, 255})});
  ASSERT_TRUE(r);
  auto d = oskel::cast<DenseElementsAttr>(r);
  EXPECT_EQ(d.getType(), t);
  std::vector<uint64_t> counts;
  for (const APInt &v : d.getValues<APInt>())
    counts.push_back(v.getZExtValue());
  EXPECT_EQ(counts, (std::vector<uint64_t>{0, 1, 16, 8}));
  // A float constant offers no integer values.
  EXPECT_FALSE(fold1("math.ctpop", {dense(tensor({2}, f32()), floats({1, 2}))}, i(32)));
}

// Unverified IR: an index past the hook's array, a splat of the other element kind, element
// counts that differ, a classification result that is not of the operand's shape.
TEST_F(FoldTest, MissingOperandEntriesReadAsNonConstants) {
  Operation *op = makeOp("math.powf", {f32(), f32()}, {f32()});
  oskel::SmallVector<OpFoldResult> results;
  // The operation has two operands but the hook receives one entry. The absent one must be treated
  // like a null constant, not read from beyond the array.
  std::vector<Attribute> one = {scalar(1.0f)};
  EXPECT_TRUE(oskel::failed(op->fold(one, results)));
  std::vector<Attribute> none;
  EXPECT_TRUE(oskel::failed(op->fold(none, results)));
  Operation *sin = makeOp("math.sin", {f32()}, {f32()});
  EXPECT_TRUE(oskel::failed(sin->fold(none, results)));
  Operation *nan = makeOp("math.isnan", {f32()}, {i(1)});
  EXPECT_TRUE(oskel::failed(nan->fold(none, results)));
  // The list is shared by all the calls above, so this shows that none of them appended anything.
  EXPECT_TRUE(results.empty());
}

TEST_F(FoldTest, ProceduresReadNothingPastTheEndOfTheirOperands) {
  // Despite its name, the lambda applies the CopySign rule. The choice of rule has no effect here,
  // because no call supplies two usable constants.
  auto powf = [](oskel::ArrayRef<Attribute> operands) {
    return constFoldBinaryOp<FloatAttr, FloatAttr, APFloat, APFloat, ub::PoisonAttr, FloatAttr,
                             APFloat, true>(operands, vorn::math::rules::CopySign());
  };
  std::vector<Attribute> one = {scalar(1.0f)};
  EXPECT_FALSE(powf(one));
  EXPECT_FALSE(powf({}));
  // Poison in the first entry settles the answer although there is no second entry to look at.
  std::vector<Attribute> poisonOnly = {poison()};
  EXPECT_EQ(powf(poisonOnly).getAttribute(), poisonOnly[0]);
  EXPECT_FALSE((constFoldUnaryOp<FloatAttr, APFloat, ub::PoisonAttr, FloatAttr, APFloat>(
      {}, vorn::math::rules::AbsF())));
  EXPECT_FALSE(constFoldClassification<vorn::math::rules::IsNaN>({}, i(1)));
}

TEST_F(FoldTest, SplatOfTheOtherElementKindDeclines) {
  // A splat of integers has a value to offer, but not one a float rule can take. The element kind
  // has to be checked before the splat value is read.
  EXPECT_FALSE(fold1("math.sin", {denseInt(tensor({4}, i(32)), {1})}));
  EXPECT_FALSE(fold1("math.absf", {denseInt(vector({2}, i(8)), {-1})}));
  EXPECT_FALSE(fold1("math.ctlz", {dense(tensor({4}, f32()), floats({1.0f}))}));
  EXPECT_FALSE(fold1("math.copysign",
                     {denseInt(tensor({2}, i(32)), {1}), denseInt(tensor({2}, i(32)), {1})}));
  EXPECT_FALSE(fold1("math.isnan", {denseInt(tensor({4}, i(32)), {1})}, tensor({4}, i(1))));
}

TEST_F(FoldTest, BaseAndExponentOfDifferentElementCountsDecline) {
  Attribute base = dense(tensor({3}, f32()), floats({1, 2, 4}));
  EXPECT_FALSE(fold1("math.fpowi", {base, denseInt(tensor({2}, i(32)), {1, 2})}));
  // A splat exponent could be paired with any base value, but its type has two elements against
  // the base's three, so it declines too.
  EXPECT_FALSE(fold1("math.fpowi", {base, denseInt(tensor({2}, i(32)), {2})}));
  // Only the element counts need to agree: an i8 exponent goes with an f32 base. The results are
  // 1, 1 and 16.
  Attribute r = fold1("math.fpowi", {base, denseInt(tensor({3}, i(8)), {-1, 0, 2})});
  ASSERT_TRUE(r);
  EXPECT_EQ(bitsOf(r), (std::vector<uint32_t>{std::bit_cast<uint32_t>(::powf(1, -1)),
                                              std::bit_cast<uint32_t>(::powf(2, 0)),
                                              std::bit_cast<uint32_t>(::powf(4, 2))}));
}

TEST_F(FoldTest, ClassificationSplatNeedsAResultOfTheOperandsShape) {
  Attribute nanSplat = dense(tensor({4}, f32()), {APFloat::getQNaN(APFloatBase::IEEEsingle())});
  // The answer is a constant of the operation's result type, not of the operand's, so its shape
  // and element type must fit. The calls further down break one of these at a time.
  Attribute r = fold1("math.isnan", {nanSplat}, tensor({4}, i(1)));
  ASSERT_TRUE(r);
  auto d = oskel::cast<DenseElementsAttr>(r);
  EXPECT_EQ(d.getType(), tensor({4}, i(1)));
  EXPECT_TRUE(d.isSplat());
  EXPECT_TRUE(d.getSplatValue<APInt>().isOne());
  EXPECT_FALSE(fold1("math.isnan", {nanSplat}, i(1))) << "result not shaped";
  EXPECT_FALSE(fold1("math.isnan", {nanSplat}, tensor({3}, i(1)))) << "another element count";
  // An unranked type gives no element count to compare with the operand's four.
  EXPECT_FALSE(fold1("math.isnan", {nanSplat}, UnrankedTensorType::get(i(1))));
  EXPECT_FALSE(fold1("math.isnan", {nanSplat}, tensor({4}, f32()))) << "not booleans";
}

TEST_F(FoldTest, ClassificationWithoutAResultDeclinesASplat) {
  Attribute nanSplat = dense(tensor({4}, f32()), {APFloat::getQNaN(APFloatBase::IEEEsingle())});
  // Without a result there is no type to build the boolean splat from, so the hook has to decline
  // instead of asking for the first result.
  Operation *op = makeOp("math.isnan", {tensor({4}, f32())}, {});
  oskel::SmallVector<OpFoldResult> results;
  Attribute constants[] = {nanSplat};
  EXPECT_TRUE(oskel::failed(op->fold(constants, results)));
  EXPECT_TRUE(results.empty());
}

TEST_F(FoldTest, ClassificationScalarsAndWhatDeclines) {
  // A declined fold is reported by the expectation and then read as false, so a missing answer
  // cannot pass unnoticed in the EXPECT_FALSE cases.
  auto truth = [&](const char *op, Attribute c) {
    Attribute r = fold1(op, {c}, i(1));
    EXPECT_TRUE(r) << op;
    return r && oskel::cast<IntegerAttr>(r).getValue().isOne();
  };
  EXPECT_TRUE(
      truth("math.isnan", FloatAttr::get(f32(), APFloat::getQNaN(APFloatBase::IEEEsingle()))));
  EXPECT_FALSE(
      truth("math.isnan", FloatAttr::get(f16(), APFloat::getOne(APFloatBase::IEEEhalf()))));
  EXPECT_TRUE(truth("math.isinf", scalar(-INFINITY)));
  EXPECT_FALSE(truth("math.isinf", scalar(std::numeric_limits<float>::max())));
  EXPECT_TRUE(truth("math.isfinite", scalar(-0.0f)));
  // 1e-40 lies below the smallest normal single, about 1.18e-38, so it is subnormal: finite here,
  // but not normal two lines below. Zero is likewise finite and not normal.
  EXPECT_TRUE(truth("math.isfinite", scalar(1e-40f)));
  EXPECT_FALSE(truth("math.isfinite", scalar(NAN)));
  EXPECT_FALSE(truth("math.isnormal", scalar(1e-40f)));
  EXPECT_FALSE(truth("math.isnormal", scalar(0.0f)));
  EXPECT_TRUE(truth("math.isnormal", scalar(1.0f)));
  EXPECT_FALSE(truth("math.isnormal", scalar(INFINITY)));
  Attribute r = fold1("math.isinf", {scalar(INFINITY)}, i(1));
  EXPECT_EQ(r, BoolAttr::get(&ctx, true));
  EXPECT_FALSE(fold1("math.isnan", {poison()}, i(1))) << "poison does not pass";
  // Scalars and splats are classified, but a dense constant with differing elements declines.
  EXPECT_FALSE(fold1("math.isinf", {dense(vector({2}, f32()), floats({1.0f, INFINITY}))},
                     vector({2}, i(1))));
}

TEST_F(FoldTest, SincosAppendsBothResultsOrNone) {
  Operation *op = makeOp("math.sincos", {f32()}, {f32(), f32()});
  oskel::SmallVector<OpFoldResult> results;
  // An entry already in the list must survive: the fold appends behind it, so the sine lands at
  // index 1 and the cosine at index 2.
  results.push_back(OpFoldResult(scalar(7.0f)));
  std::vector<Attribute> zero = {scalar(0.0f)};
  ASSERT_TRUE(oskel::succeeded(op->fold(zero, results)));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1].getAttribute(), scalar(0.0f));
  EXPECT_EQ(results[2].getAttribute(), scalar(1.0f));

  // Half precision declines, and it must do so before either result is appended.
  Operation *half = makeOp("math.sincos", {f16()}, {f16(), f16()});
  std::vector<Attribute> h = {FloatAttr::get(f16(), APFloat::getZero(APFloatBase::IEEEhalf()))};
  results.clear();
  EXPECT_TRUE(oskel::failed(half->fold(h, results)));
  EXPECT_TRUE(results.empty());

  // One poison operand makes both results poison. The list was cleared above, so they sit at
  // indices 0 and 1.
  std::vector<Attribute> p = {poison()};
  ASSERT_TRUE(oskel::succeeded(op->fold(p, results)));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].getAttribute(), p[0]);
  EXPECT_EQ(results[1].getAttribute(), p[0]);
  std::vector<Attribute> none = {Attribute()};
  results.clear();
  EXPECT_TRUE(oskel::failed(op->fold(none, results)));
  EXPECT_TRUE(results.empty());
}

TEST_F(FoldTest, OperationsWithoutARuleNeverFold) {
  // All three operands are usable constants, so the decline can't be blamed on the input.
  for (const char *name : {"math.clampf", "math.fma"}) {
    Operation *op = makeOp(name, {f32(), f32(), f32()}, {f32()});
    oskel::SmallVector<OpFoldResult> results;
    std::vector<Attribute> c = {scalar(1.0f), scalar(0.0f), scalar(2.0f)};
    EXPECT_TRUE(oskel::failed(op->fold(c, results))) << name;
    EXPECT_TRUE(results.empty());
  }
}

// Dense constants of host formats are folded block by block: counts on both sides of a block and
// of several blocks give the uniqued constant of the expected values, and a value declined in any
// block, the last partial one included, declines the whole fold.
class DenseBlocks : public FoldTest {
protected:
  // Runs all the element counts for one host type; `element` must be the IR type that matches T.
  template <typename T> void check(Type element);
};

template <typename T> void DenseBlocks::check(Type element) {
  // The number of elements in one block depends on the type: a block holds twice as many floats as
  // doubles.
  const size_t block = fold_detail::kFoldBlockBytes / sizeof(T);
  // One element, one short of a block, exactly one, one over, exactly two, and three blocks
  // followed by a partial one of five elements.
  for (size_t n : {size_t(1), block - 1, block, block + 1, 2 * block, 3 * block + 5}) {
    ShapedType type = tensor({int64_t(n)}, element);
    std::vector<APFloat> in, roots, magnitudes;
    for (size_t k = 0; k < n; ++k) {
      // Runs from 0.5 to 999.5 and then repeats, so it is never zero and every square root is
      // defined.
      T x = T(k % 1000) + T(0.5);
      // Every third element, starting with the first, is negative. With n = 1 the input is just
      // -0.5 and the expected magnitude 0.5.
      in.push_back(APFloat(k % 3 ? x : -x));
      roots.push_back(APFloat(std::sqrt(x)));
      magnitudes.push_back(APFloat(x));
    }
    EXPECT_EQ(fold1("math.absf", {dense(type, in)}), dense(type, magnitudes)) << n;
    std::vector<APFloat> positive = magnitudes;
    EXPECT_EQ(fold1("math.sqrt", {dense(type, positive)}), dense(type, roots)) << n;
    // The negative value is put first, at the end of the first block, at the start of the second,
    // inside the third and in the last place. Positions beyond n are skipped, so small counts try
    // fewer of them.
    for (size_t k : {size_t(0), block - 1, block, 2 * block + 1, n - 1}) {
      if (k >= n)
        continue;
      std::vector<APFloat> one = positive;
      // A single -1 among positive values must cancel the fold, including the blocks already
      // finished before it.
      one[k] = APFloat(T(-1));
      EXPECT_EQ(fold1("math.sqrt", {dense(type, one)}), Attribute())
          << n << " values, negative at " << k;
    }
  }
}

TEST_F(DenseBlocks, SingleAndDoubleValues) {
  check<float>(f32());
  check<double>(f64());
}

// Dense constants of a million seeded values, folded in one call, against the host function
// called here on each value.
struct DenseCase {
  const char *op;
  float (*single)(float);
  double (*dbl)(double);
};

// Clears the sign bit and leaves the rest alone, so a NaN keeps its payload and the comparison of
// bits is exact.
float hostAbs(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu); }
double hostAbs(double x) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFull);
}
float hostCeil(float x) {
  // Sets the top mantissa bit of a NaN, which makes it quiet and keeps the payload: 0x7F800001
  // becomes 0x7FC00001. The random inputs can contain signalling NaNs, so the expected bits are
  // fixed here and not left to the host's ceil.
  return std::isnan(x) ? std::bit_cast<float>(std::bit_cast<uint32_t>(x) | 0x00400000u)
                       : std::ceil(x);
}
double hostCeil(double x) {
  return std::isnan(x) ? std::bit_cast<double>(std::bit_cast<uint64_t>(x) | 0x0008000000000000ull)
                       : std::ceil(x);
}

const DenseCase kDense[] = {
    {"math.sin", ::sinf, ::sin},       {"math.exp", ::expf, ::exp},
    {"math.cbrt", ::cbrtf, ::cbrt},    {"math.absf", hostAbs, hostAbs},
    {"math.ceil", hostCeil, hostCeil},
};

// Runs both tests below for every row of kDense, on top of the helpers of FoldTest.
class DenseFold : public FoldTest, public ::testing::WithParamInterface<DenseCase> {};

template <typename T> std::vector<T> seeded(uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::vector<T> v;
  std::uniform_real_distribution<T> d(T(-20), T(20));
  for (int k = 0; k < 1'000'000; ++k) {
    using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    // Odd positions hold ordinary numbers between -20 and 20. Even ones reinterpret random bits,
    // which brings in NaNs, infinities, subnormals and huge values; for float only the low 32 bits
    // of the generator's output are used.
    v.push_back(k % 2 ? d(gen) : std::bit_cast<T>(U(gen())));
  }
  return v;
}

TEST_P(DenseFold, MillionSingleValues) {
  std::vector<float> in = seeded<float>(0x5eed0901);
  std::vector<APFloat> values;
  for (float x : in)
    values.push_back(APFloat(x));
  ShapedType t = tensor({int64_t(in.size())}, f32());
  Attribute r = fold1(GetParam().op, {dense(t, values)});
  ASSERT_TRUE(r);
  std::vector<uint32_t> got = bitsOf(r);
  ASSERT_EQ(got.size(), in.size());
  // Asserts instead of expecting, so the first difference ends the test and does not produce up to
  // a million messages. Bits are compared because a NaN is not equal to itself.
  for (size_t k = 0; k < in.size(); ++k)
    ASSERT_EQ(got[k], std::bit_cast<uint32_t>(GetParam().single(in[k])))
        << GetParam().op << " element " << k << " of value " << in[k];
}

TEST_P(DenseFold, MillionDoubleValues) {
  std::vector<double> in = seeded<double>(0x5eed0902);
  std::vector<APFloat> values;
  for (double x : in)
    values.push_back(APFloat(x));
  ShapedType t = tensor({int64_t(in.size())}, f64());
  Attribute r = fold1(GetParam().op, {dense(t, values)});
  ASSERT_TRUE(r);
  // bitsOf narrows to float, so the double test reads the values itself and compares 64-bit
  // patterns.
  std::vector<APFloat> got = oskel::cast<DenseElementsAttr>(r).getValues<APFloat>();
  ASSERT_EQ(got.size(), in.size());
  for (size_t k = 0; k < in.size(); ++k)
    ASSERT_EQ(std::bit_cast<uint64_t>(got[k].convertToDouble()),
              std::bit_cast<uint64_t>(GetParam().dbl(in[k])))
        << GetParam().op << " element " << k;
}

// Test names may hold only letters, digits and underscores, so the five characters of "math." are
// cut off: "math.sin" becomes "sin".
INSTANTIATE_TEST_SUITE_P(Ops, DenseFold, ::testing::ValuesIn(kDense),
                         [](const auto &info) { return std::string(info.param.op).substr(5); });

} // namespace
