// LogicalResult, ParseResult, OptionalParseResult and FailureOr: which way each converts.
#include <oskel/LogicalResult.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using oskel::failed;
using oskel::failure;
using oskel::FailureOr;
using oskel::LogicalResult;
using oskel::OptionalParseResult;
using oskel::ParseResult;
using oskel::succeeded;
using oskel::success;

namespace {

// Stands in for a diagnostic: converts to failure, and is not itself a result.
struct Report {
  // Being implicit, this lets a Report stand directly where a result is expected: make returns one
  // as its FailureOr, and a test below initialises an OptionalParseResult with one.
  operator LogicalResult() const { return failure(); }
};

TEST(LogicalResult, SuccessAndFailureWithFlags) {
  EXPECT_TRUE(succeeded(success()));
  EXPECT_TRUE(failed(failure()));
  // The flag says whether the named outcome holds, so success(false) is a failure and
  // failure(false) a success.
  EXPECT_TRUE(failed(success(false)));
  EXPECT_TRUE(succeeded(failure(false)));
  EXPECT_TRUE(success() == success());
  EXPECT_FALSE(success() == failure());
  // is_constructible also counts explicit conversions, so this rules out both an explicit operator
  // bool and an implicit one.
  static_assert(!std::is_constructible_v<bool, LogicalResult>,
                "a result must be tested with succeeded/failed");
}

TEST(ParseResult, TruthMeansFailureSoStepsChain) {
  ParseResult ok = success();
  ParseResult bad = failure();
  // The conversion to bool is true on failure, the reverse of what a reader may expect from a
  // result type.
  EXPECT_FALSE(static_cast<bool>(ok));
  EXPECT_TRUE(static_cast<bool>(bad));
  int steps = 0;
  auto step = [&](bool fail) -> ParseResult {
    ++steps;
    // The flag passes straight through: step(true) yields a failed result, which reads as true in
    // the || chain.
    return failure(fail);
  };
  // The chain stops at the first failing step.
  bool anyFailed = step(false) || step(true) || step(false);
  EXPECT_TRUE(anyFailed);
  // The first step succeeds and reads as false, the second fails and ends the chain, so the third
  // call never runs.
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(failed(bad));
}

TEST(OptionalParseResult, EmptyOrHoldingAResult) {
  OptionalParseResult none;
  OptionalParseResult none2 = std::nullopt;
  OptionalParseResult ok = success();
  OptionalParseResult bad = ParseResult(failure());
  OptionalParseResult fromReport = Report();
  EXPECT_FALSE(none.has_value());
  EXPECT_FALSE(none2.has_value());
  // Presence is asserted before each dereference, so a wrongly empty object ends the test rather
  // than being read.
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(succeeded(*ok));
  ASSERT_TRUE(bad.has_value());
  EXPECT_TRUE(failed(bad.value()));
  ASSERT_TRUE(fromReport.has_value());
  EXPECT_TRUE(failed(*fromReport));
}

// Gives one input per way of building the result: a negative v goes through Report, zero through
// failure(), and a positive v is moved in as an owning pointer, which also shows that move-only
// values work.
FailureOr<std::unique_ptr<int>> make(int v) {
  if (v < 0)
    return Report();
  if (v == 0)
    return failure();
  return std::make_unique<int>(v);
}

TEST(FailureOr, HoldsAValueOrAFailure) {
  auto good = make(3);
  ASSERT_TRUE(succeeded(good));
  // The first star reaches the unique_ptr inside the FailureOr, the second the int it owns.
  EXPECT_EQ(**good, 3);
  EXPECT_TRUE(failed(make(0)));
  EXPECT_TRUE(failed(make(-1)));
  // Without a value the state is failure, so a forgotten assignment cannot pass for a result.
  FailureOr<std::string> byDefault;
  EXPECT_TRUE(failed(byDefault));
  // Converting between value types keeps the state: 7 arrives as a long, and the failure below
  // stays a failure.
  FailureOr<long> widened = FailureOr<int>(7);
  ASSERT_TRUE(succeeded(widened));
  EXPECT_EQ(*widened, 7);
  FailureOr<long> widenedFailure = FailureOr<int>(failure());
  EXPECT_TRUE(failed(widenedFailure));
  static_assert(!std::is_constructible_v<bool, FailureOr<int>>,
                "truth-testing a FailureOr would read as success-testing");
}

} // namespace
