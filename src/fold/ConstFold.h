// Elementwise constant-fold procedures: poison passes through, scalars, splats and any elements
// constant that can be iterated are folded value by value with an element rule, and the answer is
// built in the type of the first operand's constant.
//
// An element rule is a callable from one element value (two for the binary procedure) to an
// optional result value; an empty optional declines that value, and with it the whole fold.
// Rules that also offer static `native(float)` / `native(double)` forms are applied directly to
// the packed storage of dense single- and double-precision constants.
#pragma once

#include <oskel/APFloat.h>
#include <oskel/APInt.h>
#include <oskel/ArrayRef.h>
#include <oskel/Casting.h>
#include <oskel/SmallVector.h>

#include <vorn/BuiltinAttributes.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/OpDefinition.h>

#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace vorn {
namespace fold_detail {

// The hook supplies one entry per operand; an index past the end reads as "not a constant".
inline Attribute operandAt(oskel::ArrayRef<Attribute> operands, size_t index) {
  return index < operands.size() ? operands[index] : Attribute();
}

// Whether a splat of this element type can be read as ElemT.
template <typename ElemT> bool elementTypeHolds(Type elementType) {
  if constexpr (std::is_same_v<ElemT, oskel::APFloat>)
    return oskel::isa<FloatType>(elementType);
  else
    return oskel::isa<IntegerType, IndexType>(elementType);
}

template <typename ElemT> std::optional<ElemT> splatValue(DenseElementsAttr dense) {
  // A splat of the other element kind reaches here only from unverified IR.
  if (!elementTypeHolds<ElemT>(dense.getElementType()))
    return std::nullopt;
  return dense.getSplatValue<ElemT>();
}

template <typename ResultElemT> Attribute makeSplat(Type type, const ResultElemT &value) {
  auto shaped = oskel::dyn_cast<ShapedType>(type);
  // A splat's own type is shaped; anything else cannot carry the answer.
  if (!shaped)
    return {};
  return DenseElementsAttr::get(shaped, oskel::ArrayRef<ResultElemT>(value));
}

template <typename ResultElemT>
Attribute makeDense(Type type, oskel::ArrayRef<ResultElemT> values) {
  auto shaped = oskel::dyn_cast<ShapedType>(type);
  if (!shaped)
    return {};
  return DenseElementsAttr::get(shaped, values);
}

template <typename Rule, typename T>
concept HasNative = requires(T x) {
  { Rule::native(x) } -> std::same_as<std::optional<T>>;
};

// Dense constants that expose their packed storage, and can be made from it.
template <typename DenseT>
concept PackedDense = requires(DenseT dense, ShapedType type, oskel::ArrayRef<char> raw) {
  { dense.getRawData() } -> std::convertible_to<oskel::ArrayRef<char>>;
  { DenseT::getFromRawBuffer(type, raw) } -> std::convertible_to<DenseT>;
};

// The rule straight on the packed values of a dense float constant of one host format.
template <typename T, typename Rule, typename DenseT>
Attribute foldPackedUnary(DenseT dense, ShapedType resultType) {
  oskel::ArrayRef<char> raw = dense.getRawData();
  size_t n = raw.size() / sizeof(T);
  std::unique_ptr<T[]> out = std::make_unique_for_overwrite<T[]>(n);
  for (size_t i = 0; i < n; ++i) {
    T x;
    std::memcpy(&x, raw.data() + i * sizeof(T), sizeof(T));
    std::optional<T> r = Rule::native(x);
    if (!r)
      return {};
    out[i] = *r;
  }
  return DenseT::getFromRawBuffer(
      resultType, oskel::ArrayRef<char>(reinterpret_cast<const char *>(out.get()), n * sizeof(T)));
}

// The packed path when the rule has a native form for the constant's element format and the
// constant is a non-splat dense one; nothing otherwise, and the caller takes the general path.
template <typename Rule, typename DenseT>
std::optional<Attribute> tryPackedUnary(Attribute operand, Type resultType) {
  constexpr bool single = HasNative<Rule, float>, dbl = HasNative<Rule, double>;
  if constexpr ((!single && !dbl) || !PackedDense<DenseT>) {
    return std::nullopt;
  } else {
    auto dense = oskel::dyn_cast<DenseT>(operand);
    auto shaped = oskel::dyn_cast<ShapedType>(resultType);
    if (!dense || dense.isSplat() || !shaped)
      return std::nullopt;
    Type element = dense.getElementType();
    size_t n = size_t(dense.getNumElements());
    if constexpr (single)
      // Packed storage of one element per slot is the only layout read here.
      if (element.isF32() && dense.getRawData().size() == n * sizeof(float))
        return foldPackedUnary<float, Rule>(dense, shaped);
    if constexpr (dbl)
      if (element.isF64() && dense.getRawData().size() == n * sizeof(double))
        return foldPackedUnary<double, Rule>(dense, shaped);
    return std::nullopt;
  }
}

} // namespace fold_detail

