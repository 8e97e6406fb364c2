// The passing paths of verification and inference allocate nothing: every allocation of the
// process is counted through the replaced global allocation functions while they run.
#include "AllocationCounter.h"
#include "VerifyTestSupport.h"

#include <vorn/Interfaces.h>

namespace vorn::math::testing {
namespace {

using AllocationTest = MathFixture;

// The scope opens before `fn` runs and its count is read before it closes, so only allocations
// made during the call are included. The callable is taken as a template parameter, which avoids a
// wrapper that might allocate.
template <typename Fn> long allocationsDuring(Fn &&fn) {
  oskel_test::AllocationScope scope;
  fn();
  return static_cast<long>(scope.count());
}

TEST_F(AllocationTest, PassingChecksAndChainsAllocateNothing) {
  std::vector<Operation *> ops = {
      make("math.absf", {vec({4}, f32())}, {vec({4}, f32())}),
      make("math.absi", {i32()}, {i32()}),
      make("math.fpowi", {f32(), i32()}, {f32()}),
      make("math.fma", {f64(), f64(), f64()}, {f64()}),
      make("math.isnan", {vec({4}, f32())}, {vec({4}, i1())}),
      make("math.isinf", {unranked(f32())}, {unranked(i1())}),
      make("math.sincos", {f32()}, {f32(), f32()}),
  };
  // Resolve every lazily registered identity once before counting.
  for (Operation *op : ops)
    ASSERT_TRUE(oskel::succeeded(op->getName().verifyInvariants(op)));
  for (Operation *op : ops) {
    // The result is dropped inside the lambda and the expectation stays outside it, so the test
    // framework's own allocations are not counted.
    EXPECT_EQ(allocationsDuring([&] { (void)op->getName().verifyInvariants(op); }), 0)
        << op->getName().getStringRef().str();
  }
  // The counted runs discard their results; the empty message list shows that none of them
  // reported an error.
  EXPECT_TRUE(Messages.empty());
}

TEST_F(AllocationTest, InferenceAndRefinementAllocateNothing) {
  Value x = arg(vec({4}, f32()));
  Value values[] = {x};
  // Four inline slots are enough for one result or two, so resizing between the two inferences
  // needs no heap storage.
  oskel::SmallVector<Type, 4> types;
  // Exactly the pair sincos infers for this operand. A mismatch would leave the passing path and
  // build a message.
  oskel::SmallVector<Type, 4> given{vec({4}, f32()), vec({4}, f32())};
  auto run = [&] {
    (void)IsNaNOp::inferReturnTypes(&Context, loc(), ValueRange(values), DictionaryAttr(),
                                    PropertyRef(), RegionRange(), types);
    (void)SincosOp::inferReturnTypes(&Context, loc(), ValueRange(values), DictionaryAttr(),
                                     PropertyRef(), RegionRange(), types);
    (void)SincosOp::refineReturnTypes(&Context, loc(), ValueRange(values), DictionaryAttr(),
                                      PropertyRef(), RegionRange(), given);
  };
  // An uncounted first run absorbs one-time work, such as creating the i1 vector type that isnan
  // infers.
  run();
  EXPECT_EQ(allocationsDuring(run), 0);
  EXPECT_TRUE(Messages.empty());
}

} // namespace
} // namespace vorn::math::testing
