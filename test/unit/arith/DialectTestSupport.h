// Helpers shared by the dialect tests: a context with the three dialects loaded, a module to
// build into, and a log of the diagnostics reported.
#pragma once

#include <vorn/IR.h>
#include <vorn/arith/Arith.h>
#include <vorn/fn/FnDialect.h>
#include <vorn/ub/UBDialect.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::testing {

// Every diagnostic reported in the context while the log lives, as its message text.
class DiagnosticLog {
public:
  explicit DiagnosticLog(VORNContext *context)
      : Handler(context, [this](Diagnostic &diag) {
          Messages.push_back(diag.str());
          return oskel::success();
        }) {}
  const std::vector<std::string> &messages() const { return Messages; }
  // The single message reported, or a note that there was not exactly one.
  std::string only() const {
    if (Messages.size() != 1)
      return "<" + std::to_string(Messages.size()) + " diagnostics>";
    return Messages.front();
  }

private:
  std::vector<std::string> Messages;
  ScopedDiagnosticHandler Handler;
};

// A context with arith, ub and fn loaded, and a module whose body is the builder's insertion
// point.
class DialectTest : public ::testing::Test {
public:
  DialectTest() : builder(&context) {
    context.loadDialects<arith::ArithDialect, ub::UBDialect, fn::FnDialect>();
    loc = UnknownLoc::get(&context);
    module = fn::ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module.getBody());
  }
  ~DialectTest() override { module.getOperation()->destroy(); }

  VORNContext context;
  OpBuilder builder;
  Location loc;
  fn::ModuleOp module;
};

} // namespace vorn::testing
