// The three type predicates over every kind of container and element, and the i1-of-the-same-shape
// rule, including a value-semantics type that is not shaped.
#include "VerifyTestSupport.h"

#include <math_dialect/MathTypeRules.h>

#include <vorn/Types.h>

#include <functional>

namespace vorn::math::testing {
namespace {

// A test type with value semantics but no shape: it has no element type to look into.
class OpaqueValueType
    : public TypeBase<OpaqueValueType, Type, vorn::detail::EmptyTypeStorage, ValueSemantics> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "test.opaque_value";
  static OpaqueValueType get(VORNContext *context) { return Base::get(context, 0); }
};

// Rows fill this by position: float, integer, bool. The answers can overlap, since i1 is both
// integer-like and bool-like and gives {false, true, true}.
struct Expect {
  bool floatLike, intLike, boolLike;
};

class TypeRulesTest : public MathFixture {
protected:
  // Every element kind, each with the predicates' answers for the element itself.
  struct Element {
    const char *label;
    Type type;
    Expect expect;
  };
  // Built on each call because the types come from the fixture's Context. Signedness decides the
  // integer rows: i1 and i32 pass, while si1, ui1, si32 and ui32 fail all three predicates. index
  // is integer-like but not bool-like.
  std::vector<Element> elements() {
    return {
        {"f16", f16(), {true, false, false}},     {"f32", f32(), {true, false, false}},
        {"f64", f64(), {true, false, false}},     {"i1", i1(), {false, true, true}},
        {"i8", i8(), {false, true, false}},       {"i32", i32(), {false, true, false}},
        {"si32", si32(), {false, false, false}},  {"ui32", ui32(), {false, false, false}},
        {"si1", si1(), {false, false, false}},    {"ui1", ui1(), {false, false, false}},
        {"index", index(), {false, true, false}},
    };
  }
  // Asks all three predicates each time, so a row also catches one that accepts too much.
  void expectRules(const std::string &label, Type type, Expect expect) {
    EXPECT_EQ(isFloatLike(type), expect.floatLike) << label;
    EXPECT_EQ(isSignlessIntLike(type), expect.intLike) << label;
    EXPECT_EQ(isBoolLike(type), expect.boolLike) << label;
  }
};

TEST_F(TypeRulesTest, ScalarsAnswerByTheirOwnKind) {
  for (const Element &element : elements())
    expectRules(element.label, element.type, element.expect);
}

TEST_F(TypeRulesTest, ValueSemanticsContainersAnswerByTheirElements) {
  // A container must answer exactly as its element does, whatever its shape: a vector of i1 is
  // integer-like and bool-like, and a tensor of si32 fails all three.
  for (const Element &element : elements()) {
    std::string label = element.label;
    expectRules("vector<4x" + label + ">", vec({4}, element.type), element.expect);
    // An empty shape still makes a vector type and not the bare element, so the element has to be
    // looked up at rank 0 too.
    expectRules("vector<" + label + "> (rank 0)", vec({}, element.type), element.expect);
    expectRules("tensor<2x3x" + label + ">", tensor({2, 3}, element.type), element.expect);
    expectRules("tensor<?x" + label + ">", tensor({ShapedType::kDynamic}, element.type),
                element.expect);
    expectRules("tensor<*x" + label + ">", unranked(element.type), element.expect);
  }
}

TEST_F(TypeRulesTest, BufferIsNeverLookedIntoEvenWithPassingElements) {
  // f32 alone is float-like, yet a buffer of f32 must answer false three times. The absf row with
  // buffers in InvariantsTest expects the same refusal.
  for (const Element &element : elements())
    expectRules(std::string("buffer of ") + element.label, buffer({4}, element.type),
                {false, false, false});
}

TEST_F(TypeRulesTest, ValueSemanticsWithoutShapeFailsEveryRule) {
  Type opaque = OpaqueValueType::get(&Context);
  // The two premises are asserted first: the type has value semantics, but it is no ShapedType
  // from which an element could be taken.
  ASSERT_TRUE(opaque.hasTrait<ValueSemantics>());
  ASSERT_FALSE(oskel::isa<ShapedType>(opaque));
  expectRules("opaque value type", opaque, {false, false, false});
}

TEST_F(TypeRulesTest, NullTypeFailsEveryRule) {
  // A default-constructed Type is null, and the predicates must answer false for it instead of
  // looking into it.
  expectRules("null", Type(), {false, false, false});
}

TEST_F(TypeRulesTest, I1OfSameShapeKeepsShapeAndKind) {
  struct Row {
    const char *label;
    Type input, expected;
  };
  // Unlike the predicates, this function accepts a buffer and keeps it a buffer. Types without a
  // shape, scalar or opaque, become plain i1. Dynamic extents and a missing rank carry over
  // unchanged.
  const Row rows[] = {
      {"scalar float", f32(), i1()},
      {"scalar i1", i1(), i1()},
      {"vector", vec({4, 8}, f32()), vec({4, 8}, i1())},
      {"rank-0 vector", vec({}, f64()), vec({}, i1())},
      {"ranked tensor", tensor({2, ShapedType::kDynamic}, f16()),
       tensor({2, ShapedType::kDynamic}, i1())},
      {"unranked tensor", unranked(f32()), unranked(i1())},
      {"buffer", buffer({3}, f32()), buffer({3}, i1())},
      {"opaque value type", OpaqueValueType::get(&Context), i1()},
  };
  for (const Row &row : rows)
    EXPECT_EQ(i1TypeOfSameShape(row.input), row.expected) << row.label;
}

TEST_F(TypeRulesTest, I1OfSameShapeIsSignless) {
  Type result = i1TypeOfSameShape(vec({2}, f32()));
  // The width alone would not settle it: si1 and ui1 are one bit wide as well, and isBoolLike
  // refuses both.
  auto element = oskel::cast<IntegerType>(oskel::cast<ShapedType>(result).getElementType());
  EXPECT_EQ(element.getWidth(), 1u);
  EXPECT_TRUE(element.isSignless());
}

} // namespace
} // namespace vorn::math::testing
