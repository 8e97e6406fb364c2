// One context used from eight threads at once: each thread builds, verifies and folds its own IR,
// so name lookups, uniquing, kind records and diagnostics are exercised concurrently.
#include "TestOps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// A chain of AddOneOp from a constant inside a fresh container, checked link by link later.
Operation *buildChain(VORNContext &context, int seed, int length) {
  Location loc = FileLineColLoc::get(&context, "chain.vorn", unsigned(seed), 1);
  OperationState state(loc, ContainerOp::getOperationName());
  state.addRegion();
  Operation *container = Operation::create(state);
  OpBuilder builder(&context);
  builder.setInsertionPointToEnd(&container->getRegion(0).emplaceBlock());
  Type type = builder.getIntegerType(32);
  Value v = builder.create<ConstOp>(loc, builder.getIntegerAttr(type, seed), type)->getResult(0);
  for (int i = 0; i < length; ++i)
    v = builder.create<AddOneOp>(loc, v)->getResult(0);
  return container;
}

// Every operation after the constant uses the one before it, and nothing else.
bool chainIntact(Operation *container, int seed, int length) {
  Block &body = container->getRegion(0).front();
  Operation *previous = nullptr;
  int count = 0;
  for (Operation &op : body) {
    if (previous) {
      if (op.getNumOperands() != 1 || op.getOperand(0) != previous->getResult(0) ||
          !previous->getResult(0).hasOneUse())
        return false;
    } else if (getConstantValue(op.getResult(0)) !=
               Attribute(IntegerAttr::get(op.getResult(0).getType(), seed))) {
      return false;
    }
    if (op.getLoc() !=
        Location(FileLineColLoc::get(container->getContext(), "chain.vorn", unsigned(seed), 1)))
      return false;
    previous = &op;
    ++count;
  }
  return count == length + 1;
}

// Operations made by one thread and destroyed by another: freed memory crosses threads while
// both keep creating, and every chain made afterwards must still be whole.
TEST(Concurrency, OperationsDestroyedByAnotherThreadLeaveLaterOnesWhole) {
  VORNContext context;
  context.getOrLoadDialect<TestDialect>();
  constexpr int kRounds = 20, kLength = 150;
  std::atomic<int> failures{0};
  std::vector<Operation *> handOff[2];
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&, t] {
        // The other thread's chains of the last round are destroyed here.
        for (Operation *container : handOff[t ^ 1])
          container->destroy();
        std::vector<Operation *> mine;
        for (int k = 0; k < 3; ++k) {
          int seed = round * 8 + t * 4 + k;
          mine.push_back(buildChain(context, seed, kLength + k));
          if (!chainIntact(mine.back(), seed, kLength + k))
            ++failures;
        }
        handOff[t ^ 1].swap(mine);
      });
    for (std::thread &thread : threads)
      thread.join();
    // Each slot now holds the chains made for the other thread to destroy.
    std::swap(handOff[0], handOff[1]);
  }
  for (auto &list : handOff)
    for (Operation *container : list)
      container->destroy();
  EXPECT_EQ(failures.load(), 0);
}

// One thread switching between two contexts, then one of them dying: the other's operations stay
// whole and the thread keeps building in it.
TEST(Concurrency, ThreadAlternatingBetweenContextsKeepsEachWhole) {
  auto first = std::make_unique<VORNContext>();
  VORNContext second;
  first->getOrLoadDialect<TestDialect>();
  second.getOrLoadDialect<TestDialect>();
  struct Chain {
    Operation *Container;
    int Seed, Length;
  };
  std::vector<Chain> inFirst, inSecond;
  for (int i = 0; i < 40; ++i) {
    inFirst.push_back({buildChain(*first, i, 20 + i), i, 20 + i});
    inSecond.push_back({buildChain(second, i, 20 + i), i, 20 + i});
    if (i % 3 == 0) {
      inFirst.front().Container->destroy();
      inFirst.erase(inFirst.begin());
      inSecond.back().Container->destroy();
      inSecond.pop_back();
    }
  }
  for (Chain &chain : inFirst)
    chain.Container->destroy();
  first.reset();
  for (int i = 0; i < 10; ++i)
    inSecond.push_back({buildChain(second, 100 + i, 30), 100 + i, 30});
  for (Chain &chain : inSecond) {
    EXPECT_TRUE(chainIntact(chain.Container, chain.Seed, chain.Length)) << chain.Seed;
    chain.Container->destroy();
  }
}

// A thread that ends with blocks of its own hands them back; the context then serves another
// thread and dies cleanly.
TEST(Concurrency, EndedThreadsHandTheirMemoryBack) {
  VORNContext context;
  context.getOrLoadDialect<TestDialect>();
  for (int round = 0; round < 4; ++round) {
    Operation *kept = nullptr;
    std::thread maker([&] {
      Operation *dropped = buildChain(context, round, 300);
      dropped->destroy();
      kept = buildChain(context, round + 10, 50);
    });
    maker.join();
    EXPECT_TRUE(chainIntact(kept, round + 10, 50));
    kept->destroy();
  }
}

#ifndef NDEBUG
// An operation left alive would hand memory back to a pool that no longer exists.
TEST(ConcurrencyDeathTest, ContextDestroyedBeforeItsOperationsFailsLoudly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto context = std::make_unique<VORNContext>();
        context->getOrLoadDialect<TestDialect>();
        (void)buildChain(*context, 1, 3);
        context.reset();
      },
      "context destroyed while 5 of its operations are alive");
}
#endif

} // namespace
