// The properties of every floating-point math operation written to bytecode and read back into
// another context, through the framework's bytecode writer and reader.
#include "math_dialect/MathOps.h"

#include <vorn/Builders.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Context.h>
#include <vorn/bytecode/Bytecode.h>
#include <vorn/fn/FnDialect.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace vorn;
using namespace vorn::math;
using FMF = arith::FastMathFlags;

namespace {

// What one operation was given before writing, looked up by name after reading. The mode is empty
// for each family except TernaryFloatRounding.
struct Expected {
  FMF flags;
  std::optional<arith::RoundingMode> mode;
};

// Two separate contexts, so an attribute that comes back can be traced to the one it was made in.
class BytecodeFile : public ::testing::Test {
protected:
  BytecodeFile() {
    // The module mixes function and math operations, so the reading side needs both dialects as
    // much as the writing side.
    for (VORNContext *ctx : {&Writing, &Reading})
      ctx->loadDialects<MathDialect, fn::FnDialect>();
  }
  VORNContext Writing, Reading;
};

// Flag sets that differ from operation to operation, so that a record read into the wrong
// operation shows.
FMF flagsFor(unsigned index) { return FMF(uint32_t(FMF::fast) & (index * 37u + 1u)); }

TEST_F(BytecodeFile, EveryFloatOperationKeepsItsProperties) {
  Builder b(&Writing);
  Location loc = b.getUnknownLoc();
  Type f32 = b.getF32Type(), i32 = b.getI32Type(), i1 = b.getI1Type();
  fn::ModuleOp module = fn::ModuleOp::create(loc);
  OpBuilder builder(&Writing);
  builder.setInsertionPointToEnd(module.getBody());
  // Three f32 arguments and one i32 cover every operand list used below, and the empty result list
  // lets a bare return end the body.
  auto func =
      builder.create<fn::FuncOp>(loc, "f", FunctionType::get(&Writing, {f32, f32, f32, i32}, {}));
  ASSERT_TRUE(static_cast<bool>(func));
  Block *entry = func.getEntryBlock();
  builder.setInsertionPointToEnd(entry);

  std::map<std::string, Expected> expected;
  unsigned index = 0;
  // Builds one operation from its name alone, gives it flags of its own and notes what must come
  // back.
  auto add = [&](oskel::StringRef name, std::vector<Value> operands, std::vector<Type> results,
                 std::optional<arith::RoundingMode> mode) {
    OperationState state(loc, name);
    for (Value v : operands)
      state.addOperands(v);
    for (Type t : results)
      state.addTypes(t);
    Operation *op = builder.create(state);
    // The index moves on with each operation, so the masks run 1, 38, 75 and so on before they are
    // cut to the bits of FMF::fast.
    FMF flags = flagsFor(index++);
    // The flags go in through the name's hook table because no operation class is known at this
    // point.
    op->getName().getImpl()->setInherentAttr(op, StringAttr::get(&Writing, "fastmath"),
                                             arith::FastMathFlagsAttr::get(&Writing, flags));
    if (FmaOp fma = oskel::dyn_cast<FmaOp>(op))
      fma.setRoundingmode(mode);
    // Keyed by name: a second operation of the same name would replace the first entry and leave
    // the map short of the size asserted below.
    expected[name.str()] = {flags, mode};
  };
  Value x = entry->getArgument(0), y = entry->getArgument(1), z = entry->getArgument(2),
        n = entry->getArgument(3);
// Each row of ops.def becomes a call of `add` picked by its family. The integer families expand to
// nothing, as they have no fast-math flags to carry.
#define MATH_OP(Class, Mnemonic, Family) MATH_ADD_##Family("math." Mnemonic)
#define MATH_ADD_UnaryFloat(name) add(name, {x}, {f32}, std::nullopt);
#define MATH_ADD_UnaryInt(name)
#define MATH_ADD_BinaryFloat(name) add(name, {x, y}, {f32}, std::nullopt);
#define MATH_ADD_TernaryFloat(name) add(name, {x, y, z}, {f32}, std::nullopt);
#define MATH_ADD_BinaryFloatInt(name) add(name, {x, n}, {f32}, std::nullopt);
#define MATH_ADD_TernaryFloatRounding(name) add(name, {x, y, z}, {f32}, arith::RoundingMode(1));
#define MATH_ADD_BinaryInt(name)
#define MATH_ADD_FloatClassify(name) add(name, {x}, {i1}, std::nullopt);
#define MATH_ADD_UnaryFloatTwoResult(name) add(name, {x}, {f32, f32}, std::nullopt);
#include <math_dialect/ops.def>
  // A second fused multiply-add without a rounding mode writes an absent reference.
  OperationState plain(loc, "math.fma");
  for (Value v : {x, y, z})
    plain.addOperands(v);
  plain.addTypes(f32);
  // Created without `add`, so it gets neither flags nor a map entry; an entry would overwrite the
  // one of the first math.fma.
  builder.create(plain);
  builder.create<fn::ReturnOp>(loc);
  ASSERT_EQ(expected.size(), 41u);

  std::string bytes;
  ASSERT_TRUE(oskel::succeeded(writeBytecode(module.getOperation(), bytes)));
  // The module is gone before reading starts, so the byte string is what carries the properties
  // across.
  module.getOperation()->destroy();

  OwningOpRef read = readBytecode(bytes, &Reading);
  ASSERT_TRUE(static_cast<bool>(read));
  unsigned seen = 0, fmaWithoutMode = 0;
  read->walk([&](Operation *op) {
    // Operations without the fast-math interface, such as the function and its return, are passed
    // over.
    auto iface = arith::ArithFastMathInterface(op);
    if (!iface)
      return;
    std::string name = op->getName().getStringRef().str();
    ASSERT_TRUE(expected.count(name)) << name;
    ASSERT_TRUE(static_cast<bool>(iface.getFastMathFlagsAttr())) << name;
    // A handle carried over from the writing context would fail here even if its flags were right.
    EXPECT_EQ(iface.getFastMathFlagsAttr().getContext(), &Reading);
    // Both math.fma operations share one name, so the missing mode is what tells them apart. The
    // early return keeps the plain one from being compared with the other's flags.
    if (FmaOp fma = oskel::dyn_cast<FmaOp>(op); fma && !fma.getRoundingmode()) {
      ++fmaWithoutMode;
      EXPECT_EQ(fma.getFastmath(), FMF::none);
      return;
    }
    ++seen;
    EXPECT_EQ(uint32_t(iface.getFastMathFlagsAttr().getValue()), uint32_t(expected[name].flags))
        << name;
    if (FmaOp fma = oskel::dyn_cast<FmaOp>(op)) {
      EXPECT_EQ(fma.getRoundingmode(), expected[name].mode);
    }
  });
  // A failed ASSERT inside the lambda leaves just that call, and an operation lost in the file is
  // never visited, so the totals are checked after the walk.
  EXPECT_EQ(seen, 41u);
  EXPECT_EQ(fmaWithoutMode, 1u);
}

} // namespace
