// The adaptors' own check: the inherent attributes and the operation are verified elsewhere, so
// an adaptor always verifies.
#include "math_dialect/MathOps.h"

namespace vorn::math {
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  oskel::LogicalResult Class##Adaptor::verify(Location) { return oskel::success(); }
#include <math_dialect/ops.def>
} // namespace vorn::math
