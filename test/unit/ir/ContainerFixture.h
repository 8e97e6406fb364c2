// The fixture of the IR core tests that build operations: a context with the test dialect loaded,
// a container operation with one empty block, and a builder at the end of that block.
#pragma once

#include "TestOps.h"

#include <gtest/gtest.h>

namespace testir {

class ContainerFixture : public ::testing::Test {
protected:
  // Every operation built here carries `loc`; the default is the unknown location.
  explicit ContainerFixture(Location (*makeLoc)(VORNContext *) = unknownLoc)
      : loc(makeLoc(&context)) {
    context.getOrLoadDialect<TestDialect>();
    OperationState state(loc, ContainerOp::getOperationName());
    state.addRegion();
    container = Operation::create(state);
    body = &container->getRegion(0).emplaceBlock();
    builder.setInsertionPointToEnd(body);
  }
  ~ContainerFixture() override { container->destroy(); }

  static Location unknownLoc(VORNContext *context) { return UnknownLoc::get(context); }

  VORNContext context;
  Location loc;
  OpBuilder builder{&context};
  Operation *container = nullptr;
  Block *body = nullptr;
};

} // namespace testir
