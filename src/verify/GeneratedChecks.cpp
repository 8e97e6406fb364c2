// The family-independent parts of the generated invariant checks and of result-type inference,
// shared by the 46 operation classes through their family's rules.
#include "FamilyRules.h"

namespace vorn::math::verify {

oskel::LogicalResult verifyCountsOf(Operation *op, const FamilyRules &rules) {
  if (op->getNumOperands() == rules.numOperands && op->getNumResults() == rules.numResults)
    return oskel::success();
  return op->emitOpError("expects ")
         << rules.numOperands << " operand(s) and " << rules.numResults << " result(s), but has "
         << op->getNumOperands() << " operand(s) and " << op->getNumResults() << " result(s)";
}

oskel::LogicalResult reportExtraRule(Operation *op, ExtraRule rule) {
  if (rule == ExtraRule::SameType)
    return OpState(op).emitOpError("failed to verify that all of {lhs, result} have same type");
  return OpState(op).emitOpError(
      "failed to verify that result type has i1 element type and same shape as operands");
}

oskel::LogicalResult inferTypesOf(const FamilyRules &rules, ValueRange operands,
                                  oskel::SmallVectorImpl<Type> &inferred) {
  inferred.resize(rules.numResults);
  // Inference reads operand #0 alone; without one there is nothing to infer from.
  if (operands.empty() || !operands[0])
    return oskel::failure();
  Type source = operands[0].getType();
  Type result = rules.infer == InferRule::I1OfSameShape ? i1TypeOfSameShape(source) : source;
  for (Type &entry : inferred)
    entry = result;
  return oskel::success();
}

} // namespace vorn::math::verify
