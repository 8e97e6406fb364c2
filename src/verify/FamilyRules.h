// The per-family rules of verification and inference, stamped from Families.def into one
// constexpr record per family, and the family template of the generated checks that reads them.
#pragma once

#include "Constraints.h"

#include <math_dialect/MathTypeRules.h>

#include <vorn/OpDefinition.h>
#include <vorn/Operation.h>

#include <oskel/LogicalResult.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace vorn::math::verify {

enum class TypeRule : std::uint8_t { FL, SI, BL };
enum class AttrRule : std::uint8_t { None, FastMath, FastMathRounding };
enum class ExtraRule : std::uint8_t { None, SameType, I1OfSameShape };
enum class InferRule : std::uint8_t { Operand0, I1OfSameShape };

inline constexpr unsigned kMaxOperands = 3;
inline constexpr unsigned kMaxResults = 2;

struct FamilyRules {
  AttrRule attrs = AttrRule::None;
  TypeRule operands[kMaxOperands] = {};
  unsigned numOperands = 0;
  TypeRule results[kMaxResults] = {};
  unsigned numResults = 0;
  ExtraRule extra = ExtraRule::None;
  InferRule infer = InferRule::Operand0;
};

constexpr FamilyRules makeFamilyRules(AttrRule attrs, std::initializer_list<TypeRule> operands,
                                      std::initializer_list<TypeRule> results, ExtraRule extra,
                                      InferRule infer) {
  FamilyRules rules;
  rules.attrs = attrs;
  for (TypeRule rule : operands)
    rules.operands[rules.numOperands++] = rule;
  for (TypeRule rule : results)
    rules.results[rules.numResults++] = rule;
  rules.extra = extra;
  rules.infer = infer;
  return rules;
}

namespace rows {
using enum TypeRule;
#define MATH_VERIFY_LIST(...)                                                                      \
  { __VA_ARGS__ }
#define MATH_VERIFY_FAMILY(Family, Attrs, Operands, Results, Extra, Infer)                         \
  inline constexpr FamilyRules Family =                                                            \
      makeFamilyRules(AttrRule::Attrs, MATH_VERIFY_LIST Operands, MATH_VERIFY_LIST Results,        \
                      ExtraRule::Extra, InferRule::Infer);
#include "Families.def"
#undef MATH_VERIFY_LIST
} // namespace rows

// The type of a value, null for a missing value.
inline Type typeOf(Value value) { return value ? value.getType() : Type(); }

// The count guard of the generated checks: they read operands and results by position, so an
// operation without the family's counts is reported and refused before any other step.
oskel::LogicalResult verifyCountsOf(Operation *op, const FamilyRules &rules);

// Reports the failure of the family's extra rule `rule` (SameType or I1OfSameShape) on `op`.
oskel::LogicalResult reportExtraRule(Operation *op, ExtraRule rule);

// Contract: one type rule on the type of one operand or result; passes silently or fails through
// the rule's constraint, which reports it.
template <TypeRule Rule>
oskel::LogicalResult checkTypeRule(Operation *op, Type type, oskel::StringRef kind,
                                   unsigned index) {
  if constexpr (Rule == TypeRule::FL) {
    // A float type passes at once; the constraint tests the shaped types and reports.
    if (type && oskel::isa<FloatType>(type))
      return oskel::success();
    return __vorn_tyg_local_type_constraint_MathOps1(op, type, kind, index);
  } else if constexpr (Rule == TypeRule::SI) {
    return __vorn_tyg_local_type_constraint_MathOps2(op, type, kind, index);
  } else {
    return __vorn_tyg_local_type_constraint_MathOps3(op, type, kind, index);
  }
}

// Contract: the family-independent steps after the attribute constraints, for the family of rule
// row Rules: the operand and result type constraints in position order, then the family's extra
// rule. Reports the first failure. The operation has the family's counts (checked before).
template <const FamilyRules &Rules> oskel::LogicalResult verifyTypesOf(Operation *op) {
  OperandRange operands = op->getOperands();
  ResultRange results = op->getResults();
  // A rule's verdict depends on the type alone, so a (rule, type) pair that passed passes again.
  TypeRule passedRule = TypeRule::FL;
  Type passedType;
  auto check = [&]<TypeRule Rule>(Type type, oskel::StringRef kind, unsigned index) {
    if (type && type == passedType && Rule == passedRule)
      return true;
    if (oskel::failed(checkTypeRule<Rule>(op, type, kind, index)))
      return false;
    passedRule = Rule;
    passedType = type;
    return true;
  };
  bool passed = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (check.template operator()<Rules.operands[I]>(typeOf(operands[I]), "operand", I) && ...);
  }
  (std::make_index_sequence<Rules.numOperands>{});
  passed = passed &&[&]<std::size_t... I>(std::index_sequence<I...>) {
    return (check.template operator()<Rules.results[I]>(typeOf(results[I]), "result", I) && ...);
  }
  (std::make_index_sequence<Rules.numResults>{});
  if (!passed)
    return oskel::failure();
  if constexpr (Rules.extra == ExtraRule::SameType) {
    if (typeOf(operands[0]) != typeOf(results[0]))
      return reportExtraRule(op, Rules.extra);
  } else if constexpr (Rules.extra == ExtraRule::I1OfSameShape) {
    if (typeOf(results[0]) != i1TypeOfSameShape(typeOf(operands[0])))
      return reportExtraRule(op, Rules.extra);
  }
  return oskel::success();
}

// Whether the family's inference succeeds on `op` and gives exactly its result types, compared in
// place: the same count, and every result of the type inferred from operand #0. Reports nothing.
inline bool matchesInferredTypes(const FamilyRules &rules, Operation *op) {
  if (op->getNumResults() != rules.numResults || op->getNumOperands() == 0)
    return false;
  Value source = op->getOperand(0);
  // Without operand #0 the inference fails; the full check reports it.
  if (!source)
    return false;
  Type inferred = source.getType();
  if (rules.infer == InferRule::I1OfSameShape)
    inferred = i1TypeOfSameShape(inferred);
  ResultRange results = op->getResults();
  for (unsigned i = 0; i < rules.numResults; ++i)
    if (results[i].getType() != inferred)
      return false;
  return true;
}

// Static result-type inference of a family: resizes `inferred` to the family's result count, then
// fills every entry from operand #0; fails silently without a (non-null) operand #0.
oskel::LogicalResult inferTypesOf(const FamilyRules &rules, ValueRange operands,
                                  oskel::SmallVectorImpl<Type> &inferred);

} // namespace vorn::math::verify
