// The attribute constraints of the two inherent attributes, shared inside the library by the
// inherent-attribute checks, the invariant checks and the parsers.
#pragma once

#include "math_dialect/MathProperties.h"

namespace vorn {
class Operation;
}

namespace vorn::math {

// The kind tests of the two constraints, for a non-null attribute.
inline bool isFastMathFlagsKind(Attribute attr) {
  return attr.getTypeID() == TypeID::get<arith::FastMathFlagsAttr>();
}
inline bool isRoundingModeKind(Attribute attr) { return arith::RoundingModeAttr::classof(attr); }

// `fastmath`: null or a fast-math flags attribute passes; anything else fails with "attribute
// '<name>' failed to satisfy constraint: Floating point fast math flags", written into the
// diagnostic of `emitError` when the callback is not empty.
oskel::LogicalResult __vorn_tyg_local_attr_constraint_MathOps1(Attribute attr,
                                                               oskel::StringRef attrName,
                                                               detail::EmitErrorFn emitError);
// The same check with its diagnostic opened on `op` (Operation::emitOpError, no text).
oskel::LogicalResult __vorn_tyg_local_attr_constraint_MathOps1(Operation *op, Attribute attr,
                                                               oskel::StringRef attrName);

// `roundingmode`: null or a rounding-mode attribute passes; the message ends "Floating point
// rounding mode".
oskel::LogicalResult __vorn_tyg_local_attr_constraint_MathOps2(Attribute attr,
                                                               oskel::StringRef attrName,
                                                               detail::EmitErrorFn emitError);
oskel::LogicalResult __vorn_tyg_local_attr_constraint_MathOps2(Operation *op, Attribute attr,
                                                               oskel::StringRef attrName);

} // namespace vorn::math