// The one-operand procedure. ScalarAttrT is the scalar constant kind read (FloatAttr or
// IntegerAttr) with element values ElemT; the answer is a ResultScalarAttrT scalar, a splat or
// a dense constant of ResultElemT, in the type of the operand's constant. A poison operand
// (PoisonAttrT) is answered unchanged. The rule is called once for a scalar or a splat, and once
// per element in index order otherwise, stopping at the first element it declines.
template <typename ScalarAttrT, typename ElemT, typename PoisonAttrT, typename ResultScalarAttrT,
          typename ResultElemT, typename Rule>
OpFoldResult constFoldUnaryOp(oskel::ArrayRef<Attribute> operands, Rule &&rule) {
  Attribute operand = fold_detail::operandAt(operands, 0);
  if (!operand)
    return {};
  if (oskel::isa<PoisonAttrT>(operand))
    return operand;
  auto typed = oskel::dyn_cast<TypedAttr>(operand);
  if (!typed || !typed.getType())
    return {};
  Type resultType = typed.getType();

  if (auto scalar = oskel::dyn_cast<ScalarAttrT>(operand)) {
    std::optional<ResultElemT> r = rule(scalar.getValue());
    if (!r)
      return {};
    return ResultScalarAttrT::get(resultType, *r);
  }

  if (auto dense = oskel::dyn_cast<DenseElementsAttr>(operand); dense && dense.isSplat()) {
    std::optional<ElemT> value = fold_detail::splatValue<ElemT>(dense);
    if (!value)
      return {};
    std::optional<ResultElemT> r = rule(*value);
    if (!r)
      return {};
    return fold_detail::makeSplat<ResultElemT>(resultType, *r);
  }

  auto elements = oskel::dyn_cast<ElementsAttr>(operand);
  if (!elements)
    return {};
  if (std::optional<Attribute> packed =
          fold_detail::tryPackedUnary<std::remove_cvref_t<Rule>, DenseElementsAttr>(operand,
                                                                                    resultType))
    return *packed ? OpFoldResult(*packed) : OpFoldResult();
  auto it = elements.template try_value_begin<ElemT>();
  if (oskel::failed(it))
    return {};
  int64_t n = elements.getNumElements();
  std::vector<ResultElemT> results;
  results.reserve(size_t(n));
  auto cursor = *it;
  for (int64_t i = 0; i < n; ++i, ++cursor) {
    std::optional<ResultElemT> r = rule(*cursor);
    if (!r)
      return {};
    results.push_back(std::move(*r));
  }
  return fold_detail::makeDense<ResultElemT>(resultType, results);
}

// The two-operand procedure: as the one-operand one, with a poison in either operand answered
// first (the first operand's before the second's). With CompareTypes the two constants must
// have the same type. A splat paired with a splat calls the rule once; any other pairing of
// elements constants walks the first operand's element count.
template <typename LhsScalarAttrT, typename RhsScalarAttrT, typename LhsElemT, typename RhsElemT,
          typename PoisonAttrT, typename ResultScalarAttrT, typename ResultElemT, bool CompareTypes,
          typename Rule>
