// The generated invariant checks and the static result-type inference, defined for every operation
// class of ops.def through its family's rules. The trait lists of the classes are checked at
// compile time against those rules.
#include "FamilyRules.h"

#include "../properties/AttrConstraints.h"

#include <math_dialect/MathOps.h>

#include <vorn/Interfaces.h>

namespace vorn::math {
namespace {

using verify::AttrRule;
using verify::FamilyRules;

// Contract: the rule row of a family agrees with the trait list of every class of the family:
// its counts with the count traits, its attribute checks with the fast-math and rounding-mode
// interface traits.
template <typename ConcreteOp> consteval bool rulesMatchTraits(const FamilyRules &rules) {
  const bool operands =
      (rules.numOperands == 1) == ConcreteOp::template hasTrait<OpTrait::OneOperand>() &&
      (rules.numOperands == 2) == ConcreteOp::template hasTrait<OpTrait::NOperands<2>::Impl>() &&
      (rules.numOperands == 3) == ConcreteOp::template hasTrait<OpTrait::NOperands<3>::Impl>();
  const bool results =
      (rules.numResults == 1) == ConcreteOp::template hasTrait<OpTrait::OneResult>() &&
      (rules.numResults == 2) == ConcreteOp::template hasTrait<OpTrait::NResults<2>::Impl>();
  const bool fastmath = (rules.attrs != AttrRule::None) ==
                        ConcreteOp::template hasTrait<arith::ArithFastMathInterface::Trait>();
  const bool rounding = (rules.attrs == AttrRule::FastMathRounding) ==
                        ConcreteOp::template hasTrait<arith::ArithRoundingModeInterface::Trait>();
  return operands && results && fastmath && rounding &&
         ConcreteOp::template hasTrait<OpTrait::OpInvariants>();
}

// Contract: the generated checks of one operation of a family, in order: the count guard, the
// inherent-attribute constraints (fastmath, then roundingmode for the fused multiply-add), the
// type constraints and the family's extra rule. Stops at the first failure, which it reports.
template <typename ConcreteOp, const FamilyRules &rules>
oskel::LogicalResult generatedChecks(ConcreteOp op) {
  Operation *operation = op.getOperation();
  // The counts are tested here so that the reporting guard is called only on a mismatch.
  if ((operation->getNumOperands() != rules.numOperands ||
       operation->getNumResults() != rules.numResults) &&
      oskel::failed(verify::verifyCountsOf(operation, rules)))
    return oskel::failure();
  if constexpr (requires { op.getProperties().fastmath; }) {
    auto &record = op.getProperties();
    // An unset field or one of the right kind passes; only another kind reaches the reporter.
    if (record.fastmath && !isFastMathFlagsKind(record.fastmath) &&
        oskel::failed(
            __vorn_tyg_local_attr_constraint_MathOps1(operation, record.fastmath, "fastmath")))
      return oskel::failure();
    if constexpr (requires { record.roundingmode; })
      if (record.roundingmode && !isRoundingModeKind(record.roundingmode) &&
          oskel::failed(__vorn_tyg_local_attr_constraint_MathOps2(operation, record.roundingmode,
                                                                  "roundingmode")))
        return oskel::failure();
  }
  return verify::verifyTypesOf<rules>(operation);
}

} // namespace

#define MATH_OP(Class, Mnemonic, Family)                                                           \
  static_assert(rulesMatchTraits<Class>(verify::rows::Family),                                     \
                "the verification rules of " #Family " disagree with the trait list of " #Class);  \
  oskel::LogicalResult Class::verifyInvariantsImpl() {                                             \
    return generatedChecks<Class, verify::rows::Family>(*this);                                    \
  }                                                                                                \
  oskel::LogicalResult Class::verifyInvariants() { return verifyInvariantsImpl(); }                \
  oskel::LogicalResult Class::inferReturnTypes(VORNContext *, std::optional<Location>,             \
                                               ValueRange operands, DictionaryAttr, PropertyRef,   \
                                               RegionRange, oskel::SmallVectorImpl<Type> &types) { \
    return verify::inferTypesOf(verify::rows::Family, operands, types);                            \
  }                                                                                                \
  bool Class::matchesInferredResultTypes(Operation *op) {                                          \
    return verify::matchesInferredTypes(verify::rows::Family, op);                                 \
  }
#include <math_dialect/ops.def>

} // namespace vorn::math
