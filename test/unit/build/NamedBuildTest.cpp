// Builds with named operands: operands one by one, the record fields that non-null attributes
// and raw flags leave, given result types appended whole, and result types inferred from the
// state's first operand.
#include "BuildTestSupport.h"

namespace vorn::math::testing {
namespace {

using arith::FastMathFlags;
using NamedBuildTest = BuildFixture;

TEST_F(NamedBuildTest, FastMathArgumentsOnAFreshState) {
  Value x = arg(f32());
  arith::FastMathFlagsAttr nnan = flags(FastMathFlags::nnan);
  struct Row {
    const char *label;
    void (*build)(OpBuilder &, OperationState &, Value, Type, arith::FastMathFlagsAttr);
    arith::FastMathFlagsAttr attr;
    bool recordExpected;
  };
  auto withType = [](OpBuilder &b, OperationState &s, Value v, Type t, arith::FastMathFlagsAttr a) {
    AbsFOp::build(b, s, t, v, a);
  };
  auto withRange = [](OpBuilder &b, OperationState &s, Value v, Type t,
                      arith::FastMathFlagsAttr a) { AbsFOp::build(b, s, TypeRange(t), v, a); };
  auto inferred = [](OpBuilder &b, OperationState &s, Value v, Type, arith::FastMathFlagsAttr a) {
    AbsFOp::build(b, s, v, a);
  };
  const Row rows[] = {
      {"type, null attribute", withType, {}, false},
      {"type, attribute", withType, nnan, true},
      {"range, null attribute", withRange, {}, false},
      {"range, attribute", withRange, nnan, true},
      {"inferred, null attribute", inferred, {}, false},
      {"inferred, attribute", inferred, nnan, true},
  };
  for (const Row &row : rows) {
    OperationState state = fresh("math.absf");
    row.build(Builder, state, x, f32(), row.attr);
    EXPECT_EQ(operandsOf(state), std::vector<Value>{x}) << row.label;
    EXPECT_EQ(typesOf(state), std::vector<Type>{f32()}) << row.label;
    auto *record = recordOf<AbsFOp>(state);
    ASSERT_EQ(record != nullptr, row.recordExpected) << row.label;
    if (record) {
      EXPECT_EQ(record->fastmath, row.attr) << row.label;
    }
  }
}

TEST_F(NamedBuildTest, RawFlagsAlwaysLeaveANonNullAttribute) {
  Value x = arg(f64());
  for (FastMathFlags value : {FastMathFlags::none, FastMathFlags::afn | FastMathFlags::nsz}) {
    OperationState byType = fresh("math.sqrt");
    SqrtOp::build(Builder, byType, f64(), x, value);
    OperationState byRange = fresh("math.sqrt");
    SqrtOp::build(Builder, byRange, TypeRange(f64()), x, value);
    OperationState inferred = fresh("math.sqrt");
    SqrtOp::build(Builder, inferred, x, value);
    for (OperationState *state : {&byType, &byRange, &inferred}) {
      auto *record = recordOf<SqrtOp>(*state);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->fastmath, flags(value)) << "the empty set is an attribute too";
      EXPECT_EQ(typesOf(*state), std::vector<Type>{f64()});
    }
  }
}

TEST_F(NamedBuildTest, PreFilledRecordKeepsFastmathOnlyForANullAttribute) {
  Value x = arg(f32());
  arith::FastMathFlagsAttr before = flags(FastMathFlags::reassoc);
  auto prefilled = [&] {
    auto state = std::make_unique<OperationState>(loc(), "math.exp");
    state->getOrAddProperties<ExpOp::Properties>().fastmath = before;
    return state;
  };
  auto kept = prefilled();
  ExpOp::build(Builder, *kept, f32(), x, arith::FastMathFlagsAttr());
  EXPECT_EQ(recordOf<ExpOp>(*kept)->fastmath, before);

  auto replaced = prefilled();
  ExpOp::build(Builder, *replaced, f32(), x, flags(FastMathFlags::arcp));
  EXPECT_EQ(recordOf<ExpOp>(*replaced)->fastmath, flags(FastMathFlags::arcp));

  auto byFlags = prefilled();
  ExpOp::build(Builder, *byFlags, x, FastMathFlags::none);
  EXPECT_EQ(recordOf<ExpOp>(*byFlags)->fastmath, flags(FastMathFlags::none));
}

TEST_F(NamedBuildTest, BuildsAppendAfterWhatTheStateHolds) {
  Value earlier = arg(f16());
  Value a = arg(f32());
  Value b = arg(f32());
  OperationState state = fresh("math.atan2");
  state.addOperands(earlier);
  state.addTypes(i1());
  Atan2Op::build(Builder, state, f32(), a, b, arith::FastMathFlagsAttr());
  EXPECT_EQ(operandsOf(state), (std::vector<Value>{earlier, a, b}));
  EXPECT_EQ(typesOf(state), (std::vector<Type>{i1(), f32()}));

  // The inference reads the state's first operand, which the caller added.
  OperationState unary = fresh("math.cos");
  unary.addOperands(earlier);
  unary.addTypes(i32());
  CosOp::build(Builder, unary, a, arith::FastMathFlagsAttr());
  EXPECT_EQ(operandsOf(unary), (std::vector<Value>{earlier, a}));
  EXPECT_EQ(typesOf(unary), (std::vector<Type>{i32(), f16()}));
}

TEST_F(NamedBuildTest, TypeRangesGoInWholeWhateverTheirLength) {
  Value x = arg(f32());
  std::vector<Type> three{f32(), f64(), i1()};
  for (std::size_t count : {std::size_t(0), std::size_t(3)}) {
    OperationState state = fresh("math.log");
    LogOp::build(Builder, state, TypeRange(oskel::ArrayRef<Type>(three.data(), count)), x,
                 FastMathFlags::none);
    EXPECT_EQ(typesOf(state), std::vector<Type>(three.begin(), three.begin() + count));
  }
  OperationState integer = fresh("math.ctpop");
  CtPopOp::build(Builder, integer, TypeRange(oskel::ArrayRef<Type>(three)), arg(i32()));
  EXPECT_EQ(typesOf(integer), three);
  EXPECT_FALSE(integer.hasProperties());
}

TEST_F(NamedBuildTest, SincosTakesTheSineTypeFirst) {
  Value x = arg(f32());
  OperationState two = fresh("math.sincos");
  SincosOp::build(Builder, two, f32(), f64(), x, arith::FastMathFlagsAttr());
  EXPECT_EQ(typesOf(two), (std::vector<Type>{f32(), f64()}));
  EXPECT_FALSE(two.hasProperties());

  Type pair[] = {f32(), f64()};
  OperationState range = fresh("math.sincos");
  SincosOp::build(Builder, range, TypeRange(oskel::ArrayRef<Type>(pair)), x, FastMathFlags::afn);
  EXPECT_EQ(typesOf(range), (std::vector<Type>{f32(), f64()}));
  EXPECT_EQ(recordOf<SincosOp>(range)->fastmath, flags(FastMathFlags::afn));

  OperationState twoFlags = fresh("math.sincos");
  SincosOp::build(Builder, twoFlags, f64(), f32(), x, FastMathFlags::none);
  EXPECT_EQ(typesOf(twoFlags), (std::vector<Type>{f64(), f32()}));

  OperationState inferred = fresh("math.sincos");
  SincosOp::build(Builder, inferred, arg(vec({4}, f16())), FastMathFlags::none);
  EXPECT_EQ(typesOf(inferred), (std::vector<Type>{vec({4}, f16()), vec({4}, f16())}));
}

// Every overload of the fused multiply-add: which fields the record holds after it.
TEST_F(NamedBuildTest, FusedMultiplyAddOverloads) {
  Value a = arg(f32()), b = arg(f32()), c = arg(f32());
  arith::FastMathFlagsAttr fast = flags(FastMathFlags::contract);
  arith::RoundingModeAttr up = mode(arith::RoundingMode::upward);
  using Build = void (*)(OpBuilder &, OperationState &, Value, Value, Value,
                         arith::FastMathFlagsAttr, arith::RoundingModeAttr, FastMathFlags, Type);
  struct Row {
    const char *label;
    Build build;
    arith::FastMathFlagsAttr attr;
    arith::RoundingModeAttr rounding;
    bool hasRecord;
    arith::FastMathFlagsAttr expectFastmath;
    arith::RoundingModeAttr expectRounding;
  };
  Build typeAttr = [](OpBuilder &bl, OperationState &s, Value x, Value y, Value z,
                      arith::FastMathFlagsAttr f, arith::RoundingModeAttr r, FastMathFlags,
                      Type t) { FmaOp::build(bl, s, t, x, y, z, f, r); };
  Build rangeAttr = [](OpBuilder &bl, OperationState &s, Value x, Value y, Value z,
                       arith::FastMathFlagsAttr f, arith::RoundingModeAttr r, FastMathFlags,
                       Type t) { FmaOp::build(bl, s, TypeRange(t), x, y, z, f, r); };
  Build typeFlags = [](OpBuilder &bl, OperationState &s, Value x, Value y, Value z,
                       arith::FastMathFlagsAttr, arith::RoundingModeAttr r, FastMathFlags g,
                       Type t) { FmaOp::build(bl, s, t, x, y, z, g, r); };
  Build rangeFlags = [](OpBuilder &bl, OperationState &s, Value x, Value y, Value z,
                        arith::FastMathFlagsAttr, arith::RoundingModeAttr r, FastMathFlags g,
                        Type t) { FmaOp::build(bl, s, TypeRange(t), x, y, z, g, r); };
  Build typeFlagsOnly = [](OpBuilder &bl, OperationState &s, Value x, Value y, Value z,
                           arith::FastMathFlagsAttr, arith::RoundingModeAttr, FastMathFlags g,
                           Type t) { FmaOp::build(bl, s, t, x, y, z, g); };
  Build inferAttr = [](OpBuilder &bl, OperationState &s, Value x, Value y, Value z,
                       arith::FastMathFlagsAttr f, arith::RoundingModeAttr r, FastMathFlags,
                       Type) { FmaOp::build(bl, s, x, y, z, f, r); };
  Build inferFlags = [](OpBuilder &bl, OperationState &s, Value x, Value y, Value z,
                        arith::FastMathFlagsAttr, arith::RoundingModeAttr r, FastMathFlags g,
                        Type) { FmaOp::build(bl, s, x, y, z, g, r); };
  Build inferAttrOnly = [](OpBuilder &bl, OperationState &s, Value x, Value y, Value z,
                           arith::FastMathFlagsAttr f, arith::RoundingModeAttr, FastMathFlags,
                           Type) { FmaOp::build(bl, s, x, y, z, f); };
  Build inferFlagsOnly = [](OpBuilder &bl, OperationState &s, Value x, Value y, Value z,
                            arith::FastMathFlagsAttr, arith::RoundingModeAttr, FastMathFlags g,
                            Type) { FmaOp::build(bl, s, x, y, z, g); };
  arith::FastMathFlagsAttr none = flags(FastMathFlags::none);
  const Row rows[] = {
      {"type attr, both null", typeAttr, {}, {}, false, {}, {}},
      {"type attr, mode only", typeAttr, {}, up, true, {}, up},
      {"type attr, both", typeAttr, fast, up, true, fast, up},
      {"range attr, mode only", rangeAttr, {}, up, true, {}, up},
      {"type flags, null mode", typeFlags, {}, {}, true, none, {}},
      {"range flags, mode", rangeFlags, {}, up, true, none, up},
      {"type flags only", typeFlagsOnly, {}, {}, true, none, {}},
      {"inferred attr, mode only", inferAttr, {}, up, true, {}, up},
      {"inferred flags, mode", inferFlags, {}, up, true, none, up},
      {"inferred attr only, null", inferAttrOnly, {}, {}, false, {}, {}},
      {"inferred attr only", inferAttrOnly, fast, {}, true, fast, {}},
      {"inferred flags only", inferFlagsOnly, {}, {}, true, none, {}},
  };
  for (const Row &row : rows) {
    OperationState state = fresh("math.fma");
    row.build(Builder, state, a, b, c, row.attr, row.rounding, FastMathFlags::none, f32());
    EXPECT_EQ(operandsOf(state), (std::vector<Value>{a, b, c})) << row.label;
    EXPECT_EQ(typesOf(state), std::vector<Type>{f32()}) << row.label;
    auto *record = recordOf<FmaOp>(state);
    ASSERT_EQ(record != nullptr, row.hasRecord) << row.label;
    if (!record)
      continue;
    EXPECT_EQ(record->fastmath, row.expectFastmath) << row.label;
    EXPECT_EQ(record->roundingmode, row.expectRounding) << row.label;
  }
}

// The inferred result types of one member of each family.
TEST_F(NamedBuildTest, InferredResultTypes) {
  struct Row {
    const char *label;
    void (*build)(OpBuilder &, OperationState &, Value, Value, Value);
    std::vector<Type> operands;
    std::vector<Type> expected;
  };
  const Row rows[] = {
      {"absf on vector<4xf16>",
       [](OpBuilder &b, OperationState &s, Value x, Value, Value) {
         AbsFOp::build(b, s, x, arith::FastMathFlagsAttr());
       },
       {vec({4}, f16())},
       {vec({4}, f16())}},
      {"isnan on vector<4xf32>",
       [](OpBuilder &b, OperationState &s, Value x, Value, Value) {
         IsNaNOp::build(b, s, x, FastMathFlags::none);
       },
       {vec({4}, f32())},
       {vec({4}, i1())}},
      {"isinf on a dynamic tensor",
       [](OpBuilder &b, OperationState &s, Value x, Value, Value) {
         IsInfOp::build(b, s, x, arith::FastMathFlagsAttr());
       },
       {tensor({ShapedType::kDynamic, 3}, f64())},
       {tensor({ShapedType::kDynamic, 3}, i1())}},
      {"isfinite on f64",
       [](OpBuilder &b, OperationState &s, Value x, Value, Value) {
         IsFiniteOp::build(b, s, x, arith::FastMathFlagsAttr());
       },
       {f64()},
       {i1()}},
      {"powf",
       [](OpBuilder &b, OperationState &s, Value x, Value y, Value) {
         PowFOp::build(b, s, x, y, FastMathFlags::none);
       },
       {f64(), f32()},
       {f64()}},
      {"fpowi takes the base",
       [](OpBuilder &b, OperationState &s, Value x, Value y, Value) {
         FPowIOp::build(b, s, x, y, arith::FastMathFlagsAttr());
       },
       {f32(), i32()},
       {f32()}},
      {"clampf",
       [](OpBuilder &b, OperationState &s, Value x, Value y, Value z) {
         ClampFOp::build(b, s, x, y, z, arith::FastMathFlagsAttr());
       },
       {f16(), f32(), f64()},
       {f16()}},
      {"ipowi",
       [](OpBuilder &b, OperationState &s, Value x, Value y, Value) { IPowIOp::build(b, s, x, y); },
       {i32(), f32()},
       {i32()}},
      {"ctlz",
       [](OpBuilder &b, OperationState &s, Value x, Value, Value) {
         CountLeadingZerosOp::build(b, s, x);
       },
       {vec({2}, i32())},
       {vec({2}, i32())}},
      {"sqrt takes an integer without complaint",
       [](OpBuilder &b, OperationState &s, Value x, Value, Value) {
         SqrtOp::build(b, s, x, arith::FastMathFlagsAttr());
       },
       {i32()},
       {i32()}},
  };
  for (const Row &row : rows) {
    std::vector<Value> values;
    for (Type type : row.operands)
      values.push_back(arg(type));
    values.resize(3);
    OperationState state = fresh("math.absf");
    row.build(Builder, state, values[0], values[1], values[2]);
    EXPECT_EQ(typesOf(state), row.expected) << row.label;
    EXPECT_EQ(state.operands.size(), row.operands.size()) << row.label;
  }
}

TEST_F(NamedBuildTest, ClassificationTestsKeepAGivenType) {
  OperationState state = fresh("math.isnormal");
  IsNormalOp::build(Builder, state, f32(), arg(f32()), arith::FastMathFlagsAttr());
  EXPECT_EQ(typesOf(state), std::vector<Type>{f32()});
}

TEST_F(NamedBuildTest, IntegerBuildsLeaveThePropertiesSlotAlone) {
  Value x = arg(i32());
  OperationState byType = fresh("math.absi");
  AbsIOp::build(Builder, byType, i32(), x);
  OperationState inferred = fresh("math.cttz");
  CountTrailingZerosOp::build(Builder, inferred, x);
  for (OperationState *state : {&byType, &inferred}) {
    EXPECT_FALSE(state->hasProperties());
    EXPECT_EQ(typesOf(*state), std::vector<Type>{i32()});
    EXPECT_EQ(operandsOf(*state), std::vector<Value>{x});
  }
}

} // namespace
} // namespace vorn::math::testing
