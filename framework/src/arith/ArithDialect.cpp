// The arith dialect object: registration of its attributes and operations, and the text of its
// attributes after `#arith.`.
#include <vorn/arith/ArithDialect.h>

#include <vorn/OpAsm.h>
#include <vorn/arith/ArithAttributes.h>
#include <vorn/arith/ArithOps.h>

#include <optional>
#include <type_traits>

VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::arith::ArithDialect)

namespace vorn::arith {

namespace {
// Contract: each of Attrs has a `mnemonic`, a static parse(AsmParser&, Type) reading the text
// after it (null after a reported error) and a print(AsmPrinter&) writing that text.
template <typename... Attrs> struct AttributeTextTable {
  // The attribute of the kind named `mnemonic`; nothing when no kind has that name.
  static std::optional<Attribute> parse(oskel::StringRef mnemonic, AsmParser &parser, Type type) {
    std::optional<Attribute> result;
    (void)((mnemonic == Attrs::mnemonic && (result = Attrs::parse(parser, type), true)) || ...);
    return result;
  }
  // Writes the mnemonic and text of `attr`; false when it is of none of the kinds.
  static bool print(Attribute attr, AsmPrinter &printer) {
    auto printAs = [&](auto kind) {
      using AttrT = typename decltype(kind)::type;
      if (!oskel::isa<AttrT>(attr))
        return false;
      printer.getStream() << AttrT::mnemonic;
      oskel::cast<AttrT>(attr).print(printer);
      return true;
    };
    return (printAs(std::type_identity<Attrs>()) || ...);
  }
};
using ArithAttributeText = AttributeTextTable<FastMathFlagsAttr, RoundingModeAttr>;
} // namespace

ArithDialect::ArithDialect(VORNContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<ArithDialect>()) {
  addAttributes<FastMathFlagsAttr, RoundingModeAttr>();
  addOperations<ConstantOp>();
  ConstantValueName = StringAttr::get(context, ConstantOp::getValueAttrName());
}

ArithDialect::~ArithDialect() = default;

Attribute ArithDialect::parseAttribute(AsmParser &parser, Type type) const {
  oskel::SMLoc loc = parser.getCurrentLocation();
  oskel::StringRef mnemonic;
  if (parser.parseKeyword(&mnemonic))
    return {};
  std::optional<Attribute> attr = ArithAttributeText::parse(mnemonic, parser, type);
  if (!attr) {
    parser.emitError(loc) << "unknown attribute '" << mnemonic << "' of the arith dialect";
    return {};
  }
  return *attr;
}

void ArithDialect::printAttribute(Attribute attr, AsmPrinter &printer) const {
  // Only the dialect's own kinds reach here; anything else has no text of this dialect.
  if (!attr || !ArithAttributeText::print(attr, printer))
    printer.getStream() << "<<unknown arith attribute>>";
}

Operation *ArithDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                             Location loc) {
  return ConstantOp::materialize(builder, value, type, loc).getOperation();
}

} // namespace vorn::arith
