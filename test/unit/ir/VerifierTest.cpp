// The verifier on small hand-built IR: the trait chain stops at its first failure, operands must
// be defined before use, unregistered operations need the context's permission, and inherent
// attributes are either moved into the record or reported.
#include "ContainerFixture.h"

#include <string>
#include <vector>

using namespace vorn;
using namespace testir;

namespace {

class VerifierTest : public ContainerFixture {
protected:
  VerifierTest()
      : ContainerFixture([](VORNContext *context) -> Location {
          return FileLineColLoc::get(context, "v.mlir", 1, 1);
        }),
        handler(&context, [this](Diagnostic &diag) {
          messages.push_back(diag.str());
          return oskel::success();
        }) {
    i32 = builder.getI32Type();
  }

  Value constant(int64_t value, Type type = {}) {
    Type t = type ? type : i32;
    return builder.create<ConstOp>(loc, builder.getIntegerAttr(t, value), t)->getResult(0);
  }
  Operation *addOneGeneric(ValueRange operands, TypeRange results, unsigned regions = 0,
                           oskel::ArrayRef<NamedAttribute> attrs = {}) {
    OperationState state(loc, AddOneOp::getOperationName());
    state.addOperands(operands);
    state.addTypes(results);
    state.addAttributes(attrs);
    for (unsigned i = 0; i < regions; ++i)
      state.addRegion();
    return builder.create(state);
  }

