// The ub dialect: the poison attribute, `ub.poison`, and the dialect object.
#include <vorn/ub/UBDialect.h>

#include <vorn/OpAsm.h>

// Implements an operation that carries its poison value as an attribute, together with the dialect
// that registers, parses and prints both. A null or omitted value becomes the plain `PoisonAttr`
// when the operation is built or parsed, and the printer leaves that default out, so the short
// text form reads back to the same attribute. Folding returns the stored attribute, and
// `materializeConstant` goes the other way, turning a poison attribute back into an operation. The
// type IDs are defined at global scope, before the namespace opens.
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::ub::UBDialect)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::ub::PoisonAttr)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::ub::PoisonOp)

namespace vorn::ub {

PoisonAttr PoisonAttr::get(VORNContext *context) { return Base::get(context); }

void PoisonOp::build(OpBuilder &builder, OperationState &state, Type type,
                     PoisonAttrInterface value) {
  Attribute stored = value ? Attribute(value) : Attribute(PoisonAttr::get(builder.getContext()));
  state.addAttribute(getValueAttrName(), stored);
  // A missing type is left out, so that the verifier reports it instead of a crash.
  if (type)
    state.addTypes(type);
}

PoisonOp PoisonOp::create(OpBuilder &builder, Location location, Type type,
                          PoisonAttrInterface value) {
  return builder.create<PoisonOp>(location, type, value);
}

// Null both when the attribute is absent and when it is not a poison attribute; `verify` reads the
// raw attribute instead, so that it can report the two cases separately.
PoisonAttrInterface PoisonOp::getValue() {
  Attribute value = getOperation()->getAttr(getValueAttrName());
  return value ? PoisonAttrInterface(value) : PoisonAttrInterface();
}

oskel::LogicalResult PoisonOp::verify() {
  Attribute value = getOperation()->getAttr(getValueAttrName());
  if (!value)
    return emitOpError("requires attribute 'value'");
  if (!PoisonAttrInterface(value))
    return emitOpError() << "attribute 'value' must be a poison attribute, but got " << value;
  return oskel::success();
}

// The operation takes no part of its result from operands, so the operand constants are ignored.
OpFoldResult PoisonOp::fold(oskel::ArrayRef<Attribute>) { return Attribute(getValue()); }

oskel::ParseResult PoisonOp::parse(OpAsmParser &parser, OperationState &state) {
  if (oskel::succeeded(parser.parseOptionalLess())) {
    // Taken before the attribute is consumed, so that the error below points at the attribute and
    // not past it.
    oskel::SMLoc valueLoc = parser.getCurrentLocation();
    Attribute value;
    if (parser.parseAttribute(value) || parser.parseGreater())
      return oskel::failure();
    if (!PoisonAttrInterface(value))
      return parser.emitError(valueLoc, "expected a poison attribute");
    state.addAttribute(getValueAttrName(), value);
  }
  oskel::SMLoc dictLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(state.attributes))
    return oskel::failure();
  // Two values, one in angle brackets and one in the dictionary, would be ambiguous.
  std::size_t valueCount = 0;
  // Each match adds one: `<a> {value = b}` counts 2 and is rejected, while either form alone
  // counts 1.
  for (const NamedAttribute &entry : state.attributes)
    valueCount += entry.getNameText() == getValueAttrName();
  if (valueCount > 1)
    return parser.emitError(dictLoc, "the poison value is given twice");
  Type type;
  if (parser.parseColonType(type))
    return oskel::failure();
  // The default is filled in only after the dictionary is read; adding it earlier would make a
  // value given there count as a second one.
  if (!state.attributes.get(getValueAttrName()))
    state.addAttribute(getValueAttrName(), PoisonAttr::get(parser.getContext()));
  state.addTypes(type);
  return oskel::success();
}

void PoisonOp::print(OpAsmPrinter &printer) {
  Attribute value = getOperation()->getAttr(getValueAttrName());
  // Without one typed result the short form cannot say what it produces.
  if (getOperation()->getNumResults() != 1) {
    printer.printGenericOp(getOperation(), /*printOpName=*/false);
    return;
  }
  // The default is left unprinted because `parse` restores it.
  if (value && value != PoisonAttr::get(getContext())) {
    printer << " <";
    printer.printAttribute(value);
    printer << '>';
  }
  // The value is elided here since it is either already printed in angle brackets or the default.
  printer.printOptionalAttrDict(getOperation()->getAttrs(), {getValueAttrName()});
  printer << " : ";
  printer.printType(getType());
}

UBDialect::UBDialect(VORNContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<UBDialect>()) {
  addAttributes<PoisonAttr>();
  addOperations<PoisonOp>();
}

UBDialect::~UBDialect() = default;

Attribute UBDialect::parseAttribute(AsmParser &parser, Type) const {
  oskel::SMLoc loc = parser.getCurrentLocation();
  oskel::StringRef mnemonic;
  if (parser.parseKeyword(&mnemonic))
    return {};
  // An unknown keyword gives an error at its own position and a null attribute.
  if (mnemonic != PoisonAttr::mnemonic) {
    parser.emitError(loc) << "unknown attribute '" << mnemonic << "' of the ub dialect";
    return {};
  }
  return PoisonAttr::get(parser.getContext());
}

void UBDialect::printAttribute(Attribute attr, AsmPrinter &printer) const {
  // Only the dialect's own kinds reach here; anything else has no text of this dialect.
  if (attr && oskel::isa<PoisonAttr>(attr))
    printer.getStream() << PoisonAttr::mnemonic;
  else
    printer.getStream() << "<<unknown ub attribute>>";
}

Operation *UBDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                          Location loc) {
  // A null or non-poison attribute yields a null operation, and nothing is created.
  PoisonAttrInterface poison = value ? PoisonAttrInterface(value) : PoisonAttrInterface();
  if (!poison)
    return nullptr;
  return PoisonOp::create(builder, loc, type, poison).getOperation();
}

} // namespace vorn::ub
