// function_ref and unique_function: emptiness, calls, inline storage without allocation, heap
// storage for large callables, ownership across moves.
#include "AllocationCounter.h"

#include <oskel/FunctionExtras.h>
#include <oskel/STLFunctionalExtras.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

using oskel::function_ref;
using oskel::unique_function;
using oskel_test::AllocationScope;

namespace {

// Exercises two callable wrappers: one that only refers to a callable living elsewhere, and one
// that owns its callable and can be moved but is not copied here. Allocation scopes count heap use
// while the wrappers are built, moved and called, which separates inline storage from heap
// storage. Weak pointers watch captured objects, showing that a capture survives each move and is
// released when its last owner goes.
int addOne(int x) { return x + 1; }

// Tests the wrapper before calling it, so an empty one yields -1 instead of a call through null.
int callThrough(function_ref<int(int)> fn, int x) { return fn ? fn(x) : -1; }

TEST(FunctionRef, DefaultNullAndNullPointerAreEmpty) {
  function_ref<int(int)> byDefault;
  function_ref<int(int)> fromNull = nullptr;
  int (*nullFn)(int) = nullptr;
  // The null pointer has a callable type, so the conversion must look at its value; otherwise the
  // wrapper would test true and call through null.
  function_ref<int(int)> fromNullPointer = nullFn;
  EXPECT_FALSE(byDefault);
  EXPECT_FALSE(fromNull);
  EXPECT_FALSE(fromNullPointer);
  EXPECT_EQ(callThrough(nullptr, 3), -1);
}

TEST(FunctionRef, CallsLambdasFunctionsAndPointers) {
  int bias = 10;
  // The lambda is a named local because the wrapper does not keep it alive; it must outlast each
  // call.
  auto withBias = [&](int x) { return x + bias; };
  EXPECT_TRUE(function_ref<int(int)>(withBias));
  EXPECT_EQ(callThrough(withBias, 1), 11);
  // It refers to the callable, so a change to its state is seen by the next call.
  bias = 20;
  EXPECT_EQ(callThrough(withBias, 1), 21);
  EXPECT_EQ(callThrough(addOne, 1), 2);
  EXPECT_EQ(callThrough(&addOne, 5), 6);
}

TEST(FunctionRef, PassesReferencesAndConvertsResults) {
  auto increment = [](int &x) { ++x; };
  function_ref<void(int &)> fn = increment;
  int value = 1;
  fn(value);
  fn(value);
  EXPECT_EQ(value, 3);

  auto produce = [](std::unique_ptr<int> p) { return *p * 2; };
  // The move-only argument has to be forwarded, not copied, and the lambda's int result is widened
  // to the declared long.
  function_ref<long(std::unique_ptr<int>)> takesOwnership = produce;
  EXPECT_EQ(takesOwnership(std::make_unique<int>(21)), 42);
}

TEST(FunctionRef, CreatingAndCallingAllocatesNothing) {
  int total = 0;
  auto accumulate = [&](int x) { total += x; };
  // Opened after the lambda exists but before the wrapper does, so both its creation and the ten
  // calls are counted. The sum of 0 to 9 is 45.
  AllocationScope scope;
  function_ref<void(int)> fn = accumulate;
  for (int i = 0; i < 10; ++i)
    fn(i);
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_EQ(total, 45);
}

TEST(UniqueFunction, StatelessLambdaAndFunctionPointerLiveInline) {
  AllocationScope scope;
  unique_function<int(int)> lambda = [](int x) { return x * 3; };
  unique_function<int(int)> pointer = addOne;
  unique_function<int(int)> moved = std::move(lambda);
  EXPECT_EQ(moved(4), 12);
  EXPECT_EQ(pointer(4), 5);
  EXPECT_TRUE(moved.isInlineStorage());
  EXPECT_TRUE(pointer.isInlineStorage());
  EXPECT_EQ(scope.count(), 0u);
}

TEST(UniqueFunction, SmallCaptureLivesInlineLargeCaptureOnTheHeap) {
  // Two captured longs fit in the inline storage, while sixteen do not and move the callable to
  // the heap.
  std::array<long, 2> small{1, 2};
  std::array<long, 16> large{};
  large[15] = 7;
  AllocationScope smallScope;
  unique_function<long()> inlineFn = [small] { return small[0] + small[1]; };
  EXPECT_EQ(smallScope.count(), 0u);
  EXPECT_TRUE(inlineFn.isInlineStorage());
  EXPECT_EQ(inlineFn(), 3);

  // A fresh scope starts the count at zero, so the 1 expected below belongs to the large callable
  // alone.
  AllocationScope largeScope;
  unique_function<long()> heapFn = [large] { return large[15]; };
  EXPECT_EQ(largeScope.count(), 1u);
  EXPECT_FALSE(heapFn.isInlineStorage());
  // Moving a heap-held callable hands over the pointer: no further allocation.
  unique_function<long()> movedHeap = std::move(heapFn);
  EXPECT_EQ(largeScope.count(), 1u);
  // The source must be empty after the move; if both wrappers kept the pointer, both would destroy
  // the callable.
  EXPECT_FALSE(heapFn);
  EXPECT_EQ(movedHeap(), 7);
}

TEST(UniqueFunction, EmptyStatesTestFalse) {
  unique_function<void()> byDefault;
  unique_function<void()> fromNull = nullptr;
  void (*nullFn)() = nullptr;
  unique_function<void()> fromNullPointer = nullFn;
  EXPECT_FALSE(byDefault);
  EXPECT_FALSE(fromNull);
  EXPECT_FALSE(fromNullPointer);
  unique_function<void()> full = [] {};
  EXPECT_TRUE(full);
  // Assigning null to a full wrapper leaves it empty, the same state as a default-constructed one.
  full = nullptr;
  EXPECT_FALSE(full);
}

TEST(UniqueFunction, OwnsMoveOnlyStateAndReleasesItOnce) {
  auto resource = std::make_shared<int>(5);
  std::weak_ptr<int> watch = resource;
  {
    unique_function<int()> fn =
        [owned = std::make_unique<std::shared_ptr<int>>(std::move(resource))] { return **owned; };
    unique_function<int()> moved = std::move(fn);
    unique_function<int()> movedAgain;
    // Covers move assignment into an empty wrapper, where the line above the declaration covered
    // move construction.
    movedAgain = std::move(moved);
    EXPECT_EQ(movedAgain(), 5);
    EXPECT_FALSE(watch.expired());
  }
  // Three wrappers have been destroyed by now, but only the last one still held the callable.
  EXPECT_TRUE(watch.expired());
}

TEST(UniqueFunction, NonTrivialInlineCallableIsMovedAndDestroyed) {
  // A shared_ptr capture fits inline but needs its move and destructor run.
  auto counter = std::make_shared<int>(0);
  std::weak_ptr<int> watch = counter;
  {
    unique_function<int()> fn = [counter] { return ++*counter; };
    // Drops the test's own reference, so from here the watch follows the captured copy alone.
    counter.reset();
    EXPECT_TRUE(fn.isInlineStorage());
    unique_function<int()> moved = std::move(fn);
    EXPECT_EQ(moved(), 1);
    EXPECT_EQ(moved(), 2);
    EXPECT_FALSE(watch.expired());
    // Assigning a new callable must destroy the old one at once. The watch expires while fn is
    // still in scope, so the earlier move left no reference behind there either.
    moved = [] { return 0; };
    EXPECT_TRUE(watch.expired());
  }
}

TEST(UniqueFunction, MutableStateAndConstSignature) {
  // The closure is stored in the wrapper, so n keeps its value between calls: 1, then 2.
  unique_function<int()> counter = [n = 0]() mutable { return ++n; };
  EXPECT_EQ(counter(), 1);
  EXPECT_EQ(counter(), 2);
  // The const inside the signature is what allows a call on a const wrapper.
  const unique_function<std::string(const std::string &) const> greet =
      [](const std::string &name) { return "hello " + name; };
  EXPECT_EQ(greet("there"), "hello there");
}

TEST(UniqueFunction, BaseIsTheSharedCallableCore) {
  unique_function<int(int)> fn = addOne;
  // The base is named by result and parameter types, and binding a reference to it neither copies
  // nor moves the callable.
  oskel::detail::UniqueFunctionBase<int, int> &base = fn;
  EXPECT_TRUE(static_cast<bool>(base));
  EXPECT_TRUE(base.isInlineStorage());
}

} // namespace
