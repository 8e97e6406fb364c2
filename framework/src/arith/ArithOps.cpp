// `arith.constant`: building, materialisation, verification, folding and text.
#include <vorn/arith/ArithOps.h>

#include <vorn/BuiltinTypes.h>
#include <vorn/arith/ArithDialect.h>

#include <optional>

VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::arith::ConstantOp)

namespace vorn::arith {

namespace {
bool isScalarConstantType(Type type) {
  return type.isSignlessInteger() || oskel::isa<IndexType>(type) || oskel::isa<FloatType>(type);
}

bool isConstantType(Type type) {
  if (!type)
    return false;
  if (isScalarConstantType(type))
    return true;
  if (oskel::isa<VectorType, RankedTensorType>(type))
    return isScalarConstantType(oskel::cast<ShapedType>(type).getElementType());
  return false;
}

// The type of a value attribute of a kind a constant can hold, or null.
Type getConstantValueType(Attribute value) {
  if (!value)
    return {};
  if (auto floatAttr = oskel::dyn_cast<FloatAttr>(value))
    return floatAttr.getType();
  if (auto intAttr = oskel::dyn_cast<IntegerAttr>(value))
    return intAttr.getType();
  if (auto dense = oskel::dyn_cast<DenseElementsAttr>(value))
    return dense.getType();
  return {};
}
// The value entry's name: the one the arith dialect interned when it registered the operation,
// interned here for a state or operation without that dialect.
StringAttr valueNameOf(OperationName name) {
  Dialect *dialect = name.getDialect();
  if (dialect && dialect->getTypeID() == TypeID::get<ArithDialect>())
    return static_cast<ArithDialect *>(dialect)->getConstantValueName();
  return StringAttr::get(name.getContext(), ConstantOp::getValueAttrName());
}
// The value entry of a constant, found by the interned name rather than by its text.
Attribute valueEntryOf(Operation *op) { return op->getAttr(valueNameOf(op->getName())); }
} // namespace

void ConstantOp::build(OpBuilder &builder, OperationState &state, TypedAttr value) {
  build(builder, state, value ? value.getType() : Type(), value);
}

void ConstantOp::build(OpBuilder &, OperationState &state, Type type, TypedAttr value) {
  // A missing value or type is left out, so that the verifier reports it instead of a crash.
  if (value)
    state.addAttribute(valueNameOf(state.name), value);
  if (type)
    state.addTypes(type);
}

bool ConstantOp::isBuildableWith(Attribute value, Type type) {
  Type valueType = getConstantValueType(value);
  return valueType && valueType == type && isConstantType(type);
}

ConstantOp ConstantOp::materialize(OpBuilder &builder, Attribute value, Type type, Location loc) {
  // The dialect's constant hook asks for any folded value; the others are not ours to make.
  if (!isBuildableWith(value, type))
    return {};
  // Folding makes constants one after another: the registered name is found by identity rather
  // than by hashing its text each time.
  VORNContext *context = loc.getContext();
  std::optional<RegisteredOperationName> registered =
      RegisteredOperationName::lookup(TypeID::get<ConstantOp>(), context);
  OperationState state(loc, registered ? OperationName(*registered)
                                       : OperationName(getOperationName(), context));
  build(builder, state, type, oskel::cast<TypedAttr>(value));
  return oskel::dyn_cast<ConstantOp>(builder.create(state));
}

TypedAttr ConstantOp::getValue() {
  return oskel::dyn_cast_or_null<TypedAttr>(valueEntryOf(getOperation()));
}

oskel::LogicalResult ConstantOp::verify() {
  Type resultType = getType();
  if (!isConstantType(resultType))
    return emitOpError() << "result must be an integer, index or float scalar, or a vector or "
                            "ranked tensor of those, but got "
                         << resultType;
  Attribute value = valueEntryOf(getOperation());
  if (!value)
    return emitOpError("requires attribute 'value'");
  Type valueType = getConstantValueType(value);
  if (!valueType)
    return emitOpError() << "attribute 'value' must be a float, integer or dense elements "
                            "constant, but got "
                         << value;
  if (valueType != resultType)
    return emitOpError() << "value's type " << valueType << " is not the result type "
                         << resultType;
  return oskel::success();
}

OpFoldResult ConstantOp::fold(oskel::ArrayRef<Attribute>) {
  Attribute value = valueEntryOf(getOperation());
  // The kinds a verified constant holds are typed without asking the interface.
  if (value && oskel::isa<FloatAttr, IntegerAttr, DenseElementsAttr>(value))
    return value;
  return Attribute(oskel::dyn_cast_or_null<TypedAttr>(value));
}

oskel::ParseResult ConstantOp::parse(OpAsmParser &parser, OperationState &state) {
  oskel::SMLoc dictLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(state.attributes))
    return oskel::failure();
  // The value is written after the dictionary; a second one inside it would be ambiguous.
  if (state.attributes.get(getValueAttrName()))
    return parser.emitError(dictLoc, "the value of 'arith.constant' follows the attribute "
                                     "dictionary and may not appear in it");
  oskel::SMLoc valueLoc = parser.getCurrentLocation();
  Attribute value;
  if (parser.parseAttribute(value))
    return oskel::failure();
  // The kinds a constant holds give their type without asking the interface.
  Type type = getConstantValueType(value);
  if (!type)
    if (TypedAttr typed = oskel::dyn_cast_or_null<TypedAttr>(value))
      type = typed.getType();
  if (!type)
    return parser.emitError(valueLoc, "expected a constant value with a type");
  state.addAttribute(valueNameOf(state.name), value);
  state.addTypes(type);
  return oskel::success();
}

void ConstantOp::print(OpAsmPrinter &printer) {
  TypedAttr value = getValue();
  // Without a typed value the short form cannot say the result type.
  if (!value || getOperation()->getNumResults() != 1) {
    printer.printGenericOp(getOperation(), /*printOpName=*/false);
    return;
  }
  printer.printOptionalAttrDict(getOperation()->getAttrs(), {getValueAttrName()});
  printer << ' ';
  printer.printAttribute(value);
}

} // namespace vorn::arith
