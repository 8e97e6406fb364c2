// Operations, blocks and regions: creation, use lists, replacement, erasure and walks.
#include "ContainerFixture.h"

#include <vector>

using namespace vorn;
using namespace testir;

namespace {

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
  user1->setOperand(0, b);
  EXPECT_EQ(a.getNumUses(), 1u);
  EXPECT_TRUE(b.hasOneUse());
  EXPECT_EQ(*b.getUsers().begin(), user1);
  a.replaceAllUsesWith(b);
  EXPECT_TRUE(a.use_empty());
  EXPECT_EQ(b.getNumUses(), 2u);
  EXPECT_EQ(user2->getOperand(0), b);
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
  EXPECT_EQ(body->size(), 1u);
}

TEST_F(OperationTest, ErasingADefinitionWithUsesLeavesNoDanglingOperand) {
  Operation *def = constant(1).getDefiningOp();
  Operation *user = builder.create<AddOneOp>(loc, def->getResult(0)).getOperation();
  def->erase();
  EXPECT_FALSE(user->getOperand(0));
}

TEST_F(OperationTest, WalksVisitNestedOperationsPostOrderAndStop) {
  Value a = constant(1);
  builder.create<AddOneOp>(loc, a);
  std::vector<std::string> names;
  container->walk(
      [&](Operation *op) { names.push_back(std::string(op->getName().getStringRef())); });
  EXPECT_EQ(names, (std::vector<std::string>{"test.const", "test.add_one", "test.container"}));
  int visited = 0;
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
  container->getRegion(0).walk([](Operation *op) { op->erase(); });
  EXPECT_TRUE(body->empty());
}

TEST_F(OperationTest, BlockOrderQueries) {
  Operation *first = constant(1).getDefiningOp();
  Operation *second = constant(2).getDefiningOp();
  EXPECT_TRUE(first->isBeforeInBlock(second));
  EXPECT_FALSE(second->isBeforeInBlock(first));
  second->moveBefore(first);
  EXPECT_TRUE(second->isBeforeInBlock(first));
  EXPECT_EQ(&body->front(), second);
}

TEST_F(OperationTest, CloneRemapsOperandsAndResults) {
  Value a = constant(1);
  Operation *add = builder.create<AddOneOp>(loc, a).getOperation();
  IRMapping mapping;
  Value b = constant(2);
  mapping.map(a, b);
  Operation *copy = builder.clone(*add, mapping);
  EXPECT_EQ(copy->getOperand(0), b);
  EXPECT_EQ(mapping.lookup(add->getResult(0)), copy->getResult(0));
  EXPECT_EQ(copy->getName(), add->getName());
}

TEST_F(OperationTest, UnregisteredNamesHaveDistinctIdentities) {
  context.allowUnregisteredDialects();
  OperationName a("foo.a", &context);
  OperationName b("foo.b", &context);
  EXPECT_FALSE(a.isRegistered());
  EXPECT_NE(a.getTypeID(), b.getTypeID());
  EXPECT_EQ(OperationName("foo.a", &context), a);
  EXPECT_NE(a.getTypeID(), TypeID::get<AddOneOp>());
  EXPECT_EQ(OperationName("test.add_one", &context).getTypeID(), TypeID::get<AddOneOp>());
}

} // namespace
