// The arith dialect object: registration of its attributes and operations, and the text of its
// attributes after `#arith.`.
#include <vorn/arith/ArithDialect.h>

#include <vorn/OpAsm.h>
#include <vorn/arith/ArithAttributes.h>
#include <vorn/arith/ArithOps.h>

VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::arith::ArithDialect)

namespace vorn::arith {

namespace {
// Contract: each of Attrs has a `mnemonic`, a static parse(AsmParser&, Type) for the text after
// it and a print(AsmPrinter&) writing that text.
template <typename... Attrs> struct AttributeTextTable {
  static Attribute parse(oskel::StringRef mnemonic, AsmParser &parser, Type type) {
    Attribute result;
    bool known = ((mnemonic == Attrs::mnemonic ? (result = Attrs::parse(parser, type), true)
                                               : false) ||
                  ...);
    (void)known;
    return result;
  }
  static bool isKnown(oskel::StringRef mnemonic) { return ((mnemonic == Attrs::mnemonic) || ...); }
  static bool print(Attribute attr, AsmPrinter &printer) {
    return ((oskel::isa<Attrs>(attr)
                 ? (printer.getStream() << Attrs::mnemonic, oskel::cast<Attrs>(attr).print(printer),
                    true)
                 : false) ||
            ...);
  }
};
using ArithAttributeText = AttributeTextTable<FastMathFlagsAttr, RoundingModeAttr>;
} // namespace

ArithDialect::ArithDialect(VORNContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<ArithDialect>()) {
  addAttributes<FastMathFlagsAttr, RoundingModeAttr>();
  addOperations<ConstantOp>();
}

ArithDialect::~ArithDialect() = default;

Attribute ArithDialect::parseAttribute(AsmParser &parser, Type type) const {
  oskel::SMLoc loc = parser.getCurrentLocation();
  oskel::StringRef mnemonic;
  if (parser.parseKeyword(&mnemonic))
    return {};
  if (!ArithAttributeText::isKnown(mnemonic)) {
    parser.emitError(loc) << "unknown attribute '" << mnemonic << "' of the arith dialect";
    return {};
  }
  return ArithAttributeText::parse(mnemonic, parser, type);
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
