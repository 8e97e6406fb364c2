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

// The packed bits of an element value.
inline oskel::APInt bitsOf(const oskel::APFloat &value) { return value.bitcastToAPInt(); }
inline const oskel::APInt &bitsOf(const oskel::APInt &value) { return value; }

// Reads the elements of an elements constant in index order: straight from the packed storage
// of a dense constant of whole-byte elements up to two words wide, through the interface
// otherwise.
template <typename ElemT> class ElementReader {
public:
  explicit ElementReader(ElementsAttr elements) : Elements(elements) {
    auto dense = oskel::dyn_cast<DenseElementsAttr>(Attribute(elements));
    if (!dense || dense.isSplat())
      return;
    Type element = dense.getElementType();
    if constexpr (std::is_same_v<ElemT, oskel::APFloat>) {
      auto floating = oskel::dyn_cast<FloatType>(element);
      if (!floating)
        return;
      Semantics = &floating.getFloatSemantics();
      Width = floating.getWidth();
    } else {
      auto integer = oskel::dyn_cast<IntegerType>(element);
      Width = integer ? integer.getWidth() : element.isIndex() ? 64 : 0;
    }
    oskel::ArrayRef<char> raw = dense.getRawData();
    size_t count = size_t(dense.getNumElements());
    if (Width == 0 || Width % 8 != 0 || Width > 128 || raw.size() != count * (Width / 8))
      return;
    Raw = raw.data();
  }

  // Whether the constant gives values of ElemT at all.
  bool valid() const { return Raw || oskel::succeeded(Elements.template try_value_begin<ElemT>()); }

  ElemT operator[](size_t index) const {
    if (!Raw)
      return Elements.template getValueAt<ElemT>(index);
    std::uint64_t words[2] = {0, 0};
    std::memcpy(words, Raw + index * (Width / 8), Width / 8);
    oskel::APInt bits(Width, Width > 64 ? 2u : 1u, words);
    if constexpr (std::is_same_v<ElemT, oskel::APFloat>)
      return oskel::APFloat(*Semantics, bits);
    else
      return bits;
  }

private:
  ElementsAttr Elements;
  const char *Raw = nullptr;
  const oskel::fltSemantics *Semantics = nullptr;
  unsigned Width = 0;
};

// Collects the answers of an elementwise fold into a dense constant of `type`: written straight
// into packed storage when the elements are whole bytes, gathered and packed otherwise. A value
// of another format or width than the element type's makes the whole answer null, as it has no
// faithful packing.
template <typename ResultElemT> class DenseAnswer {
public:
  DenseAnswer(Type type, size_t count)
      : Shaped(oskel::dyn_cast_or_null<ShapedType>(type)), Packed(Shaped) {
    if (!Shaped || !DenseElementsAttr::isValidType(Shaped) ||
        Shaped.getNumElements() != int64_t(count)) {
      Failed = true;
      return;
    }
    Type element = Shaped.getElementType();
    if constexpr (std::is_same_v<ResultElemT, oskel::APFloat>) {
      auto floating = oskel::dyn_cast<FloatType>(element);
      Failed = !floating;
      if (floating)
        Semantics = &floating.getFloatSemantics();
    } else {
      Failed = !element.isIntOrIndex();
    }
    if (Packed && count != 0)
      Bytes = Packed.size() / count;
    if (!Packed || count == 0)
      Values.reserve(count);
  }

  // Adds the next value; false once the answer cannot be made.
  bool push(const ResultElemT &value) {
    if (Failed)
      return false;
    if constexpr (std::is_same_v<ResultElemT, oskel::APFloat>)
      if (&value.getSemantics() != Semantics)
        return fail();
    if (!Packed || Bytes == 0) {
      Values.push_back(value);
      return true;
    }
    const auto &bits = bitsOf(value);
    if (bits.getBitWidth() != Bytes * 8)
      return fail();
    std::memcpy(Packed.data() + Next * Bytes, bits.getRawData(), Bytes);
    ++Next;
    return true;
  }

  Attribute finish() {
    if (Failed)
      return {};
    if (Packed && Bytes != 0)
      return Packed.take();
    return DenseElementsAttr::get(Shaped, oskel::ArrayRef<ResultElemT>(Values));
  }

private:
  bool fail() {
    Failed = true;
    return false;
  }

  ShapedType Shaped;
  DenseElementsBuffer Packed;
  const oskel::fltSemantics *Semantics = nullptr;
  std::vector<ResultElemT> Values;
  size_t Bytes = 0;
  size_t Next = 0;
  bool Failed = false;
};

template <typename Rule, typename T>
concept HasNative = requires(T x) {
  { Rule::native(x) } -> std::same_as<std::optional<T>>;
};

// Dense constants that expose their packed storage.
template <typename DenseT>
concept PackedDense = requires(DenseT dense) {
  { dense.getRawData() } -> std::convertible_to<oskel::ArrayRef<char>>;
};

// Rules whose native forms answer every value.
template <typename Rule>
concept TotalNative = requires {
  requires Rule::kAnswersEveryValue;
};

