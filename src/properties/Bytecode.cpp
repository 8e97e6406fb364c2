// The bytecode form of the properties records: each field as one optional attribute reference,
// in record order, with nothing around them.
#include "math_dialect/MathProperties.h"

#include <vorn/BytecodeInterfaces.h>

namespace vorn::math::detail {

namespace {
// Contract: reads one optional reference into `field` of kind AttrT. An absent reference leaves
// the field as it was; a reader failure fails with nothing of our own reported; an attribute of
// another kind clears the field and is reported through the reader.
template <typename AttrT, typename KindTest>
oskel::LogicalResult readOptionalField(DialectBytecodeReader &reader, AttrT &field,
                                       oskel::StringRef kindName, KindTest isKind) {
  Attribute attr;
  if (oskel::failed(reader.readOptionalAttribute(attr)))
    return oskel::failure();
  if (!attr)
    return oskel::success();
  if (isKind(attr)) {
    field = oskel::cast<AttrT>(attr);
    return oskel::success();
  }
  field = AttrT();
  InFlightDiagnostic diag = reader.emitError();
  diag << "expected " << kindName << ", but got: " << attr;
  return oskel::failure();
}
} // namespace

oskel::LogicalResult readFields(DialectBytecodeReader &reader, PropertyFields fields) {
  if (oskel::failed(readOptionalField(
          reader, *fields.fastmath, "vorn::arith::FastMathFlagsAttr", [](Attribute attr) {
            return attr.getTypeID() == TypeID::get<arith::FastMathFlagsAttr>();
          })))
    return oskel::failure();
  if (!fields.roundingmode)
    return oskel::success();
  return readOptionalField(reader, *fields.roundingmode, "vorn::arith::RoundingModeAttr",
                           [](Attribute attr) { return arith::RoundingModeAttr::classof(attr); });
}

void writeFields(DialectBytecodeWriter &writer, ConstPropertyFields fields) {
  writer.writeOptionalAttribute(fields.fastmath);
  if (fields.roundingmode)
    writer.writeOptionalAttribute(*fields.roundingmode);
}

} // namespace vorn::math::detail
