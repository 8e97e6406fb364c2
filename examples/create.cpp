// Creating math operations from C++: loads the math dialect into a context, creates a few
// operations through their `create` overloads inside a module (constants first, so that they
// fold), verifies the module, prints it, folds it and prints it again.
#include <math_dialect/MathDialect.h>
#include <math_dialect/MathOps.h>

#include <vorn/Builders.h>
#include <vorn/Context.h>
#include <vorn/Fold.h>
#include <vorn/Verifier.h>
#include <vorn/arith/ArithOps.h>
#include <vorn/asm/AsmText.h>
#include <vorn/fn/FnDialect.h>

#include <oskel/raw_ostream.h>

int main() {
  vorn::VORNContext context;
  context.getOrLoadDialect<vorn::fn::FnDialect>();
  context.getOrLoadDialect<vorn::math::MathDialect>();

  vorn::Location loc = vorn::FileLineColLoc::get(&context, "create.cpp", 1, 1);
  vorn::fn::ModuleOp module = vorn::fn::ModuleOp::create(loc);
  vorn::ImplicitLocOpBuilder builder(loc, &context);
  builder.setInsertionPointToEnd(module.getBody());

  vorn::Type f32 = builder.getF32Type();
  vorn::Type i32 = builder.getI32Type();
  vorn::Value two =
      builder.create<vorn::arith::ConstantOp>(builder.getFloatAttr(f32, 2.0))->getResult(0);
  vorn::Value twelve =
      builder.create<vorn::arith::ConstantOp>(builder.getIntegerAttr(i32, 12))->getResult(0);

  // A create gives the null operation only where the math dialect is not loaded; the result of
  // each is checked before the next one reads it.
  auto resultOf = [](auto op) { return op ? op->getResult(0) : vorn::Value(); };
  auto missing = [](const char *name) {
    oskel::errs() << "create of " << name << " returned the null operation\n";
    return 1;
  };

  // Result types inferred from the operands, with and without fast-math flags.
  auto root = vorn::math::SqrtOp::create(builder, two);
  if (!root)
    return missing("math.sqrt");
  auto exp = vorn::math::ExpOp::create(builder, resultOf(root), vorn::arith::FastMathFlags::afn);
  if (!exp)
    return missing("math.exp");
  if (!vorn::math::CtPopOp::create(builder, twelve))
    return missing("math.ctpop");
  auto both =
      vorn::math::SincosOp::create(builder, resultOf(exp), vorn::arith::FastMathFlags::none);
  if (!both)
    return missing("math.sincos");
  // A given result type, and the classification test's inferred i1.
  auto floor = vorn::math::FloorOp::create(builder, f32, resultOf(both));
  if (!floor || !vorn::math::IsNaNOp::create(builder, resultOf(floor)))
    return missing("math.floor or math.isnan");

  if (oskel::failed(vorn::verify(module.getOperation()))) {
    oskel::errs() << "the created module does not verify\n";
    return 1;
  }
  oskel::outs() << "// created\n";
  vorn::printOperation(module.getOperation(), oskel::outs());
  oskel::outs() << "\n";

  vorn::FoldStatistics statistics;
  vorn::applyFolding(module.getOperation(), &statistics);
  oskel::outs() << "// folded: " << statistics.foldedOps << " operations\n";
  vorn::printOperation(module.getOperation(), oskel::outs());
  oskel::outs() << "\n";
  oskel::outs().flush();

  module.getOperation()->destroy();
  return statistics.foldedOps > 0 ? 0 : 1;
}
