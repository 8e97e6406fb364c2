// The interface maps of the nine families (which interfaces, how many) and the answers of the
// speculatability, memory-effect and vector-unroll models.
#include "VerifyTestSupport.h"

#include <vorn/Interfaces.h>
#include <vorn/arith/ArithInterfaces.h>

#include <bit>
#include <set>

namespace vorn::math::testing {
namespace {

using InterfacesTest = MathFixture;

namespace iface {
// Each interface has its own bit, so a set of interfaces is an OR of these values and its size is
// the number of bits set.
constexpr unsigned Bytecode = 1, Rounding = 2, FastMath = 4, Speculatable = 8, Effects = 16,
                   Unroll = 32, Infer = 64, AsmNames = 128;
} // namespace iface
using namespace iface;
// 8 + 16 + 32 + 64 = 120, which is four interfaces.
constexpr unsigned kCommon = Speculatable | Effects | Unroll | Infer;
// 120 + 1 + 4 = 125, which is six interfaces.
constexpr unsigned kFloat = Bytecode | FastMath | kCommon;

// Integer operations get the common four. fma adds the rounding bit to the float set (127) and
// sincos the name bit (253), seven interfaces each. Any name not singled out counts as a plain
// float operation, so a new integer operation has to be added to the set here.
unsigned expectedFor(oskel::StringRef name) {
  static const std::set<std::string> integer = {"math.absi", "math.ctlz", "math.cttz", "math.ctpop",
                                                "math.ipowi"};
  if (integer.count(name.str()))
    return kCommon;
  if (name == "math.fma")
    return kFloat | Rounding;
  if (name == "math.sincos")
    return kFloat | AsmNames;
  return kFloat;
}

TEST_F(InterfacesTest, EachFamilyRegistersItsInterfacesAndNoOthers) {
  std::vector<RegisteredOperationName> ops = Context.getRegisteredOperations();
  unsigned seen = 0;
  // The context also lists operations of other dialects, which are skipped by namespace so that
  // they do not affect the count at the end.
  for (const RegisteredOperationName &name : ops) {
    if (name.getDialectNamespace() != "math")
      continue;
    ++seen;
    unsigned found = 0;
    found |= name.hasInterface<BytecodeOpInterface>() ? Bytecode : 0;
    found |= name.hasInterface<arith::ArithRoundingModeInterface>() ? Rounding : 0;
    found |= name.hasInterface<arith::ArithFastMathInterface>() ? FastMath : 0;
    found |= name.hasInterface<ConditionallySpeculatable>() ? Speculatable : 0;
    found |= name.hasInterface<MemoryEffectOpInterface>() ? Effects : 0;
    found |= name.hasInterface<VectorUnrollOpInterface>() ? Unroll : 0;
    found |= name.hasInterface<InferTypeOpInterface>() ? Infer : 0;
    found |= name.hasInterface<OpAsmOpInterface>() ? AsmNames : 0;
    EXPECT_EQ(found, expectedFor(name.getStringRef())) << name.getStringRef().str();
    // The mask can only reveal the eight interfaces asked for above. Comparing the map's size with
    // the number of expected bits also catches an extra interface that has no bit; absf, for
    // example, must have exactly six entries.
    EXPECT_EQ(name.getImpl()->getInterfaceMap().size(),
              std::size_t(std::popcount(expectedFor(name.getStringRef()))))
        << name.getStringRef().str();
  }
  // Keeps the loop from passing with nothing visited, and has to change whenever a math operation
  // is added or removed.
  EXPECT_EQ(seen, 46u);
}

TEST_F(InterfacesTest, TraitIdentitiesAreNotInterfaceKeys) {
  auto name = *OperationName("math.absf", &Context).getRegisteredInfo();
  // An interface and the trait class that attaches it have separate identities. Each is looked up
  // here in the other's table, and neither may be found.
  EXPECT_FALSE(name.hasInterface(TypeID::get<InferTypeOpInterface::Trait>()));
  EXPECT_FALSE(name.hasTrait(InferTypeOpInterface::getInterfaceID()));
}

TEST_F(InterfacesTest, EveryOperationIsAlwaysSpeculatableWithNoEffects) {
  // Operands, types and counts play no part: shapes that would not verify answer the same.
  const std::vector<std::pair<std::vector<Type>, std::vector<Type>>> shapes = {
      {{}, {}}, {{f32()}, {f32()}}, {{i32(), i32()}, {vec({2}, i1())}}};
  const char *const names[] = {
#define MATH_OP(Class, Mnemonic, Family) "math." Mnemonic,
#include <math_dialect/ops.def>
  };
  for (const char *name : names) {
    for (const auto &[operands, results] : shapes) {
      // `make` is used here without verification, so even an operation with no operands and no
      // results can be asked.
      Operation *op = make(name, operands, results);
      ConditionallySpeculatable spec(op);
      ASSERT_TRUE(spec) << name;
      // The number is checked as well as the enumerator, so reordering the enumeration fails here
      // even if the names still agree.
      EXPECT_EQ(int(spec.getSpeculatability()), 1) << name;
      EXPECT_EQ(spec.getSpeculatability(), Speculation::Speculatable) << name;
      MemoryEffectOpInterface effects(op);
      ASSERT_TRUE(effects) << name;
      EXPECT_TRUE(effects.hasNoEffect()) << name;
    }
  }
}

TEST_F(InterfacesTest, NoMemoryEffectsAndTheListIsLeftAsGiven) {
  Operation *op = make("math.exp", {f32()}, {f32()});
  MemoryEffectOpInterface effects(op);
  ASSERT_TRUE(effects);
  oskel::SmallVector<MemoryEffects::EffectInstance, 4> list;
  // The first call starts from an empty list and must add nothing.
  effects.getEffects(list);
  EXPECT_TRUE(list.empty());
  const MemoryEffects::Effect *read = MemoryEffects::Effect::get<MemoryEffects::Read>();
  const MemoryEffects::Effect *write = MemoryEffects::Effect::get<MemoryEffects::Write>();
  // The second call starts from two entries. Their number and order must survive, which shows that
  // the model neither appends to nor clears a list that belongs to the caller.
  list.emplace_back(read);
  list.emplace_back(write);
  effects.getEffects(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].getEffect(), read);
  EXPECT_EQ(list[1].getEffect(), write);
}

// Keeps two answers apart: no value when the operation offers no shape to unroll, and an empty
// vector when the shape exists but has rank 0.
std::optional<std::vector<std::int64_t>> unrollOf(Operation *op) {
  VectorUnrollOpInterface unroll(op);
  // An expectation and not an assertion, because the asserting macros return without a value and
  // cannot be used in a function that returns one.
  EXPECT_TRUE(unroll);
  auto shape = unroll.getShapeForUnroll();
  if (!shape)
    return std::nullopt;
  return std::vector<std::int64_t>(shape->begin(), shape->end());
}

TEST_F(InterfacesTest, UnrollShapeIsTheVectorResultShape) {
  using Shape = std::optional<std::vector<std::int64_t>>;
  struct Row {
    const char *label;
    Operation *op;
    Shape expected;
  };
  // Most rows read the first result: ctpop without operands still answers 1 to 6 from its result
  // type. sincos reads its operand instead, so a 2x3 vector operand with scalar results gives {2,
  // 3}, while vector results without an operand give nothing. A ranked tensor has a shape but is
  // not a vector, so it gives nothing either.
  const Row rows[] = {
      {"vector result", make("math.absf", {vec({4, 8}, f32())}, {vec({4, 8}, f32())}),
       std::vector<std::int64_t>{4, 8}},
      {"scalar result", make("math.absf", {f32()}, {f32()}), std::nullopt},
      {"ranked tensor result", make("math.absf", {tensor({4, 8}, f32())}, {tensor({4, 8}, f32())}),
       std::nullopt},
      {"read from the result", make("math.isnan", {vec({16}, f32())}, {vec({16}, i1())}),
       std::vector<std::int64_t>{16}},
      {"six dimensions", make("math.ctpop", {}, {vec({1, 2, 3, 4, 5, 6}, i32())}),
       std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}},
      {"rank 0 gives a present empty shape", make("math.cos", {vec({}, f32())}, {vec({}, f32())}),
       std::vector<std::int64_t>{}},
      {"sincos vector",
       make("math.sincos", {vec({2, 3}, f64())}, {vec({2, 3}, f64()), vec({2, 3}, f64())}),
       std::vector<std::int64_t>{2, 3}},
      {"sincos scalar", make("math.sincos", {f64()}, {f64(), f64()}), std::nullopt},
      {"sincos reads its operand, not its results",
       make("math.sincos", {vec({2, 3}, f64())}, {f64(), f64()}), std::vector<std::int64_t>{2, 3}},
      {"sincos without operand", make("math.sincos", {}, {vec({4}, f32()), vec({4}, f32())}),
       std::nullopt},
      {"no result at all", make("math.absf", {vec({4}, f32())}, {}), std::nullopt},
  };
  // Comparing optionals keeps the rank 0 row strict: an absent shape would not equal the empty one
  // expected there.
  for (const Row &row : rows)
    EXPECT_EQ(unrollOf(row.op), row.expected) << row.label;
}

