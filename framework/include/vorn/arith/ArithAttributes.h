// The arith dialect's attributes: the fast-math flag set (`#arith.fastmath<nnan,ninf>`) and the
// rounding mode (`#arith.rounding<upward>`), uniqued per context by their value.
#pragma once

#include <vorn/Attributes.h>
#include <vorn/arith/ArithEnums.h>

namespace vorn {
class AsmParser;
class AsmPrinter;
namespace arith {
class FastMathFlagsAttr;
class RoundingModeAttr;
} // namespace arith
} // namespace vorn
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::arith::FastMathFlagsAttr)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::arith::RoundingModeAttr)

namespace vorn::arith {

namespace detail {
// Storage of an attribute whose whole value is one 32-bit enumeration.
template <typename EnumT> struct EnumAttrStorage : public vorn::detail::AttributeStorage {
  using KeyTy = EnumT;
  explicit EnumAttrStorage(KeyTy value) : Value(value) {}
  bool operator==(const KeyTy &key) const { return key == Value; }
  static oskel::hash_code hashKey(const KeyTy &key) { return oskel::hash_value(uint32_t(key)); }
  KeyTy Value;
};
} // namespace detail

// A set of fast-math flags. Its custom text is the part after the name: `<nnan,ninf>`, `<none>`,
// `<fast>`; the complete form is `#arith.fastmath<...>`.
class OSKEL_EXPORT FastMathFlagsAttr
    : public AttrBase<FastMathFlagsAttr, Attribute, detail::EnumAttrStorage<FastMathFlags>> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "arith.fastmath";
  static constexpr oskel::StringRef mnemonic = "fastmath";

  static FastMathFlagsAttr get(VORNContext *context, FastMathFlags flags);
  FastMathFlags getValue() const { return getImpl()->Value; }

  // Reads `<` flag-words `>` (words separated by commas); null after a reported error. The type
  // is not used.
  static Attribute parse(AsmParser &parser, Type type);
  // Writes `<` flag-words `>`.
  void print(AsmPrinter &printer) const;
};

// A floating-point rounding mode. Its custom text is `<` mode-word `>`; the complete form is
// `#arith.rounding<to_nearest_even>`.
class OSKEL_EXPORT RoundingModeAttr
    : public AttrBase<RoundingModeAttr, Attribute, detail::EnumAttrStorage<RoundingMode>> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "arith.rounding";
  static constexpr oskel::StringRef mnemonic = "rounding";

  static RoundingModeAttr get(VORNContext *context, RoundingMode mode);
  RoundingMode getValue() const;

  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
};

} // namespace vorn::arith
