// The fold methods of the math operations: each operation family runs its elementwise procedure
// with the element rule that FoldRules.def gives its operation.
#include "ConstFold.h"
#include "ElementRules.h"

#include "math_dialect/MathOps.h"

#include <vorn/ub/UBDialect.h>

namespace vorn::math {
namespace {

using oskel::APFloat;
using oskel::APInt;

// The element rule of each operation. There is no general definition: an operation of a folding
// family without a row in FoldRules.def does not compile.
template <typename Op> struct FoldRule;

// `&::` takes the names from the global scope, and the function pointer types of LibmRule's
// parameters pick the overload where a name such as sin has several. A row gives the bare
// enumerator for G, such as SignBit.
#define MATH_FOLD_LIBM(Class, SingleFn, DoubleFn, G)                                               \
  template <> struct FoldRule<Class> {                                                             \
    using type = rules::LibmRule<&::SingleFn, &::DoubleFn, rules::Guard::G>;                       \
  };
// LibmRule2 looks only at Atan2Zeros; any other guard given here compiles and changes nothing.
#define MATH_FOLD_LIBM2(Class, SingleFn, DoubleFn, G)                                              \
  template <> struct FoldRule<Class> {                                                             \
    using type = rules::LibmRule2<&::SingleFn, &::DoubleFn, rules::Guard::G>;                      \
  };
// The functions take the exponent as a floating-point value, so it must survive conversion into
// the base's format. With a single-precision base, 16777217 (2^24 + 1) rounds to 16777216, the
// conversion is inexact and the rule declines.
#define MATH_FOLD_FPOWI(Class, SingleFn, DoubleFn)                                                 \
  template <> struct FoldRule<Class> { using type = rules::FPowIRule<&::SingleFn, &::DoubleFn>; };
// There are two named rules here and no `type`, so RuleOf does not compile for such a class; the
// two-result family reads `sine` and `cosine` directly.
#define MATH_FOLD_SINCOS(Class)                                                                    \
  template <> struct FoldRule<Class> {                                                             \
    using sine = rules::LibmRule<&::sinf, &::sin, rules::Guard::None>;                             \
    using cosine = rules::LibmRule<&::cosf, &::cos, rules::Guard::None>;                           \
  };
#define MATH_FOLD_EXACT(Class, Rule)                                                               \
  template <> struct FoldRule<Class> { using type = rules::Rule; };
// The forwarding macros give the same specialisation. Operand count and kind come from the family
// in ops.def, so a rule of the wrong shape shows up only when the family's procedure is
// instantiated with it.
#define MATH_FOLD_EXACT2(Class, Rule) MATH_FOLD_EXACT(Class, Rule)
#define MATH_FOLD_INT(Class, Rule) MATH_FOLD_EXACT(Class, Rule)
#define MATH_FOLD_INT2(Class, Rule) MATH_FOLD_EXACT(Class, Rule)
// A predicate has a static `test` and no call operator, so it suits the FloatClassify family
// alone.
#define MATH_FOLD_CLASSIFY(Class, Predicate) MATH_FOLD_EXACT(Class, Predicate)
#include "FoldRules.def"

// The specialisations must be seen before a fold method instantiates this lookup, which is why
// FoldRules.def is included above it.
template <typename Op> using RuleOf = typename FoldRule<Op>::type;

// The procedure of each folding family, over the operand constants.
template <typename Op> OpFoldResult foldUnaryFloat(oskel::ArrayRef<Attribute> operands) {
  return constFoldUnaryOp<FloatAttr, APFloat, ub::PoisonAttr, FloatAttr, APFloat>(operands,
                                                                                  RuleOf<Op>());
}
template <typename Op> OpFoldResult foldUnaryInt(oskel::ArrayRef<Attribute> operands) {
  return constFoldUnaryOp<IntegerAttr, APInt, ub::PoisonAttr, IntegerAttr, APInt>(operands,
                                                                                  RuleOf<Op>());
}
template <typename Op> OpFoldResult foldBinaryFloat(oskel::ArrayRef<Attribute> operands) {
  // LibmRule2 checks again that both formats agree, while CopySign does not check at all.
  return constFoldBinaryOp<FloatAttr, FloatAttr, APFloat, APFloat, ub::PoisonAttr, FloatAttr,
                           APFloat, /*CompareTypes=*/true>(operands, RuleOf<Op>());
}
template <typename Op> OpFoldResult foldBinaryFloatInt(oskel::ArrayRef<Attribute> operands) {
  // A float base and an integer exponent never share a type, so their types must not be required
  // to match. The answer is in the base's format.
  return constFoldBinaryOp<FloatAttr, IntegerAttr, APFloat, APInt, ub::PoisonAttr, FloatAttr,
                           APFloat, /*CompareTypes=*/false>(operands, RuleOf<Op>());
}
// Products wrap in the operand width. For 8-bit 3 to the power 6, IPowI squares 3 to 9, takes 9
// into the result, squares to 81, and multiplies to 729, which wraps to 217, or -39 read as
// signed.
template <typename Op> OpFoldResult foldBinaryInt(oskel::ArrayRef<Attribute> operands) {
  return constFoldBinaryOp<IntegerAttr, IntegerAttr, APInt, APInt, ub::PoisonAttr, IntegerAttr,
                           APInt, /*CompareTypes=*/true>(operands, RuleOf<Op>());
}

} // namespace

// The families whose fold is one procedure over the operands' constants.
#define MATH_FOLD_THROUGH(Procedure, Class)                                                        \
  OpFoldResult Class::fold(FoldAdaptor adaptor) { return Procedure<Class>(adaptor.getOperands()); }
#define MATH_FOLD_FAMILY_UnaryFloat(Class) MATH_FOLD_THROUGH(foldUnaryFloat, Class)
#define MATH_FOLD_FAMILY_UnaryInt(Class) MATH_FOLD_THROUGH(foldUnaryInt, Class)
#define MATH_FOLD_FAMILY_BinaryFloat(Class) MATH_FOLD_THROUGH(foldBinaryFloat, Class)
#define MATH_FOLD_FAMILY_BinaryFloatInt(Class) MATH_FOLD_THROUGH(foldBinaryFloatInt, Class)
#define MATH_FOLD_FAMILY_BinaryInt(Class) MATH_FOLD_THROUGH(foldBinaryInt, Class)
// The answer is a bool, so its type cannot be taken from the operand and is passed in. The
// predicate goes as a template argument because its test is static.
#define MATH_FOLD_FAMILY_FloatClassify(Class)                                                      \
  OpFoldResult Class::fold(FoldAdaptor adaptor) {                                                  \
    /* Unverified IR may have no result to give the splat answer its type. */                      \
    Operation *op = getOperation();                                                                \
    return constFoldClassification<RuleOf<Class>>(                                                 \
        adaptor.getOperands(), op->getNumResults() ? op->getResult(0).getType() : Type());         \
  }
// Both values are computed before either is pushed, so a failure leaves `results` untouched. The
// order, sine then cosine, must match the operation's results. A half-precision constant is
// neither single nor double, so both rules decline.
#define MATH_FOLD_FAMILY_UnaryFloatTwoResult(Class)                                                \
  oskel::LogicalResult Class::fold(FoldAdaptor adaptor,                                            \
                                   oskel::SmallVectorImpl<OpFoldResult> &results) {                \
    oskel::ArrayRef<Attribute> operands = adaptor.getOperands();                                   \
    /* Without a constant there is nothing to fold; poison folds into two poison results. */       \
    if (!fold_detail::operandAt(operands, 0))                                                      \
      return oskel::failure();                                                                     \
    OpFoldResult sine = constFoldUnaryOp<FloatAttr, APFloat, ub::PoisonAttr, FloatAttr, APFloat>(  \
        operands, FoldRule<Class>::sine());                                                        \
    OpFoldResult cosine =                                                                          \
        constFoldUnaryOp<FloatAttr, APFloat, ub::PoisonAttr, FloatAttr, APFloat>(                  \
            operands, FoldRule<Class>::cosine());                                                  \
    if (!sine || !cosine)                                                                          \
      return oskel::failure();                                                                     \
    results.push_back(sine);                                                                       \
    results.push_back(cosine);                                                                     \
    return oskel::success();                                                                       \
  }
// Families without a fold rule: their fold hooks fail without calling a method.
#define MATH_FOLD_FAMILY_TernaryFloat(Class)
// The empty definitions are needed because MATH_OP expands a family macro for each row; without
// them the pasted name would stay in the source and not compile.
#define MATH_FOLD_FAMILY_TernaryFloatRounding(Class)

// Pasting picks the family macro: a row with family UnaryInt becomes
// MATH_FOLD_FAMILY_UnaryInt(Class), which defines Class::fold through foldUnaryInt. The mnemonic
// is not used here. The include must stay inside vorn::math, since the rows expand to member
// definitions with unqualified class names.
#define MATH_OP(Class, Mnemonic, Family) MATH_FOLD_FAMILY_##Family(Class)
#include "math_dialect/ops.def"

} // namespace vorn::math