TEST_F(InterfacesTest, InferenceModelForwardsToTheClass) {
  struct Row {
    Operation *op;
    std::vector<Type> expected;
  };
  const Row rows[] = {
      {make("math.absf", {vec({2}, f32())}, {vec({2}, f32())}), {vec({2}, f32())}},
      {make("math.isnan", {vec({2}, f32())}, {vec({2}, i1())}), {vec({2}, i1())}},
      {make("math.sincos", {f64()}, {f64(), f64()}), {f64(), f64()}},
      {make("math.fpowi", {f32(), i32()}, {f32()}), {f32()}},
  };
  for (const Row &row : rows) {
    // From here on the calls go through the operation's registered model and not the class's
    // static functions, so a model bound to the wrong class would give the wrong types.
    InferTypeOpInterface infer(row.op);
    ASSERT_TRUE(infer) << row.op->getName().getStringRef().str();
    ValueRange operands(row.op->getOperands());
    oskel::SmallVector<Type, 4> types;
    EXPECT_TRUE(oskel::succeeded(infer.inferReturnTypes(&Context, loc(), operands, DictionaryAttr(),
                                                        PropertyRef(), RegionRange(), types)));
    EXPECT_EQ(std::vector<Type>(types.begin(), types.end()), row.expected);
    // The list just inferred is passed back as the given one, so refinement through the model has
    // to accept it.
    EXPECT_TRUE(oskel::succeeded(infer.refineReturnTypes(
        &Context, loc(), operands, DictionaryAttr(), PropertyRef(), RegionRange(), types)));
    // Checked against the result types the operation was really built with, then against an empty
    // list, which must be refused because the lengths differ.
    EXPECT_TRUE(infer.isCompatibleReturnTypes(TypeRange(types), row.op->getResultTypes()));
    EXPECT_FALSE(infer.isCompatibleReturnTypes(TypeRange(types), TypeRange()));
  }
  EXPECT_TRUE(Messages.empty());
}

} // namespace
} // namespace vorn::math::testing
