// The three type constraints of the generated checks: a predicate of math_dialect/MathTypeRules.h
// and, on failure only, one error on the operation naming the value and the type it got.
#include "Constraints.h"

#include <math_dialect/MathTypeRules.h>

namespace vorn::math {
namespace {

// Contract: passes silently when pred holds for the type; otherwise reports
// "<kind> #<index><suffix><type>" after the operation's prefix and fails.
oskel::LogicalResult checkType(Operation *op, Type type, oskel::StringRef valueKind,
                               std::uint32_t valueIndex, bool (*pred)(Type), const char *suffix) {
  if (pred(type))
    return oskel::success();
  return op->emitOpError(valueKind) << " #" << valueIndex << suffix << type;
}

} // namespace

oskel::LogicalResult __vorn_tyg_local_type_constraint_MathOps1(Operation *op, Type type,
                                                               oskel::StringRef valueKind,
                                                               std::uint32_t valueIndex) {
  return checkType(op, type, valueKind, valueIndex, &isFloatLike,
                   " must be floating-point-like, but got ");
}

oskel::LogicalResult __vorn_tyg_local_type_constraint_MathOps2(Operation *op, Type type,
                                                               oskel::StringRef valueKind,
                                                               std::uint32_t valueIndex) {
  return checkType(op, type, valueKind, valueIndex, &isSignlessIntLike,
                   " must be signless-integer-like, but got ");
}

oskel::LogicalResult __vorn_tyg_local_type_constraint_MathOps3(Operation *op, Type type,
                                                               oskel::StringRef valueKind,
                                                               std::uint32_t valueIndex) {
  return checkType(op, type, valueKind, valueIndex, &isBoolLike, " must be bool-like, but got ");
}

} // namespace vorn::math
