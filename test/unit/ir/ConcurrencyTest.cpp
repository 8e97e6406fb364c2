// One context used from eight threads at once: each thread builds, verifies and folds its own IR,
// so name lookups, uniquing, kind records and diagnostics are exercised concurrently.
#include "TestOps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vorn;
using namespace testir;

namespace {

TEST(Concurrency, EightThreadsBuildVerifyAndFoldInOneContext) {
  VORNContext context;
  context.getOrLoadDialect<TestDialect>();
  context.allowUnregisteredDialects();
  std::atomic<int> failures{0};
  std::atomic<int> diagnostics{0};
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &) {
    ++diagnostics;
    return oskel::success();
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      Location loc = FileLineColLoc::get(&context, "t.mlir", unsigned(t), 0);
      OperationState state(loc, ContainerOp::getOperationName());
      state.addRegion();
      Operation *container = Operation::create(state);
      Block *body = &container->getRegion(0).emplaceBlock();
      OpBuilder builder(&context);
      builder.setInsertionPointToEnd(body);
      Type type = builder.getIntegerType(unsigned(16 + t % 3));
      Value v = builder.create<ConstOp>(loc, builder.getIntegerAttr(type, t), type)->getResult(0);
      for (int i = 0; i < 200; ++i)
        v = builder.create<AddOneOp>(loc, v)->getResult(0);
      builder.create<SinkOp>(loc, ValueRange(v));
      // An unregistered operation name per thread, created concurrently.
      OperationState other(loc, "other.op" + std::to_string(t % 2));
      builder.create(other);
      if (oskel::failed(verify(container)))
        ++failures;
      applyFolding(container);
      Attribute folded = getConstantValue(body->front().getResult(0));
      if (folded != Attribute(IntegerAttr::get(type, t + 200)))
        ++failures;
      // An error from each thread goes through the shared engine.
      (void)emitError(loc, "thread done");
      container->destroy();
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(diagnostics.load(), 8);
}

// Locations are made from several threads over overlapping positions, enough of them that the
// table grows while others look up: each position must still give exactly one object.
TEST(Concurrency, LocationsStayUniqueWhileTheTableGrows) {
  VORNContext context;
  constexpr unsigned kThreads = 8, kLines = 4000;
  std::vector<std::vector<FileLineColLoc>> made(kThreads);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Half the threads walk forward and half backward, so lookups meet insertions.
      for (unsigned i = 0; i < kLines; ++i) {
        unsigned line = t % 2 ? kLines - 1 - i : i;
        made[t].push_back(FileLineColLoc::get(&context, t % 4 < 2 ? "a.vorn" : "b.vorn", line, 7));
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  for (unsigned t = 0; t < kThreads; ++t)
    for (unsigned i = 0; i < kLines; ++i) {
      FileLineColLoc loc = made[t][i];
      unsigned line = t % 2 ? kLines - 1 - i : i;
      ASSERT_EQ(loc.getLine(), line);
      ASSERT_EQ(loc.getColumn(), 7u);
      ASSERT_EQ(loc.getFilename().getValue(), t % 4 < 2 ? "a.vorn" : "b.vorn");
      // A thread of the other direction with the same file made the same object.
      unsigned partner = t ^ 1;
      ASSERT_EQ(loc, made[partner][kLines - 1 - i]);
      ASSERT_EQ(loc, FileLineColLoc::get(&context, loc.getFilename(), line, 7));
    }
  EXPECT_NE(made[0][0], made[2][0]);
  EXPECT_NE(made[0][0], made[0][1]);
  EXPECT_TRUE(oskel::isa<LocationAttr>(Attribute(made[0][0])));
}

} // namespace
