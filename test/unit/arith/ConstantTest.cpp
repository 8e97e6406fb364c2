// arith.constant: which attribute/type pairs materialise, what the made operation holds, and the
// verifier's answers on hand-built constants.
#include "DialectTestSupport.h"

#include <oskel/APFloat.h>
#include <oskel/APInt.h>

#include <functional>

namespace vorn::testing {
namespace {

using arith::ConstantOp;

// Makes arith.constant operations in two ways and checks what comes of them. The accept and refuse
// tests walk tables of Pair rows, whose functions make a value and a type from the running
// fixture, and hand both to ConstantOp::materialize. The ConstantVerify tests go round
// materialize, building the operation from an OperationState or with the typed builder, then run
// the verifier and read its message from a DiagnosticLog, which must be alive before verify is
// called.
class ConstantTest : public DialectTest {
public:
  Type f32() { return builder.getF32Type(); }
  Type f64() { return builder.getF64Type(); }
  Type i32() { return builder.getI32Type(); }
  Type index() { return builder.getIndexType(); }
  FloatAttr floatAttr(Type type, double value) { return FloatAttr::get(type, value); }
  IntegerAttr intAttr(Type type, int64_t value) { return IntegerAttr::get(type, value); }
  // Elements must be in the format of the type's element type, so each double is converted first.
  // A single value for a type with more elements gives a splat.
  DenseElementsAttr denseFloats(ShapedType type, std::vector<double> values) {
    std::vector<oskel::APFloat> elements;
    for (double v : values) {
      oskel::APFloat element(v);
      // convert insists on this flag, but it is not looked at: the values used in these tests,
      // such as 1.0 and -0.0, are exact in f32.
      bool losesInfo = false;
      element.convert(FloatType(type.getElementType()).getFloatSemantics(),
                      oskel::RoundingMode::NearestTiesToEven, &losesInfo);
      elements.push_back(element);
    }
    return DenseElementsAttr::get(type, elements);
  }
  DenseElementsAttr denseInts(ShapedType type, std::vector<int64_t> values) {
    std::vector<oskel::APInt> elements;
    Type element = type.getElementType();
    // An index type has no bit width to ask for, so its elements are made 64 bits wide.
    unsigned width = oskel::isa<IndexType>(element) ? 64 : element.getIntOrFloatBitWidth();
    // With isSigned set, the 64-bit pattern of a negative number is read as signed: -2 at width 8
    // becomes 0xFE.
    for (int64_t v : values)
      elements.push_back(oskel::APInt(width, uint64_t(v), /*isSigned=*/true));
    return DenseElementsAttr::get(type, elements);
  }
};

// One table row. It holds functions, not finished attributes, because those need the context of
// the fixture that is running; `what` names the row in a failure message.
struct Pair {
  const char *what;
  std::function<Attribute(ConstantTest &)> value;
  std::function<Type(ConstantTest &)> type;
};

// Adds nothing to ConstantTest but a suite name of its own; `*this` still passes as the
// ConstantTest & that the row functions take.
class MaterializeAccepts : public ConstantTest {};
class MaterializeRefuses : public ConstantTest {};

TEST_F(MaterializeAccepts, EachKindOfConstantWithItsOwnType) {
  auto vec2f32 = [](ConstantTest &t) { return VectorType::get({2}, t.f32()); };
  auto tensor3i8 = [](ConstantTest &t) {
    return RankedTensorType::get({3}, t.builder.getI8Type());
  };
  const Pair rows[] = {
      {"f32 float", [](ConstantTest &t) { return t.floatAttr(t.f32(), 1.5); }, &ConstantTest::f32},
      {"f64 negative zero", [](ConstantTest &t) { return t.floatAttr(t.f64(), -0.0); },
       &ConstantTest::f64},
      {"f16 float", [](ConstantTest &t) { return t.floatAttr(t.builder.getF16Type(), 2.0); },
       [](ConstantTest &t) -> Type { return t.builder.getF16Type(); }},
      {"i32 integer", [](ConstantTest &t) { return t.intAttr(t.i32(), -7); }, &ConstantTest::i32},
      {"index integer", [](ConstantTest &t) { return t.intAttr(t.index(), 42); },
       &ConstantTest::index},
      {"boolean", [](ConstantTest &t) { return BoolAttr::get(&t.context, true); },
       [](ConstantTest &t) -> Type { return t.builder.getI1Type(); }},
      {"vector of floats",
       [=](ConstantTest &t) {
         return t.denseFloats(vec2f32(t), {1.0, -0.0});
       },
       [=](ConstantTest &t) -> Type { return vec2f32(t); }},
      {"splat vector", [=](ConstantTest &t) { return t.denseFloats(vec2f32(t), {3.0}); },
       [=](ConstantTest &t) -> Type { return vec2f32(t); }},
      {"ranked tensor of integers",
       [=](ConstantTest &t) {
         return t.denseInts(tensor3i8(t), {1, -2, 3});
       },
       [=](ConstantTest &t) -> Type { return tensor3i8(t); }},
      {"tensor of index",
       [](ConstantTest &t) {
         return t.denseInts(RankedTensorType::get({2}, t.index()), {0, 9});
       },
       [](ConstantTest &t) -> Type { return RankedTensorType::get({2}, t.index()); }},
  };
  for (const Pair &row : rows) {
    SCOPED_TRACE(row.what);
    Attribute value = row.value(*this);
    Type type = row.type(*this);
    ASSERT_TRUE(value);
    // Read again for each row, since every earlier row left two operations in the body: one from
    // materialize and one from the dialect hook.
    std::size_t before = module.getBody()->size();
    ConstantOp op = ConstantOp::materialize(builder, value, type, loc);
    ASSERT_TRUE(op);
    EXPECT_EQ(module.getBody()->size(), before + 1);
    // Together with the count this shows that the one new operation was appended at the builder's
    // insertion point.
    EXPECT_EQ(&module.getBody()->back(), op.getOperation());
    EXPECT_EQ(op.getType(), type);
    // Attributes are uniqued, so this compares identity: the operation holds the very attribute it
    // was given.
    EXPECT_EQ(Attribute(op.getValue()), value);
    EXPECT_TRUE(oskel::succeeded(verify(op.getOperation())));
    // The dialect hook makes the same operation.
    Operation *viaDialect = context.getLoadedDialect<arith::ArithDialect>()->materializeConstant(
        builder, value, type, loc);
    ASSERT_NE(viaDialect, nullptr);
    EXPECT_TRUE(oskel::isa<ConstantOp>(viaDialect));
  }
}

TEST_F(MaterializeRefuses, MismatchedOrUnsupportedPairs) {
  auto vec2f32 = [](ConstantTest &t) { return VectorType::get({2}, t.f32()); };
  // The rows down to the vector/tensor pair give a value whose own type differs from the type
  // asked for, index against i64 included. The string, unit, poison and type attributes are of an
  // unsupported kind. In the signed row value and type agree, so only the signedness is left to
  // refuse. The last two pass a null type and a null value.
  const Pair rows[] = {
      {"f32 value, f64 type", [](ConstantTest &t) { return t.floatAttr(t.f32(), 1.5); },
       &ConstantTest::f64},
      {"i32 value, i64 type", [](ConstantTest &t) { return t.intAttr(t.i32(), 1); },
       [](ConstantTest &t) -> Type { return t.builder.getI64Type(); }},
      {"i32 value, f32 type", [](ConstantTest &t) { return t.intAttr(t.i32(), 1); },
       &ConstantTest::f32},
      {"index value, i64 type", [](ConstantTest &t) { return t.intAttr(t.index(), 1); },
       [](ConstantTest &t) -> Type { return t.builder.getI64Type(); }},
      {"boolean, i8 type", [](ConstantTest &t) { return BoolAttr::get(&t.context, false); },
       [](ConstantTest &t) -> Type { return t.builder.getI8Type(); }},
      {"vector value, scalar type",
       [=](ConstantTest &t) {
         return t.denseFloats(vec2f32(t), {1.0, 2.0});
       },
       &ConstantTest::f32},
      {"scalar value, vector type", [](ConstantTest &t) { return t.floatAttr(t.f32(), 1.0); },
       [=](ConstantTest &t) -> Type { return vec2f32(t); }},
      {"vector value, tensor type",
       [=](ConstantTest &t) {
         return t.denseFloats(vec2f32(t), {1.0, 2.0});
       },
       [](ConstantTest &t) -> Type { return RankedTensorType::get({2}, t.f32()); }},
      {"string", [](ConstantTest &t) { return StringAttr::get(&t.context, "1.5"); },
       &ConstantTest::f32},
      {"unit", [](ConstantTest &t) { return UnitAttr::get(&t.context); }, &ConstantTest::f32},
      {"poison", [](ConstantTest &t) { return ub::PoisonAttr::get(&t.context); },
       &ConstantTest::f32},
      {"type attribute", [](ConstantTest &t) { return TypeAttr::get(t.f32()); },
       &ConstantTest::f32},
      {"signed integer type",
       [](ConstantTest &t) { return t.intAttr(t.builder.getIntegerType(32, true), 1); },
       [](ConstantTest &t) -> Type { return t.builder.getIntegerType(32, true); }},
      {"no type", [](ConstantTest &t) { return t.floatAttr(t.f32(), 1.0); },
       [](ConstantTest &) { return Type(); }},
      {"no value", [](ConstantTest &) { return Attribute(); }, &ConstantTest::f32},
  };
  for (const Pair &row : rows) {
    SCOPED_TRACE(row.what);
    std::size_t before = module.getBody()->size();
    // The row functions make only attributes and types, which are not operations, so any growth of
    // the body would come from materialize.
    EXPECT_FALSE(ConstantOp::materialize(builder, row.value(*this), row.type(*this), loc));
    EXPECT_EQ(module.getBody()->size(), before) << "nothing is created for a refused pair";
  }
}

TEST_F(ConstantTest, FoldsToItsValue) {
  Attribute value = floatAttr(f32(), 0.25);
  ConstantOp op = ConstantOp::materialize(builder, value, f32(), loc);
  ASSERT_TRUE(op);
  oskel::SmallVector<OpFoldResult, 1> results;
  // A constant has no operands, hence the empty list. Fold must hand back the attribute itself,
  // not an SSA value.
  ASSERT_TRUE(oskel::succeeded(op.getOperation()->fold({}, results)));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].getAttribute(), value);
  EXPECT_TRUE(op.getOperation()->getName().hasTrait<OpTrait::ConstantLike>());
}

