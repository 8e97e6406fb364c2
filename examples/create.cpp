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

  // Result types inferred from the operands, with and without fast-math flags.
  auto root = vorn::math::SqrtOp::create(builder, two);
  auto exp =
      vorn::math::ExpOp::create(builder, root->getResult(0), vorn::arith::FastMathFlags::afn);
  auto bits = vorn::math::CtPopOp::create(builder, twelve);
  auto both =
      vorn::math::SincosOp::create(builder, exp->getResult(0), vorn::arith::FastMathFlags::none);
  // A given result type, and the classification test's inferred i1.
  auto floor = vorn::math::FloorOp::create(builder, f32, both->getResult(0));
  auto nan = vorn::math::IsNaNOp::create(builder, floor->getResult(0));
  if (!root || !exp || !bits || !both || !floor || !nan) {
    oskel::errs() << "create returned a null operation\n";
    return 1;
  }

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