// Bytes of the answer written between two seals of its buffer: a block of operand and answer
// stays in the first-level cache until the answer's block is hashed.
inline constexpr size_t kFoldBlockBytes = 16 * 1024;

// The rule on `n` packed values at `in`, the answers written to `out` (the two never overlap);
// false at the first value the rule declines. A count fixed at compile time lets the loop of a
// rule without calls run on vector registers.
template <typename T, typename Rule, size_t N = 0>
bool foldPackedBlock(const char *__restrict in, char *__restrict out, size_t n = N) {
  const size_t count = N != 0 ? N : n;
  for (size_t i = 0; i < count; ++i) {
    T x;
    std::memcpy(&x, in + i * sizeof(T), sizeof(T));
    std::optional<T> r = Rule::native(x);
    if constexpr (!TotalNative<Rule>)
      if (!r)
        return false;
    std::memcpy(out + i * sizeof(T), &*r, sizeof(T));
  }
  return true;
}

// The rule straight on the packed values of a dense float constant of one host format, written
// into the packed storage of the answer block by block, each block sealed while in cache.
template <typename T, typename Rule, typename DenseT>
Attribute foldPackedUnary(DenseT dense, ShapedType resultType) {
  oskel::ArrayRef<char> raw = dense.getRawData();
  size_t n = raw.size() / sizeof(T);
  DenseElementsBuffer buffer(resultType);
  // The answer has the operand's layout; another one has no place for the values.
  if (!buffer || buffer.size() != n * sizeof(T))
    return {};
  constexpr size_t block = kFoldBlockBytes / sizeof(T);
  const char *in = raw.data();
  char *out = buffer.data();
  size_t done = 0;
  for (; done + block <= n; done += block) {
    if (!foldPackedBlock<T, Rule, block>(in + done * sizeof(T), out + done * sizeof(T)))
      return {};
    buffer.seal((done + block) * sizeof(T));
  }
  if (!foldPackedBlock<T, Rule>(in + done * sizeof(T), out + done * sizeof(T), n - done))
    return {};
  return buffer.take();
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

  // A scalar constant names its type itself, without the typed-attribute interface.
  if (auto scalar = oskel::dyn_cast<ScalarAttrT>(operand)) {
    Type scalarType = scalar.getType();
    if (!scalarType)
      return {};
    std::optional<ResultElemT> r = rule(scalar.getValue());
    if (!r)
      return {};
    return ResultScalarAttrT::get(scalarType, *r);
  }

  auto typed = oskel::dyn_cast<TypedAttr>(operand);
  if (!typed || !typed.getType())
    return {};
  Type resultType = typed.getType();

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
  fold_detail::ElementReader<ElemT> reader(elements);
  int64_t n = elements.getNumElements();
  // Only a static count of elements can be walked.
  if (!reader.valid() || n < 0)
    return {};
  fold_detail::DenseAnswer<ResultElemT> answer(resultType, size_t(n));
  for (size_t i = 0; i < size_t(n); ++i) {
    std::optional<ResultElemT> r = rule(reader[i]);
    if (!r || !answer.push(*r))
      return {};
  }
  return answer.finish();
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

  // Scalar constants name their types themselves, without the typed-attribute interface.
  auto lhsScalar = oskel::dyn_cast<LhsScalarAttrT>(lhs);
  auto rhsScalar = oskel::dyn_cast<RhsScalarAttrT>(rhs);
  if (lhsScalar && rhsScalar) {
    Type lhsType = lhsScalar.getType();
    Type rhsType = rhsScalar.getType();
    if (!lhsType || !rhsType)
      return {};
    if constexpr (CompareTypes)
      if (lhsType != rhsType)
        return {};
    std::optional<ResultElemT> r = rule(lhsScalar.getValue(), rhsScalar.getValue());
    if (!r)
      return {};
    return ResultScalarAttrT::get(lhsType, *r);
  }

  auto lhsTyped = oskel::dyn_cast<TypedAttr>(lhs);
  auto rhsTyped = oskel::dyn_cast<TypedAttr>(rhs);
  if (!lhsTyped || !rhsTyped || !lhsTyped.getType() || !rhsTyped.getType())
    return {};
  if constexpr (CompareTypes)
    if (lhsTyped.getType() != rhsTyped.getType())
      return {};
  Type resultType = lhsTyped.getType();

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
  fold_detail::ElementReader<LhsElemT> a(lhsElements);
  fold_detail::ElementReader<RhsElemT> b(rhsElements);
  if (!a.valid() || !b.valid())
    return {};
  int64_t n = lhsElements.getNumElements();
  // Each element of the first operand needs its partner; unverified IR may lack them.
  if (rhsElements.getNumElements() != n || n < 0)
    return {};
  fold_detail::DenseAnswer<ResultElemT> answer(resultType, size_t(n));
  for (size_t i = 0; i < size_t(n); ++i) {
    std::optional<ResultElemT> r = rule(a[i], b[i]);
    if (!r || !answer.push(*r))
      return {};
  }
  return answer.finish();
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