// Makes constants without materialize, which would refuse most of these pairs before the verifier
// could see them.
class ConstantVerify : public ConstantTest {
public:
  // A constant made generically, so that any pairing of value and result type can be tried.
  Operation *makeRaw(Attribute value, Type resultType) {
    // A null value is left out of the state, so the operation lacks the attribute altogether.
    // Valid or not, the operation stays in the fixture's module until the fixture destroys it.
    OperationState state(loc, ConstantOp::getOperationName());
    if (value)
      state.addAttribute("value", value);
    state.addTypes(resultType);
    return builder.create(state);
  }
};

TEST_F(ConstantVerify, ValueTypeMustBeTheResultType) {
  DiagnosticLog log(&context);
  // A float value and a float result type are each fine alone, which leaves only the comparison of
  // the two to fail.
  Operation *op = makeRaw(floatAttr(f32(), 1.0), f64());
  EXPECT_TRUE(oskel::failed(verify(op)));
  // only() returns a placeholder with the count unless exactly one diagnostic came, so matching
  // the text also shows that nothing else was reported.
  EXPECT_EQ(log.only(), "'arith.constant' op value's type f32 is not the result type f64");
}

TEST_F(ConstantVerify, MissingOrUntypedValue) {
  {
    // Each block has its own log, so that only() counts the diagnostics of a single constant.
    DiagnosticLog log(&context);
    EXPECT_TRUE(oskel::failed(verify(makeRaw(Attribute(), f32()))));
    EXPECT_EQ(log.only(), "'arith.constant' op requires attribute 'value'");
  }
  {
    DiagnosticLog log(&context);
    EXPECT_TRUE(oskel::failed(verify(makeRaw(StringAttr::get(&context, "x"), f32()))));
    EXPECT_NE(log.only().find("attribute 'value' must be a float, integer or dense elements"),
              std::string::npos)
        << log.only();
  }
}

