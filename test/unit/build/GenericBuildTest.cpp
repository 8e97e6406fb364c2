// Generic builds: operand ranges and named attributes, the conversion of the state's attributes
// into an owned record, and records that the state borrows from the caller.
#include "BuildTestSupport.h"

#include <vorn/arith/ArithDialect.h>

namespace vorn::math::testing {
namespace {

using arith::FastMathFlags;
using GenericBuildTest = BuildFixture;

NamedAttribute named(VORNContext &context, oskel::StringRef name, Attribute value) {
  return NamedAttribute(StringAttr::get(&context, name), value);
}

TEST_F(GenericBuildTest, AttributeListsIntoTheRecord) {
  Value x = arg(f32());
  Attribute unit = UnitAttr::get(&Context);
  arith::FastMathFlagsAttr nnan = flags(FastMathFlags::nnan);
  struct Row {
    const char *label;
    std::vector<NamedAttribute> attributes;
    bool hasRecord;
    arith::FastMathFlagsAttr fastmath;
  };
  const Row rows[] = {
      {"empty list", {}, false, {}},
      {"other names only", {named(Context, "tag", unit)}, true, {}},
      {"fastmath", {named(Context, "fastmath", nnan), named(Context, "tag", unit)}, true, nnan},
  };
  for (const Row &row : rows) {
    oskel::ArrayRef<NamedAttribute> list(row.attributes.data(), row.attributes.size());
    OperationState given = fresh("math.tanh");
    TanhOp::build(Builder, given, TypeRange(f64()), ValueRange(x), list);
    OperationState inferred = fresh("math.tanh");
    TanhOp::build(Builder, inferred, ValueRange(x), list);
    EXPECT_EQ(typesOf(given), std::vector<Type>{f64()}) << row.label;
    EXPECT_EQ(typesOf(inferred), std::vector<Type>{f32()}) << row.label;
    for (OperationState *state : {&given, &inferred}) {
      EXPECT_EQ(operandsOf(*state), std::vector<Value>{x}) << row.label;
      auto *record = recordOf<TanhOp>(*state);
      ASSERT_EQ(record != nullptr, row.hasRecord) << row.label;
      if (record) {
        EXPECT_EQ(record->fastmath, row.fastmath) << row.label;
      }
      // The converted entries stay in the list.
      EXPECT_EQ(std::vector<NamedAttribute>(state->attributes.begin(), state->attributes.end()),
                row.attributes)
          << row.label;
    }
  }
}

TEST_F(GenericBuildTest, AnEarlierFastmathEntryJoinsTheConversion) {
  Value x = arg(f32());
  arith::FastMathFlagsAttr afn = flags(FastMathFlags::afn);
  NamedAttribute tag[] = {named(Context, "tag", UnitAttr::get(&Context))};

  OperationState withList = fresh("math.erf");
  withList.addAttribute("fastmath", afn);
  ErfOp::build(Builder, withList, ValueRange(x), tag);
  EXPECT_EQ(recordOf<ErfOp>(withList)->fastmath, afn);

  OperationState emptyList = fresh("math.erf");
  emptyList.addAttribute("fastmath", afn);
  ErfOp::build(Builder, emptyList, ValueRange(x));
  EXPECT_FALSE(emptyList.hasProperties()) << "an empty list converts nothing";
}

TEST_F(GenericBuildTest, FusedMultiplyAddConvertsBothFields) {
  Value a = arg(f16());
  arith::RoundingModeAttr down = mode(arith::RoundingMode::downward);
  NamedAttribute attrs[] = {named(Context, "roundingmode", down)};
  OperationState state = fresh("math.fma");
  Value operands[] = {a, a, a};
  FmaOp::build(Builder, state, ValueRange(operands), attrs);
  auto *record = recordOf<FmaOp>(state);
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(record->fastmath);
  EXPECT_EQ(record->roundingmode, down);
  EXPECT_EQ(typesOf(state), std::vector<Type>{f16()});
}

TEST_F(GenericBuildTest, IntegerOperationsConvertNothing) {
  Value x = arg(i32());
  NamedAttribute attrs[] = {named(Context, "fastmath", StringAttr::get(&Context, "any"))};
  OperationState state = fresh("math.absi");
  AbsIOp::build(Builder, state, ValueRange(x), attrs);
  EXPECT_FALSE(state.hasProperties());
  EXPECT_EQ(state.attributes.size(), 1u);
  EXPECT_EQ(typesOf(state), std::vector<Type>{i32()});
}

TEST_F(GenericBuildTest, InferenceReadsTheOperandsArgumentAlone) {
  Value earlier = arg(f32());
  Value given = arg(f64());
  OperationState state = fresh("math.floor");
  state.addOperands(earlier);
  FloorOp::build(Builder, state, ValueRange(given));
  EXPECT_EQ(operandsOf(state), (std::vector<Value>{earlier, given}));
  EXPECT_EQ(typesOf(state), std::vector<Type>{f64()});

  struct Row {
    const char *label;
    void (*build)(OpBuilder &, OperationState &, ValueRange);
    Type operand;
    std::vector<Type> expected;
  };
  const Row rows[] = {
      {"sincos",
       [](OpBuilder &b, OperationState &s, ValueRange v) { SincosOp::build(b, s, v); },
       vec({4}, f32()),
       {vec({4}, f32()), vec({4}, f32())}},
      {"isnan on a tensor",
       [](OpBuilder &b, OperationState &s, ValueRange v) { IsNaNOp::build(b, s, v); },
       tensor({2, 3}, f64()),
       {tensor({2, 3}, i1())}},
      {"isnan on f16",
       [](OpBuilder &b, OperationState &s, ValueRange v) { IsNaNOp::build(b, s, v); },
       f16(),
       {i1()}},
  };
  for (const Row &row : rows) {
    OperationState fillMe = fresh("math.sincos");
    row.build(Builder, fillMe, ValueRange(arg(row.operand)));
    EXPECT_EQ(typesOf(fillMe), row.expected) << row.label;
  }
}

TEST_F(GenericBuildTest, GivenTypesAreTakenWhateverTheirNumber) {
  Type three[] = {f32(), f32(), f32()};
  OperationState none = fresh("math.rsqrt");
  RsqrtOp::build(Builder, none, TypeRange(), ValueRange());
  EXPECT_TRUE(none.types.empty());
  EXPECT_TRUE(none.operands.empty());
  OperationState many = fresh("math.rsqrt");
  RsqrtOp::build(Builder, many, TypeRange(oskel::ArrayRef<Type>(three)), ValueRange(arg(f32())));
  EXPECT_EQ(many.types.size(), 3u);
}

TEST_F(GenericBuildTest, BorrowedRecordsStayTheCallers) {
  Value x = arg(f32());
  CeilOp::Properties record;
  NamedAttribute odd[] = {named(Context, "fastmath", StringAttr::get(&Context, "odd"))};
  OperationState state(loc(), "math.ceil");
  CeilOp::build(Builder, state, ValueRange(x), record, odd);
  EXPECT_EQ(state.properties, static_cast<void *>(&record));
  EXPECT_EQ(state.propertiesId, TypeID::get<CeilOp::Properties>());
  EXPECT_EQ(state.attributes.size(), 1u) << "appended unchanged, not converted";
  EXPECT_EQ(typesOf(state), std::vector<Type>{f32()});

  // A change after the build reaches the operation created from the state.
  record.fastmath = flags(FastMathFlags::ninf);
  Operation *op = Builder.create(state);
  keepRaw(op);
  EXPECT_EQ(CeilOp(op).getFastmathAttr(), flags(FastMathFlags::ninf));
  EXPECT_EQ(record.fastmath, flags(FastMathFlags::ninf));
}

TEST_F(GenericBuildTest, NullBorrowedFastmathGetsTheDefaultOnCreation) {
  SinOp::Properties record;
  OperationState state(loc(), "math.sin");
  SinOp::build(Builder, state, TypeRange(f32()), ValueRange(arg(f32())), record, {});
  EXPECT_FALSE(record.fastmath);
  Operation *op = Builder.create(state);
  keepRaw(op);
  EXPECT_EQ(SinOp(op).getFastmathAttr(), flags(FastMathFlags::none));
  EXPECT_FALSE(record.fastmath) << "the caller's record is not written";
}

TEST_F(GenericBuildTest, IntegerBorrowsTheEmptyRecord) {
  EmptyProperties empty;
  Value v[] = {arg(i32()), arg(i32())};
  OperationState state = fresh("math.ipowi");
  IPowIOp::build(Builder, state, ValueRange(v), empty, {});
  EXPECT_EQ(state.properties, static_cast<void *>(&empty));
  EXPECT_EQ(state.propertiesId, TypeID::get<EmptyProperties>());
  EXPECT_EQ(typesOf(state), std::vector<Type>{i32()});
}

TEST_F(GenericBuildTest, UnregisteredNameConvertsThroughTheClass) {
  VORNContext bare;
  bare.getOrLoadDialect<arith::ArithDialect>();
  Block args;
  Value x = args.addArgument(Float32Type::get(&bare), UnknownLoc::get(&bare));
  arith::FastMathFlagsAttr fast = arith::FastMathFlagsAttr::get(&bare, FastMathFlags::fast);
  NamedAttribute attrs[] = {NamedAttribute(StringAttr::get(&bare, "fastmath"), fast)};
  OperationState state(UnknownLoc::get(&bare), "math.absf");
  ASSERT_FALSE(state.name.isRegistered());
  AbsFOp::build(Builder, state, ValueRange(x), attrs);
  auto *record = recordOf<AbsFOp>(state);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->fastmath, fast);
}

} // namespace
} // namespace vorn::math::testing
