// Conversion of the properties records to and from their dictionary form: the entry "fastmath"
// and, for the fused multiply-add, "roundingmode", each present only when its field is set.
#include "math_dialect/MathProperties.h"

#include <oskel/SmallVector.h>

#include <vorn/Builders.h>

namespace vorn::math::detail {

namespace {
// Writes one failure message through the caller's callback, if there is one.
template <typename... Args> oskel::LogicalResult report(EmitErrorFn emitError, Args &&...args) {
  if (emitError) {
    InFlightDiagnostic diag = emitError();
    (diag << ... << std::forward<Args>(args));
  }
  return oskel::failure();
}

bool isFastMathFlags(Attribute attr) {
  return attr.getTypeID() == TypeID::get<arith::FastMathFlagsAttr>();
}
} // namespace

oskel::LogicalResult setFieldsFromAttr(PropertyFields fields, Attribute attr,
                                       EmitErrorFn emitError) {
  // A null attribute is no dictionary either; isa would dereference it.
  auto dict = attr ? oskel::dyn_cast<DictionaryAttr>(attr) : DictionaryAttr();
  if (!dict)
    return report(emitError, "expected DictionaryAttr to set properties");

  if (Attribute fastmath = dict.get(FastmathName)) {
    if (!isFastMathFlags(fastmath))
      return report(emitError, "Invalid attribute `fastmath` in property conversion: ", fastmath);
    *fields.fastmath = oskel::cast<arith::FastMathFlagsAttr>(fastmath);
  }

  // Only the fused multiply-add's record has the field; other records ignore the entry.
  if (fields.roundingmode) {
    if (Attribute roundingmode = dict.get(RoundingmodeName)) {
      if (!arith::RoundingModeAttr::classof(roundingmode))
        return report(emitError,
                      "Invalid attribute `roundingmode` in property conversion: ", roundingmode);
      *fields.roundingmode = oskel::cast<arith::RoundingModeAttr>(roundingmode);
    }
  }
  return oskel::success();
}

oskel::LogicalResult setEmptyPropertiesFromAttr(Attribute attr, EmitErrorFn emitError) {
  if (!attr || !oskel::isa<DictionaryAttr>(attr))
    return report(emitError, "expected DictionaryAttr to set properties");
  return oskel::success();
}

oskel::LogicalResult rejectEmptyPropertiesAttr(EmitErrorFn emitError) {
  return report(emitError, "this operation has empty properties");
}

Attribute getFieldsAsAttr(VORNContext *context, ConstPropertyFields fields) {
  Builder builder(context);
  oskel::SmallVector<NamedAttribute, 3> attrs;
  if (fields.fastmath)
    attrs.push_back(builder.getNamedAttr(FastmathName, fields.fastmath));
  if (fields.roundingmode && *fields.roundingmode)
    attrs.push_back(builder.getNamedAttr(RoundingmodeName, *fields.roundingmode));
  if (attrs.empty())
    return Attribute();
  return builder.getDictionaryAttr(attrs);
}

} // namespace vorn::math::detail
