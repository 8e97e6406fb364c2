// The parse and print hooks of the 46 math operations, each forwarded to the shape template of
// its family.
#include "AsmShapes.h"

#include <math_dialect/MathOps.h>

namespace vorn::math {

#define MATH_OP(Class, Mnemonic, Family)                                                           \
  oskel::ParseResult Class::parse(OpAsmParser &parser, OperationState &state) {                    \
    return form::Family##Form<Class>::parse(parser, state);                                        \
  }                                                                                                \
  void Class::print(OpAsmPrinter &printer) {                                                       \
    form::printShape<form::Family##Form<Class>>(*this, printer);                                   \
  }
#include <math_dialect/ops.def>

} // namespace vorn::math