OpFoldResult constFoldBinaryOp(oskel::ArrayRef<Attribute> operands, Rule &&rule) {
  Attribute lhs = fold_detail::operandAt(operands, 0);
  Attribute rhs = fold_detail::operandAt(operands, 1);
  if (lhs && oskel::isa<PoisonAttrT>(lhs))
    return lhs;
  if (rhs && oskel::isa<PoisonAttrT>(rhs))
    return rhs;
  if (!lhs || !rhs)
    return {};
  auto lhsTyped = oskel::dyn_cast<TypedAttr>(lhs);
  auto rhsTyped = oskel::dyn_cast<TypedAttr>(rhs);
  if (!lhsTyped || !rhsTyped || !lhsTyped.getType() || !rhsTyped.getType())
    return {};
  if constexpr (CompareTypes)
    if (lhsTyped.getType() != rhsTyped.getType())
      return {};
  Type resultType = lhsTyped.getType();

  auto lhsScalar = oskel::dyn_cast<LhsScalarAttrT>(lhs);
  auto rhsScalar = oskel::dyn_cast<RhsScalarAttrT>(rhs);
  if (lhsScalar && rhsScalar) {
    std::optional<ResultElemT> r = rule(lhsScalar.getValue(), rhsScalar.getValue());
    if (!r)
      return {};
    return ResultScalarAttrT::get(resultType, *r);
  }

  auto lhsDense = oskel::dyn_cast<DenseElementsAttr>(lhs);
  auto rhsDense = oskel::dyn_cast<DenseElementsAttr>(rhs);
  if (lhsDense && lhsDense.isSplat() && rhsDense && rhsDense.isSplat()) {
    std::optional<LhsElemT> a = fold_detail::splatValue<LhsElemT>(lhsDense);
    std::optional<RhsElemT> b = fold_detail::splatValue<RhsElemT>(rhsDense);
    if (!a || !b)
      return {};
    std::optional<ResultElemT> r = rule(*a, *b);
    if (!r)
      return {};
    return fold_detail::makeSplat<ResultElemT>(resultType, *r);
  }

  auto lhsElements = oskel::dyn_cast<ElementsAttr>(lhs);
  auto rhsElements = oskel::dyn_cast<ElementsAttr>(rhs);
  if (!lhsElements || !rhsElements)
    return {};
  auto lhsIt = lhsElements.template try_value_begin<LhsElemT>();
  auto rhsIt = rhsElements.template try_value_begin<RhsElemT>();
  if (oskel::failed(lhsIt) || oskel::failed(rhsIt))
    return {};
  int64_t n = lhsElements.getNumElements();
  // Each element of the first operand needs its partner; unverified IR may lack them.
  if (rhsElements.getNumElements() != n)
    return {};
  std::vector<ResultElemT> results;
  results.reserve(size_t(n));
  auto a = *lhsIt;
  auto b = *rhsIt;
  for (int64_t i = 0; i < n; ++i, ++a, ++b) {
    std::optional<ResultElemT> r = rule(*a, *b);
    if (!r)
      return {};
    results.push_back(std::move(*r));
  }
  return fold_detail::makeDense<ResultElemT>(resultType, results);
}

// The category-test procedure: a float scalar gives the boolean constant, a float splat a splat
// of the operation's result type; poison and every other constant decline.
template <typename Predicate>
OpFoldResult constFoldClassification(oskel::ArrayRef<Attribute> operands, Type resultType) {
  Attribute operand = fold_detail::operandAt(operands, 0);
  if (!operand)
    return {};
  if (auto scalar = oskel::dyn_cast<FloatAttr>(operand))
    return BoolAttr::get(operand.getContext(), Predicate::test(scalar.getValue()));
  auto dense = oskel::dyn_cast<DenseElementsAttr>(operand);
  if (!dense || !dense.isSplat())
    return {};
  std::optional<oskel::APFloat> value = fold_detail::splatValue<oskel::APFloat>(dense);
  auto shaped = oskel::dyn_cast_if_present<ShapedType>(resultType);
  // The answer takes the result's shape; unverified IR may give no shaped result, another
  // element count or elements that are not booleans.
  if (!value || !shaped || !shaped.hasStaticShape() ||
      shaped.getNumElements() != dense.getNumElements() ||
      !shaped.getElementType().isSignlessInteger(1))
    return {};
  oskel::APInt bit(1, Predicate::test(*value) ? 1 : 0);
  return DenseElementsAttr::get(shaped, oskel::ArrayRef<oskel::APInt>(bit));
}

} // namespace vorn
