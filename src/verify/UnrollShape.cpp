// The unroll shape of math.sincos: the shape of its vector operand, where the other operations
// take the shape of their vector result.
#include "FamilyRules.h"

#include <math_dialect/MathOps.h>

namespace vorn::math {

std::optional<oskel::SmallVector<std::int64_t, 4>> SincosOp::getShapeForUnroll() {
  // An unverified operation may lack its operand.
  if (getOperation()->getNumOperands() == 0)
    return std::nullopt;
  auto vector = oskel::dyn_cast<VectorType>(verify::typeOf(getOperation()->getOperand(0)));
  if (!vector)
    return std::nullopt;
  oskel::ArrayRef<std::int64_t> shape = vector.getShape();
  oskel::SmallVector<std::int64_t, 4> sizes;
  sizes.reserve(shape.size());
  sizes.append(shape.begin(), shape.end());
  return sizes;
}

} // namespace vorn::math
