// Diagnostics: active and inactive in-flight diagnostics, reporting exactly once, handlers with
// messages and locations, emitOptionalError and the operation prefix.
#include "TestOps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorn;

namespace {

// Emits errors in a context and checks what reaches a handler that copies text, location and
// severity out of the borrowed Diagnostic. An error stays pending in its in-flight object until
// that is reported or destroyed, and then lands in `seen`. Several tests therefore open an inner
// scope, so that the destructor has run before they look at the vector. The last test does the
// same with a context and handler of its own.
struct Captured {
  std::string message;
  Location loc;
  DiagnosticSeverity severity;
};

class DiagnosticsTest : public ::testing::Test {
protected:
  // Success marks the diagnostic as handled; a failure here would pass it on to an older handler.
  DiagnosticsTest()
      : handler(&context, [this](Diagnostic &diag) {
          seen.push_back({diag.str(), diag.getLocation(), diag.getSeverity()});
          return oskel::success();
        }) {}
  VORNContext context;
  std::vector<Captured> seen;
  // Declared after `context` and `seen`, so it is built once both exist and destroyed before them;
  // its callback writes to `seen`.
  ScopedDiagnosticHandler handler;
  Location loc = FileLineColLoc::get(&context, "in.mlir", 7, 9);
};

TEST_F(DiagnosticsTest, ReportedOnceAtDestructionWithItsLocation) {
  {
    InFlightDiagnostic diag = emitError(loc);
    diag << "bad " << 42 << " and " << Type(IntegerType::get(&context, 8));
    // Still pending here: the message goes out at the closing brace.
    EXPECT_TRUE(seen.empty());
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, "bad 42 and i8");
  EXPECT_EQ(seen[0].loc, loc);
  EXPECT_EQ(seen[0].severity, DiagnosticSeverity::Error);
}

TEST_F(DiagnosticsTest, ExplicitReportThenDestructionReportsOnce) {
  {
    InFlightDiagnostic diag = emitError(loc, "first");
    diag.report();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FALSE(diag.isActive());
    // The report left the object inactive, so this text is dropped and the destructor has nothing
    // to send.
    diag << " ignored";
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, "first");
}

TEST_F(DiagnosticsTest, MovedAndAbandonedDiagnostics) {
  {
    InFlightDiagnostic a = emitError(loc, "moved");
    // The move carries the pending report along, so `b` alone reports and the text appended to `a`
    // is lost.
    InFlightDiagnostic b = std::move(a);
    EXPECT_FALSE(a.isActive());
    a << " into nothing";
    b << " on";
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, "moved on");
  {
    InFlightDiagnostic c = emitError(loc, "dropped");
    c.abandon();
  }
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(DiagnosticsTest, InactiveDiagnosticConvertsToFailureAndAppendsNothing) {
  InFlightDiagnostic inactive;
  EXPECT_FALSE(inactive.isActive());
  inactive << "nothing" << 3;
  EXPECT_EQ(inactive.getUnderlyingDiagnostic(), nullptr);
  // The conversion yields failure even when there is nothing to report.
  oskel::LogicalResult result = inactive;
  EXPECT_TRUE(oskel::failed(result));
  inactive.report();
  EXPECT_TRUE(seen.empty());
  // A null location opens an inactive diagnostic instead of crashing.
  EXPECT_FALSE(emitError(Location()).isActive());
}

TEST_F(DiagnosticsTest, ChainedTemporaryConvertsToFailureAndReports) {
  // The conversion to failure comes first, then the temporary dies at the end of the return
  // statement and reports, so `seen` is filled once check() is back.
  auto check = [&]() -> oskel::LogicalResult { return emitError(loc) << "chained " << 1u; };
  EXPECT_TRUE(oskel::failed(check()));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, "chained 1");
}

TEST_F(DiagnosticsTest, OptionalErrorWithoutLocationEmitsNothing) {
  EXPECT_TRUE(oskel::failed(emitOptionalError(std::nullopt, "x", 1)));
  EXPECT_TRUE(seen.empty());
  Type types[] = {IntegerType::get(&context, 1), Float32Type::get(&context)};
  // The range prints its types joined by a comma and a space.
  EXPECT_TRUE(oskel::failed(
      emitOptionalError(loc, "types ", TypeRange(oskel::ArrayRef<Type>(types)), " end")));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, "types i1, f32 end");
}

TEST_F(DiagnosticsTest, MostRecentHandlerFirstAndDeclinedDiagnosticsFallThrough) {
  std::vector<std::string> inner;
  {
    // Declining lets "both" reach the fixture's handler too, hence two entries in `seen` but one
    // in `inner`.
    ScopedDiagnosticHandler declines(&context, [&](Diagnostic &diag) {
      inner.push_back(diag.str());
      return oskel::failure();
    });
    (void)emitError(loc, "both");
  }
  (void)emitError(loc, "outer only");
  EXPECT_EQ(inner, std::vector<std::string>{"both"});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].message, "outer only");
}

TEST_F(DiagnosticsTest, OperationErrorsCarryTheNamePrefix) {
  context.allowUnregisteredDialects();
  OperationState state(loc, "other.thing");
  Operation *op = Operation::create(state);
  (void)op->emitOpError("is wrong");
  // The wrapper does not own the operation, which is still destroyed by hand below.
  OpState handle(op);
  (void)(handle.emitOpError() << "also");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, "'other.thing' op is wrong");
  EXPECT_EQ(seen[1].message, "'other.thing' op also");
  EXPECT_EQ(seen[1].loc, loc);
  op->destroy();
}

TEST_F(DiagnosticsTest, TextAppendedFromTemporariesIsOwned) {
  {
    InFlightDiagnostic diag = emitError(loc);
    // The joined string dies at the end of this statement, before the report at the closing brace.
    diag << std::string("temporary ") + "text";
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, "temporary text");
}

} // namespace

namespace {
TEST(DiagnosticText, ViewsIntoShortLivedBuffersAreCopied) {
  VORNContext context;
  std::string seen;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    seen = diag.str();
    return oskel::success();
  });
  {
    InFlightDiagnostic diag = emitError(UnknownLoc::get(&context));
    {
      std::string buffer = "short-lived";
      diag << oskel::StringRef(buffer);
      // Same length, so the characters are overwritten in place: a kept view would read eleven
      // x's.
      buffer.assign(buffer.size(), 'x');
    }
  }
  EXPECT_EQ(seen, "short-lived");
}
} // namespace
