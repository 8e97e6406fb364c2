// The family-independent parts of the generated invariant checks and of result-type inference,
// shared by the 46 operation classes through their family's rules.
#include "FamilyRules.h"

namespace vorn::math::verify {
namespace {

oskel::LogicalResult checkRule(TypeRule rule, Operation *op, Type type, oskel::StringRef kind,
                               std::uint32_t index) {
  switch (rule) {
  case TypeRule::FL:
    return __vorn_tyg_local_type_constraint_MathOps1(op, type, kind, index);
  case TypeRule::SI:
    return __vorn_tyg_local_type_constraint_MathOps2(op, type, kind, index);
  case TypeRule::BL:
    return __vorn_tyg_local_type_constraint_MathOps3(op, type, kind, index);
  }
  return oskel::failure();
}

} // namespace

oskel::LogicalResult verifyCountsOf(Operation *op, const FamilyRules &rules) {
  if (op->getNumOperands() == rules.numOperands && op->getNumResults() == rules.numResults)
    return oskel::success();
  return op->emitOpError("expects ")
         << rules.numOperands << " operand(s) and " << rules.numResults << " result(s), but has "
         << op->getNumOperands() << " operand(s) and " << op->getNumResults() << " result(s)";
}

oskel::LogicalResult verifyTypesOf(Operation *op, const FamilyRules &rules) {
  // A rule's verdict depends on the type alone, so a (rule, type) pair that passed passes again.
  TypeRule passedRule = TypeRule::FL;
  Type passedType;
  auto check = [&](TypeRule rule, Type type, oskel::StringRef kind, unsigned index) {
    if (type && type == passedType && rule == passedRule)
      return oskel::success();
    if (oskel::failed(checkRule(rule, op, type, kind, index)))
      return oskel::failure();
    passedRule = rule;
    passedType = type;
    return oskel::success();
  };
  OperandRange operands = op->getOperands();
  ResultRange results = op->getResults();
  for (unsigned i = 0; i < rules.numOperands; ++i)
    if (oskel::failed(check(rules.operands[i], typeOf(operands[i]), "operand", i)))
      return oskel::failure();
  for (unsigned i = 0; i < rules.numResults; ++i)
    if (oskel::failed(check(rules.results[i], typeOf(results[i]), "result", i)))
      return oskel::failure();
  switch (rules.extra) {
  case ExtraRule::None:
    return oskel::success();
  case ExtraRule::SameType:
    if (typeOf(operands[0]) == typeOf(results[0]))
      return oskel::success();
    return OpState(op).emitOpError("failed to verify that all of {lhs, result} have same type");
  case ExtraRule::I1OfSameShape:
    if (typeOf(results[0]) == i1TypeOfSameShape(typeOf(operands[0])))
      return oskel::success();
    return OpState(op).emitOpError(
        "failed to verify that result type has i1 element type and same shape as operands");
  }
  return oskel::failure();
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