  std::vector<std::string> messages;
  ScopedDiagnosticHandler handler;
  Type i32;
};

TEST_F(VerifierTest, WellFormedIRVerifies) {
  Value c = constant(1);
  builder.create<AddOneOp>(loc, c);
  EXPECT_TRUE(oskel::succeeded(verify(container)));
  EXPECT_TRUE(messages.empty());
}

TEST_F(VerifierTest, FirstFailingTraitStopsTheChain) {
  // Wrong region count, wrong operand count and mismatched types: only the first is reported.
  Value c = constant(1);
  Value d = constant(2, builder.getI64Type());
  addOneGeneric(ValueRange(oskel::ArrayRef<Value>({c, d})), TypeRange(builder.getF32Type()), 1);
  EXPECT_TRUE(oskel::failed(verify(container)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "'test.add_one' op requires zero regions, but found 1");
}

TEST_F(VerifierTest, ChainReachesTheTypeRelationOnlyAfterTheCounts) {
  Value c = constant(1);
  addOneGeneric(c, TypeRange(builder.getI64Type()));
  EXPECT_TRUE(oskel::failed(verify(container)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("requires the same type for all operands and results"),
            std::string::npos)
      << messages[0];
}

TEST_F(VerifierTest, RegionHookReportsAnInferredTypeMismatchWithTheLocation) {
  // Make the types agree for the trait chain but disagree with inference: impossible for a
  // same-type op, so check the inference path directly on a well-formed op with a changed
  // result type.
  Value c = constant(1);
  Operation *op = builder.create<AddOneOp>(loc, c).getOperation();
  op->getResult(0).setType(builder.getI64Type());
  c.setType(builder.getI64Type());
  // Inference now gives i64 for i64: consistent. Break it by retyping only the result.
  op->getResult(0).setType(builder.getI8Type());
  EXPECT_TRUE(oskel::failed(detail::verifyInferredResultTypes(op)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "'test.add_one' op inferred type(s) i64 are incompatible with return "
                         "type(s) of operation i8");
}

TEST_F(VerifierTest, RegionHookAndInterfacePathReportTheSameInferenceFailures) {
  // The region hook calls the class's inference directly; it must agree with the check through
  // the interface, message for message, on a mismatch and on an inference that cannot run.
  Value c = constant(1);
  Operation *retyped = builder.create<AddOneOp>(loc, c).getOperation();
  retyped->getResult(0).setType(builder.getI8Type());
  Operation *bare = addOneGeneric(ValueRange(), TypeRange(i32));
  for (Operation *op : {retyped, bare}) {
    messages.clear();
    EXPECT_TRUE(oskel::failed(op->getName().verifyRegionInvariants(op)));
    std::vector<std::string> fromHook = messages;
    messages.clear();
    EXPECT_TRUE(oskel::failed(detail::verifyInferredResultTypes(op)));
    EXPECT_EQ(fromHook, messages);
    EXPECT_EQ(fromHook.size(), 1u);
  }
}

TEST_F(VerifierTest, InferenceThatCannotRunIsStillReported) {
  // No operand: inference fails silently, so the check reports it itself.
  Operation *op = addOneGeneric(ValueRange(), TypeRange(i32));
  EXPECT_TRUE(oskel::failed(detail::verifyInferredResultTypes(op)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "'test.add_one' op failed to infer returned types");
}

TEST_F(VerifierTest, OperandsMustBeDefinedBeforeUse) {
  Value c = constant(1);
  Operation *user = builder.create<AddOneOp>(loc, c).getOperation();
  c.getDefiningOp()->moveAfter(user);
  EXPECT_TRUE(oskel::failed(verify(container)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "'test.add_one' op operand #0 does not dominate this use");
}

TEST_F(VerifierTest, ValuesOfEnclosingBlocksAreVisibleInNestedRegions) {
  Value c = constant(1);
  OperationState state(loc, ContainerOp::getOperationName());
  state.addRegion();
  Operation *inner = builder.create(state);
  Block *innerBody = &inner->getRegion(0).emplaceBlock();
  OpBuilder nested(&context);
  nested.setInsertionPointToEnd(innerBody);
  nested.create<AddOneOp>(loc, c);
  EXPECT_TRUE(oskel::succeeded(verify(container)));
  // The reverse, a nested value used outside, is rejected.
  Value hidden = nested.create<AddOneOp>(loc, c)->getResult(0);
  builder.create<AddOneOp>(loc, hidden);
  EXPECT_TRUE(oskel::failed(verify(container)));
}

TEST_F(VerifierTest, UnregisteredOperationsNeedPermission) {
  OperationState state(loc, "other.op");
  builder.create(state);
  EXPECT_TRUE(oskel::failed(verify(container)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("'other.op' op is not registered"), std::string::npos);
  messages.clear();
  context.allowUnregisteredDialects();
  EXPECT_TRUE(oskel::succeeded(verify(container)));
  EXPECT_TRUE(messages.empty());
}

TEST_F(VerifierTest, AcceptedInherentEntriesMoveIntoTheRecord) {
  Value c = constant(1);
  NamedAttribute tag = builder.getNamedAttr("tag", builder.getStringAttr("ok"));
  NamedAttribute other = builder.getNamedAttr("note", builder.getUnitAttr());
  Operation *op = addOneGeneric(c, TypeRange(i32), 0, {tag, other});
  EXPECT_EQ(op->getPropertiesAs<AddOneProperties>().tag, tag.getValue());
  EXPECT_FALSE(op->getAttr("tag"));
  EXPECT_TRUE(op->getAttr("note"));
  EXPECT_TRUE(oskel::succeeded(verify(container)));
}

TEST_F(VerifierTest, RejectedInherentEntriesStayAndAreReported) {
  Value c = constant(1);
  NamedAttribute bad = builder.getNamedAttr("tag", builder.getI32IntegerAttr(3));
  Operation *op = addOneGeneric(c, TypeRange(i32), 0, {bad});
  EXPECT_FALSE(op->getPropertiesAs<AddOneProperties>().tag);
  EXPECT_EQ(op->getAttr("tag"), bad.getValue());
  EXPECT_TRUE(oskel::failed(verify(container)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "'test.add_one' op attribute 'tag' must be a string");
}

TEST_F(VerifierTest, TraitVerifiersAreSafeOnAnyCounts) {
  // Each verifier on an operation with no operands, no results and no regions.
  context.allowUnregisteredDialects();
  OperationState state(loc, "other.empty");
  Operation *op = builder.create(state);
  EXPECT_TRUE(oskel::succeeded(OpTrait::impl::verifySameOperandsAndResultType(op)));
  EXPECT_TRUE(oskel::succeeded(OpTrait::impl::verifySameOperandsAndResultShape(op)));
  EXPECT_TRUE(oskel::succeeded(OpTrait::impl::verifyElementwise(op)));
  EXPECT_TRUE(oskel::failed(OpTrait::impl::verifyOneResult(op)));
  EXPECT_TRUE(oskel::failed(OpTrait::impl::verifyNOperands(op, 2)));
  EXPECT_TRUE(oskel::succeeded(OpTrait::impl::verifyZeroRegions(op)));
  EXPECT_EQ(messages,
            (std::vector<std::string>{"'other.empty' op requires 1 result, but found 0",
                                      "'other.empty' op requires 2 operands, but found 0"}));
}

TEST_F(VerifierTest, ElementwiseRejectsMixingScalarsWithShapes) {
  context.allowUnregisteredDialects();
  int64_t four[] = {4};
  int64_t five[] = {5};
  Type v4 = VectorType::get(four, i32);
  Type v5 = VectorType::get(five, i32);
  Value scalar = constant(1);
  struct Row {
    Type operandType;
    Type resultType;
    bool ok;
  };
  // Operands are block arguments of the right types.
  const Row rows[] = {
      {i32, i32, true}, {v4, v4, true}, {i32, v4, false}, {v4, i32, false}, {v4, v5, false}};
  (void)scalar;
  for (const Row &row : rows) {
    BlockArgument arg = body->addArgument(row.operandType, loc);
    OperationState state(loc, "other.ew");
    state.addOperands(Value(arg));
    state.addTypes(row.resultType);
    Operation *op = Operation::create(state);
    messages.clear();
    EXPECT_EQ(oskel::succeeded(OpTrait::impl::verifyElementwise(op)), row.ok);
    EXPECT_EQ(messages.size(), row.ok ? 0u : 1u);
    op->destroy();
  }
}

} // namespace
