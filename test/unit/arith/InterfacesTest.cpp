// The fast-math and rounding-mode operation interfaces on an operation class that models them:
// the tables hold the class's functions in order, and an operation without them has none.
#include "DialectTestSupport.h"

namespace vorn::testing {
namespace {

using namespace vorn::arith;

// An operation that keeps its flags and mode as discardable attributes, enough to model both
// interfaces.
class FlaggedOp : public Op<FlaggedOp, OpTrait::ZeroRegions, OpTrait::ZeroResults,
                            ArithRoundingModeInterface::Trait, ArithFastMathInterface::Trait> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "test.flagged"; }
  static oskel::StringRef getFastMathAttrName() { return "fastmath"; }
  static oskel::StringRef getRoundingModeAttrName() { return "roundingmode"; }
  // Null when the entry is absent or holds another kind of attribute. The interface reaches this
  // function through the table built for the class.
  FastMathFlagsAttr getFastMathFlagsAttr() {
    return getOperation()->getAttrOfType<FastMathFlagsAttr>("fastmath");
  }
  RoundingModeAttr getRoundingModeAttr() {
    return getOperation()->getAttrOfType<RoundingModeAttr>("roundingmode");
  }
};

class TestDialect : public Dialect {
public:
  explicit TestDialect(VORNContext *context)
      : Dialect("test", context, TypeID::get<TestDialect>()) {
    addOperations<FlaggedOp>();
  }
  static oskel::StringRef getDialectNamespace() { return "test"; }
};

class ArithInterfaces : public DialectTest {
protected:
  // Loading the dialect registers `FlaggedOp`, so it must come before `makeFlagged`, whose
  // operations get their interfaces from the registered name.
  ArithInterfaces() { context.getOrLoadDialect<TestDialect>(); }
  // A null argument leaves the entry out altogether instead of storing a null one, which is how
  // the tests below obtain an operation with unset attributes.
  Operation *makeFlagged(Attribute flags, Attribute mode) {
    OperationState state(loc, FlaggedOp::getOperationName());
    if (flags)
      state.addAttribute("fastmath", flags);
    if (mode)
      state.addAttribute("roundingmode", mode);
    return builder.create(state);
  }
};

TEST_F(ArithInterfaces, ReadTheOperationsOwnAttributes) {
  FastMathFlagsAttr flags = FastMathFlagsAttr::get(&context, FastMathFlags::contract);
  RoundingModeAttr mode = RoundingModeAttr::get(&context, RoundingMode::toward_zero);
  Operation *op = makeFlagged(flags, mode);

  // Constructing the interface from an operation looks up its table; the result is null if the
  // operation lacks the interface, so it is tested before use.
  ArithFastMathInterface fastMath(op);
  ASSERT_TRUE(fastMath);
  EXPECT_EQ(fastMath.getFastMathFlagsAttr(), flags);
  EXPECT_EQ(fastMath.getFastMathAttrName(), "fastmath");
  ArithRoundingModeInterface rounding(op);
  ASSERT_TRUE(rounding);
  EXPECT_EQ(rounding.getRoundingModeAttr(), mode);
  EXPECT_EQ(rounding.getRoundingModeAttrName(), "roundingmode");
}

TEST_F(ArithInterfaces, UnsetAttributesReadAsNull) {
  // The interfaces themselves are present here. Only the attributes are missing, so each reader is
  // called and returns null.
  Operation *op = makeFlagged(Attribute(), Attribute());
  EXPECT_FALSE(ArithFastMathInterface(op).getFastMathFlagsAttr());
  EXPECT_FALSE(ArithRoundingModeInterface(op).getRoundingModeAttr());
}

TEST_F(ArithInterfaces, TablesAreInTraitOrderAndFunctionOrder) {
  Operation *op = makeFlagged(Attribute(), Attribute());
  const vorn::detail::InterfaceMap &map = op->getName().getImpl()->getInterfaceMap();
  // The class lists four traits but only the two interfaces take an entry; `ZeroRegions` and
  // `ZeroResults` add none.
  EXPECT_EQ(map.size(), 2u);
  auto *table = op->getName().getInterface<ArithFastMathInterface>();
  // Stops the test before the table is read through a null pointer.
  ASSERT_NE(table, nullptr);
  // Two words: the attribute reader, then the name.
  static_assert(sizeof(*table) == 2 * sizeof(void *));
  using Model = vorn::arith::detail::ArithFastMathInterfaceInterfaceTraits::Model<FlaggedOp>;
  // The slot must hold the very function generated for `FlaggedOp`. The name function below needs
  // no operation, so it can be called straight from the table.
  EXPECT_EQ(table->getFastMathFlagsAttr, &Model::getFastMathFlagsAttr);
  EXPECT_EQ(table->getFastMathAttrName(), "fastmath");
  EXPECT_TRUE(op->getName().hasTrait<ArithFastMathInterface::Trait>());
  EXPECT_TRUE(op->getName().hasTrait<ArithRoundingModeInterface::Trait>());
}

TEST_F(ArithInterfaces, OperationsWithoutThemAnswerNull) {
  // A registered operation that carries neither interface. Conversion has to yield a null
  // interface and `isa` has to say no, so callers can probe any operation this way.
  ConstantOp constant = ConstantOp::materialize(builder, FloatAttr::get(builder.getF32Type(), 1.0),
                                                builder.getF32Type(), loc);
  ASSERT_TRUE(constant);
  EXPECT_FALSE(ArithFastMathInterface(constant.getOperation()));
  EXPECT_FALSE(ArithRoundingModeInterface(constant.getOperation()));
  EXPECT_FALSE(oskel::isa<ArithFastMathInterface>(constant.getOperation()));
}

} // namespace
} // namespace vorn::testing
