// Folding: the fold hook through Operation::fold, and the driver on small IR: constants feed
// folds, results are materialised by the dialect, uses are replaced and dead constants removed.
#include "ContainerFixture.h"

using namespace vorn;
using namespace testir;

namespace {

class FoldTest : public ContainerFixture {
protected:
  FoldTest() { i32 = builder.getI32Type(); }

  Value constant(Attribute value, Type type) {
    return builder.create<ConstOp>(loc, value, type)->getResult(0);
  }

  Type i32;
};

TEST_F(FoldTest, FoldHookAppendsTheAnswerAfterExistingEntries) {
  Value c = constant(builder.getIntegerAttr(i32, 4), i32);
  Operation *add = builder.create<AddOneOp>(loc, c).getOperation();
  oskel::SmallVector<OpFoldResult, 2> results;
  results.push_back(OpFoldResult(c));
  Attribute operands[] = {builder.getIntegerAttr(i32, 4)};
  EXPECT_TRUE(oskel::succeeded(add->fold(operands, results)));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].getAttribute(), Attribute(builder.getIntegerAttr(i32, 5)));
  // Without a constant operand the fold declines and leaves the list alone.
  Attribute none[] = {Attribute()};
  EXPECT_TRUE(oskel::failed(add->fold(none, results)));
  EXPECT_EQ(results.size(), 2u);
}

TEST_F(FoldTest, DriverFoldsAChainAndRemovesDeadConstants) {
  Value c = constant(builder.getIntegerAttr(i32, 1), i32);
  Value a = builder.create<AddOneOp>(loc, c)->getResult(0);
  Value b = builder.create<AddOneOp>(loc, a)->getResult(0);
  Operation *sink = builder.create<SinkOp>(loc, ValueRange(b)).getOperation();
  FoldStatistics stats;
  EXPECT_TRUE(applyFolding(container, &stats));
  // One constant feeding the sink is all that is left.
  ASSERT_EQ(body->size(), 2u);
  Operation *constOp = sink->getOperand(0).getDefiningOp();
  ASSERT_TRUE(constOp);
  EXPECT_TRUE(oskel::isa<ConstOp>(constOp));
  EXPECT_EQ(getConstantValue(sink->getOperand(0)), Attribute(builder.getIntegerAttr(i32, 3)));
  EXPECT_EQ(stats.foldedOps, 2u);
  // A second run finds nothing to do.
  EXPECT_FALSE(applyFolding(container));
}

TEST_F(FoldTest, FoldIsSkippedWhenTheDialectCannotMaterialise) {
  // The test dialect materialises integers only; a fold to a float attribute stays unapplied.
  Type f32 = builder.getF32Type();
  Value c = constant(builder.getF32FloatAttr(1.0f), f32);
  Operation *add = builder.create<AddOneOp>(loc, c).getOperation();
  builder.create<SinkOp>(loc, ValueRange(add->getResult(0)));
  EXPECT_FALSE(applyFolding(container));
  EXPECT_EQ(body->size(), 3u);
}

TEST_F(FoldTest, UnusedOperationsWithoutEffectsAreErasedAndEffectsAreKept) {
  Value c = constant(builder.getIntegerAttr(i32, 1), i32);
  builder.create<AddOneOp>(loc, c);
  builder.create<SinkOp>(loc, ValueRange());
  EXPECT_TRUE(applyFolding(container));
  ASSERT_EQ(body->size(), 1u);
  EXPECT_TRUE(oskel::isa<SinkOp>(&body->front()));
}

TEST_F(FoldTest, DriverIsDeterministic) {
  auto build = [&] {
    body->clear();
    Value c = constant(builder.getIntegerAttr(i32, 10), i32);
    for (int i = 0; i < 5; ++i) {
      Value a = builder.create<AddOneOp>(loc, c)->getResult(0);
      builder.create<SinkOp>(loc, ValueRange(a));
    }
  };
  auto snapshot = [&] {
    std::vector<int64_t> values;
    for (Operation &op : *body)
      if (auto cst = oskel::dyn_cast<ConstOp>(&op))
        values.push_back(oskel::cast<IntegerAttr>(cst->getAttr("value")).getInt());
    return values;
  };
  build();
  applyFolding(container);
  std::vector<int64_t> first = snapshot();
  build();
  applyFolding(container);
  EXPECT_EQ(snapshot(), first);
  EXPECT_EQ(first.size(), 5u);
}

} // namespace