TEST_F(ConstantVerify, ResultTypeMustBeAConstantType) {
  DiagnosticLog log(&context);
  // The f32 value does not match this type either, yet the one diagnostic must be about the result
  // type.
  Type unranked = UnrankedTensorType::get(f32());
  EXPECT_TRUE(oskel::failed(verify(makeRaw(floatAttr(f32(), 1.0), unranked))));
  EXPECT_NE(log.only().find("result must be an integer, index or float scalar"), std::string::npos)
      << log.only();
}

TEST_F(ConstantVerify, WrongResultCountIsReportedNotCrashed) {
  DiagnosticLog log(&context);
  // No types are added, so the operation has no result whose type could be read. The verifier must
  // say so once and stop there.
  OperationState state(loc, ConstantOp::getOperationName());
  state.addAttribute("value", floatAttr(f32(), 1.0));
  Operation *op = builder.create(state);
  EXPECT_TRUE(oskel::failed(verify(op)));
  EXPECT_EQ(log.messages().size(), 1u);
  // Fold's answer is left open here; what counts is that the call returns on an operation without
  // results.
  oskel::SmallVector<OpFoldResult, 1> results;
  (void)op->fold({}, results);
}

TEST_F(ConstantVerify, BuiltWithoutAValueIsReportedNotCrashed) {
  DiagnosticLog log(&context);
  // The typed builder accepts a null value, and the verifier must answer just as it does when the
  // attribute was never added.
  ConstantOp op = builder.create<ConstantOp>(loc, f32(), TypedAttr());
  ASSERT_TRUE(op);
  EXPECT_TRUE(oskel::failed(verify(op.getOperation())));
  EXPECT_EQ(log.only(), "'arith.constant' op requires attribute 'value'");
  oskel::SmallVector<OpFoldResult, 1> results;
  // With no value to return, fold must fail and leave the result list empty, not push a null
  // attribute.
  EXPECT_TRUE(oskel::failed(op.getOperation()->fold({}, results)));
  EXPECT_TRUE(results.empty());
}

} // namespace
} // namespace vorn::testing
