// Operations, blocks and regions: creation, use lists, replacement, erasure and walks.
#include "ContainerFixture.h"

#include <vector>

using namespace vorn;
using namespace testir;

namespace {

// Builds small graphs of test operations in the container's body and checks the links between them
// as operands change and as operations are erased, moved, cloned or destroyed with their block.
// The `constant` helper supplies most input values by inserting a `test.const` through the
// fixture's builder and handing back its only result. Builder, body and container are shared by
// the helper and the tests, so expected block sizes and walk orders count each constant made along
// the way. A parameterised suite runs on the same fixture for operations of varying result and
// region counts.
class OperationTest : public ContainerFixture {
protected:
  Value constant(int64_t value) {
    Type i32 = builder.getI32Type();
    return builder.create<ConstOp>(loc, builder.getIntegerAttr(i32, value), i32)->getResult(0);
  }
};

TEST_F(OperationTest, CreatedOperationsCarryTheirParts) {
  Value c = constant(3);
  AddOneOp add = builder.create<AddOneOp>(loc, c);
  ASSERT_TRUE(add);
  Operation *op = add.getOperation();
  EXPECT_EQ(op->getName().getStringRef(), "test.add_one");
  EXPECT_TRUE(op->isRegistered());
  EXPECT_EQ(op->getNumOperands(), 1u);
  EXPECT_EQ(op->getOperand(0), c);
  EXPECT_EQ(op->getNumResults(), 1u);
  EXPECT_EQ(op->getResult(0).getType(), builder.getI32Type());
  EXPECT_EQ(op->getResult(0).getDefiningOp(), op);
  EXPECT_EQ(op->getBlock(), body);
  EXPECT_EQ(op->getParentOp(), container);
  EXPECT_EQ(op->getPropertiesStorageSize(), int(sizeof(AddOneProperties)));
  EXPECT_TRUE(oskel::isa<AddOneOp>(op));
  EXPECT_FALSE(oskel::isa<ConstOp>(op));
}

TEST_F(OperationTest, UseListsFollowOperandChanges) {
  Value a = constant(1);
  Value b = constant(2);
  Operation *user1 = builder.create<AddOneOp>(loc, a).getOperation();
  Operation *user2 = builder.create<AddOneOp>(loc, a).getOperation();
  EXPECT_EQ(a.getNumUses(), 2u);
  // Moves a single use: the counts of a and b go from 2 and 0 to 1 and 1.
  user1->setOperand(0, b);
  EXPECT_EQ(a.getNumUses(), 1u);
  EXPECT_TRUE(b.hasOneUse());
  EXPECT_EQ(*b.getUsers().begin(), user1);
  // Only user2 still reads a, so this moves one more use and b ends up with two.
  a.replaceAllUsesWith(b);
  EXPECT_TRUE(a.use_empty());
  EXPECT_EQ(b.getNumUses(), 2u);
  EXPECT_EQ(user2->getOperand(0), b);
  // The exception is given by user: user1 keeps b, while user2 goes back to a.
  b.replaceAllUsesExcept(a, user1);
  EXPECT_EQ(user1->getOperand(0), b);
  EXPECT_EQ(user2->getOperand(0), a);
}

TEST_F(OperationTest, ErasingAUserReleasesItsUses) {
  Value a = constant(1);
  Operation *user = builder.create<AddOneOp>(loc, a).getOperation();
  EXPECT_EQ(a.getNumUses(), 1u);
  user->erase();
  EXPECT_TRUE(a.use_empty());
  // The constant is what remains: erasing a user removes it from the block but leaves the
  // definition of its operand alone.
  EXPECT_EQ(body->size(), 1u);
}

TEST_F(OperationTest, ErasingADefinitionWithUsesLeavesNoDanglingOperand) {
  Operation *def = constant(1).getDefiningOp();
  Operation *user = builder.create<AddOneOp>(loc, def->getResult(0)).getOperation();
  // The definition goes while it still has a user. The user survives and its operand then reads as
  // null, so code that reads operands after such an erase has to expect a null value.
  def->erase();
  EXPECT_FALSE(user->getOperand(0));
}

TEST_F(OperationTest, WalksVisitNestedOperationsPostOrderAndStop) {
  Value a = constant(1);
  builder.create<AddOneOp>(loc, a);
  std::vector<std::string> names;
  // A callback without a result visits everything. The container is part of its own walk and comes
  // last, after the operations in its body.
  container->walk(
      [&](Operation *op) { names.push_back(std::string(op->getName().getStringRef())); });
  EXPECT_EQ(names, (std::vector<std::string>{"test.const", "test.add_one", "test.container"}));
  int visited = 0;
  // A callback that returns a WalkResult can end the walk. The interrupt comes at the first
  // operation, so the count stays at 1 although three could be visited.
  WalkResult result = container->walk([&](Operation *) -> WalkResult {
    ++visited;
    return WalkResult::interrupt();
  });
  EXPECT_TRUE(result.wasInterrupted());
  EXPECT_EQ(visited, 1);
}

TEST_F(OperationTest, WalkToleratesErasingTheVisitedOperation) {
  for (int i = 0; i < 4; ++i)
    constant(i);
  // The walk starts at the region, so the container itself is not handed to the callback and
  // erased. The step to the next operation must not depend on the current one, which is gone when
  // the callback returns.
  container->getRegion(0).walk([](Operation *op) { op->erase(); });
  EXPECT_TRUE(body->empty());
}

TEST_F(OperationTest, BlockOrderQueries) {
  Operation *first = constant(1).getDefiningOp();
  Operation *second = constant(2).getDefiningOp();
  EXPECT_TRUE(first->isBeforeInBlock(second));
  EXPECT_FALSE(second->isBeforeInBlock(first));
  // Both order queries were answered before this move, so an order remembered from them must not
  // be used afterwards.
  second->moveBefore(first);
  EXPECT_TRUE(second->isBeforeInBlock(first));
  EXPECT_EQ(&body->front(), second);
}

TEST_F(OperationTest, CloneRemapsOperandsAndResults) {
  Value a = constant(1);
  Operation *add = builder.create<AddOneOp>(loc, a).getOperation();
  IRMapping mapping;
  Value b = constant(2);
  // Seeds the mapping so that the copy reads b where the original reads a. Cloning then adds the
  // pair of old and new result, which the lookup below finds.
  mapping.map(a, b);
  Operation *copy = builder.clone(*add, mapping);
  EXPECT_EQ(copy->getOperand(0), b);
  EXPECT_EQ(mapping.lookup(add->getResult(0)), copy->getResult(0));
  EXPECT_EQ(copy->getName(), add->getName());
}

// Results of operations with several results, with and without regions, and with a properties
// record: each result knows its owner and number, ranges list them in order, and the record is
// storage of its own.
struct ResultShape {
  unsigned NumResults;
  unsigned NumRegions;
};
class OperationResultShapes : public OperationTest,
                              public ::testing::WithParamInterface<ResultShape> {};

TEST_P(OperationResultShapes, ResultsKnowOwnerNumberAndUses) {
  // The "other" operations below belong to no loaded dialect, so the context has to allow
  // unregistered ones before they are created.
  context.allowUnregisteredDialects();
  ResultShape shape = GetParam();
  oskel::SmallVector<Type, 8> types;
  // Each result gets its own width, i8 up to i14 for seven results, so a result read from the
  // wrong place shows up as a wrong type.
  for (unsigned i = 0; i < shape.NumResults; ++i)
    types.push_back(builder.getIntegerType(8 + i));
  Value input = constant(4);
  OperationState state(loc, "other.multi");
  state.addOperands(ValueRange(input));
  state.addTypes(types);
  for (unsigned i = 0; i < shape.NumRegions; ++i)
    state.addRegion();
  Operation *op = builder.create(state);
  ASSERT_EQ(op->getNumResults(), shape.NumResults);
  ASSERT_EQ(op->getNumRegions(), shape.NumRegions);
  EXPECT_EQ(op->getOperand(0), input);
  ValueRange results(op->getResults());
  for (unsigned i = 0; i < shape.NumResults; ++i) {
    OpResult result = op->getResult(i);
    EXPECT_EQ(result.getOwner(), op);
    EXPECT_EQ(result.getResultNumber(), i);
    EXPECT_EQ(result.getType(), types[i]);
    EXPECT_EQ(op->getResults()[i], result);
    EXPECT_EQ(results[i], result);
    EXPECT_EQ(op->getResultTypes()[i], types[i]);
  }
  // Without this guard the size and index arithmetic below would ask for a result 1 that shapes
  // with fewer than two results do not have.
  if (shape.NumResults > 1) {
    ValueRange rest = results.drop_front();
    ASSERT_EQ(rest.size(), shape.NumResults - 1);
    EXPECT_EQ(rest[0], op->getResult(1));
    EXPECT_EQ(rest[rest.size() - 1], op->getResult(shape.NumResults - 1));
  }
  // Holds for zero results too, where nothing is dropped from an already empty range.
  EXPECT_TRUE(results.drop_front(shape.NumResults).empty());
  // A user of every result, in reverse order, sees each through its own use list.
  oskel::SmallVector<Value, 8> reversed;
  // The decrement sits in the condition because the index is unsigned: for two results the body
  // sees 1, then 0, and for none it does not run.
  for (unsigned i = shape.NumResults; i-- > 0;)
    reversed.push_back(op->getResult(i));
  OperationState userState(loc, "other.user");
  userState.addOperands(ValueRange(oskel::ArrayRef<Value>(reversed)));
  Operation *user = builder.create(userState);
  for (unsigned i = 0; i < shape.NumResults; ++i) {
    EXPECT_TRUE(op->getResult(i).hasOneUse());
    // With seven results, result 0 is operand 6 of the user and result 6 is operand 0.
    EXPECT_EQ(op->getResult(i).getUses().begin()->getOperandNumber(), shape.NumResults - 1 - i);
    EXPECT_EQ(user->getOperand(shape.NumResults - 1 - i).getDefiningOp(), op);
  }
  for (Region &region : op->getRegions())
    EXPECT_EQ(region.getParentOp(), op);
}

// The shapes cover no results, a single one, two with a region, and seven with two regions.
INSTANTIATE_TEST_SUITE_P(OperationTest, OperationResultShapes,
                         ::testing::Values(ResultShape{0, 0}, ResultShape{1, 0}, ResultShape{2, 1},
                                           ResultShape{7, 2}));

TEST_F(OperationTest, PropertiesRecordIsApartFromResultsAndOperands) {
  Value input = constant(1);
  AddOneOp add = builder.create<AddOneOp>(loc, input);
  Operation *op = add.getOperation();
  Attribute tag = builder.getI32IntegerAttr(9);
  op->getPropertiesAs<AddOneProperties>().tag = tag;
  EXPECT_EQ(op->getResult(0).getType(), builder.getI32Type());
  EXPECT_EQ(op->getResult(0).getOwner(), op);
  EXPECT_TRUE(op->getResult(0).use_empty());
  EXPECT_EQ(op->getOperand(0), input);
  EXPECT_EQ(op->getPropertiesAs<AddOneProperties>().tag, tag);
  // Adding a user changes the use list of the result, which must not disturb the record stored in
  // the same operation.
  Operation *user = builder.create<AddOneOp>(loc, op->getResult(0)).getOperation();
  EXPECT_EQ(op->getPropertiesAs<AddOneProperties>().tag, tag);
  EXPECT_EQ(user->getOperand(0).getDefiningOp(), op);
}

// Destroying a block whose values are used before their definition, from nested regions, and from
// another block that stays: nothing is left pointing at destroyed operations.
TEST_F(OperationTest, DestroyingABlockLeavesNoUseBehind) {
  context.allowUnregisteredDialects();
  Region &region = container->getRegion(0);
  Block *doomed = new Block();
  // The doomed block goes in front of body, which stays in the region and later holds the outside
  // users.
  region.push_front(doomed);
  builder.setInsertionPointToEnd(doomed);
  Value early = constant(1);
  OperationState nestState(loc, "other.nest");
  nestState.addRegion();
  Operation *nest = builder.create(nestState);
  Operation *forward = builder.create<AddOneOp>(loc, early).getOperation();
  Value late = builder.create<AddOneOp>(loc, early)->getResult(0);
  // The earlier operation now uses a value defined after it.
  forward->setOperand(0, late);
  // A second builder fills the nested block, so the outer builder's insertion point is not moved.
  OpBuilder inner(&context);
  inner.setInsertionPointToEnd(&nest->getRegion(0).emplaceBlock());
  inner.create<AddOneOp>(loc, late);
  BlockArgument arg = doomed->addArgument(builder.getI32Type(), loc);
  inner.create<AddOneOp>(loc, arg);
  // Users in the block that stays.
  builder.setInsertionPointToEnd(body);
  Operation *outsideUser = builder.create<AddOneOp>(loc, late).getOperation();
  Operation *argUser = builder.create<AddOneOp>(loc, arg).getOperation();
  // At this point `late` is used by an earlier operation of the same block, by one nested in
  // `nest` and by one in body, so no single order of destruction would reach all users before the
  // definition.
  doomed->erase();
  EXPECT_FALSE(outsideUser->getOperand(0));
  EXPECT_FALSE(argUser->getOperand(0));
  EXPECT_EQ(region.getNumBlocks(), 1u);
  // Only the two outside users are in body; everything else was created in the doomed block or
  // nested inside it.
  EXPECT_EQ(body->size(), 2u);
}

TEST_F(OperationTest, UnregisteredNamesHaveDistinctIdentities) {
  context.allowUnregisteredDialects();
  OperationName a("foo.a", &context);
  OperationName b("foo.b", &context);
  EXPECT_FALSE(a.isRegistered());
  // Neither name has an operation class behind it, yet each gets an identity of its own, and
  // asking for the same name again gives an equal name.
  EXPECT_NE(a.getTypeID(), b.getTypeID());
  EXPECT_EQ(OperationName("foo.a", &context), a);
  EXPECT_NE(a.getTypeID(), TypeID::get<AddOneOp>());
  EXPECT_EQ(OperationName("test.add_one", &context).getTypeID(), TypeID::get<AddOneOp>());
}

} // namespace
