// Stand-in textual forms until the textual-forms work replaces this file: every custom form
// fails to parse with "custom form not available" and prints nothing after the name.
#include "math_dialect/MathOps.h"

namespace vorn::math {
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  oskel::ParseResult Class::parse(OpAsmParser &parser, OperationState &) {                         \
    return parser.emitError(parser.getNameLoc()) << "custom form not available";                   \
  }                                                                                                \
  void Class::print(OpAsmPrinter &) {}
#include <math_dialect/ops.def>
} // namespace vorn::math
