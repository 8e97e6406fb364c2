// Parses, verifies, folds and prints one function through the installed headers and libraries;
// exits non-zero unless the fold produced the expected constant.
#include <math_dialect/MathDialect.h>
#include <vorn/Context.h>
#include <vorn/Fold.h>
#include <vorn/Verifier.h>
#include <vorn/arith/ArithDialect.h>
#include <vorn/asm/AsmText.h>
#include <vorn/fn/FnDialect.h>
#include <vorn/ub/UBDialect.h>

#include <cstdio>
#include <string>

int main() {
  vorn::VORNContext context;
  context.loadDialects<vorn::arith::ArithDialect, vorn::ub::UBDialect, vorn::fn::FnDialect,
                       vorn::math::MathDialect>();
  vorn::SourceMgr sources;
  vorn::OwningOpRef module = vorn::parseSourceString("fn.func @f() -> f32 {\n"
                                                     "  %x = arith.constant -1.5 : f32\n"
                                                     "  %r = math.absf %x : f32\n"
                                                     "  fn.return %r : f32\n"
                                                     "}\n",
                                                     &context, sources, "consumer");
  if (!module || oskel::failed(vorn::verify(module.get())))
    return 1;
  vorn::applyFolding(module.get());
  std::string text = vorn::printToString(module.get());
  std::fputs(text.c_str(), stdout);
  // The absolute value replaces the operation; the negative operand is dropped.
  if (text.find("arith.constant 1.5 : f32") == std::string::npos ||
      text.find("math.absf") != std::string::npos)
    return 2;
  return 0;
}
