// A context with the math dialect loaded, a block whose arguments serve as operands, and
// operations created generically by name; every diagnostic is captured as text.
#pragma once

#include "math_dialect/MathOps.h"

#include <vorn/Block.h>
#include <vorn/Builders.h>
#include <vorn/Context.h>
#include <vorn/Operation.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace math_test {

class MathContext {
public:
  MathContext() {
    Context.getOrLoadDialect<vorn::math::MathDialect>();
    Loc = vorn::Builder(&Context).getUnknownLoc();
    Context.getDiagEngine().registerHandler([this](vorn::Diagnostic &diag) {
      Messages.push_back(diag.str());
      return oskel::success();
    });
  }
  ~MathContext() {
    for (auto it = Ops.rbegin(); it != Ops.rend(); ++it)
      (*it)->destroy();
  }

  vorn::VORNContext *ctx() { return &Context; }
  vorn::Type f32() { return vorn::Builder(&Context).getF32Type(); }
  vorn::Type i32() { return vorn::Builder(&Context).getI32Type(); }
  vorn::Value arg(vorn::Type type) { return Args.addArgument(type, Loc); }

  // An operation of `name` with `numOperands` operands and `numResults` results of `type`, not
  // verified.
  vorn::Operation *create(oskel::StringRef name, vorn::Type type, unsigned numOperands,
                          unsigned numResults, unsigned numRegions = 0) {
    oskel::SmallVector<vorn::Value, 3> operands;
    for (unsigned i = 0; i < numOperands; ++i)
      operands.push_back(arg(type));
    oskel::SmallVector<vorn::Type, 2> types(numResults, type);
    vorn::Operation *op = vorn::Operation::create(
        Loc, vorn::OperationName(name, &Context), vorn::TypeRange(types),
        vorn::ValueRange(operands), vorn::NamedAttrList(), vorn::PropertyRef(), {}, numRegions);
    Ops.push_back(op);
    return op;
  }
  vorn::Operation *create(const vorn::OperationState &state) {
    vorn::Operation *op = vorn::Operation::create(state);
    Ops.push_back(op);
    return op;
  }

  vorn::RegisteredOperationName name(oskel::StringRef text) {
    auto found = vorn::RegisteredOperationName::lookup(text, &Context);
    EXPECT_TRUE(found.has_value()) << text.str();
    return *found;
  }

  vorn::Location loc() const { return Loc; }
  std::vector<std::string> Messages;

private:
  vorn::VORNContext Context;
  vorn::Location Loc;
  vorn::Block Args;
  std::vector<vorn::Operation *> Ops;
};

// The operations of the dialect as (class name, operation name, family) rows.
struct OpRow {
  const char *className;
  const char *opName;
  const char *family;
};
inline const std::vector<OpRow> &allOps() {
  static const std::vector<OpRow> rows = {
#define MATH_OP(Class, Mnemonic, Family) {#Class, "math." Mnemonic, #Family},
#include <math_dialect/ops.def>
  };
  return rows;
}

} // namespace math_test
