// Constant materialisation of the math dialect: folded poison becomes the ub dialect's poison
// operation, every other folded constant is handed to the arith dialect's constant.
#include "math_dialect/MathDialect.h"

#include <oskel/Casting.h>

#include <vorn/Builders.h>
#include <vorn/arith/ArithOps.h>
#include <vorn/ub/UBDialect.h>

namespace vorn::math {

Operation *MathDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                            Location loc) {
  // The framework asks only for folded attributes; a null one has nothing to produce.
  if (!value)
    return nullptr;
  if (oskel::isa<ub::PoisonAttr>(value)) {
    auto poison = oskel::dyn_cast<ub::PoisonAttrInterface>(value);
    // Without its interface the poison cannot be handed to the ub dialect's operation.
    if (!poison)
      return nullptr;
    return ub::PoisonOp::create(builder, loc, type, poison).getOperation();
  }
  return arith::ConstantOp::materialize(builder, value, type, loc);
}

} // namespace vorn::math
