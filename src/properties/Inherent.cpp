// Inherent-attribute access to the properties records by exact name, and the attribute
// constraints of `fastmath` and `roundingmode`.
#include "AttrConstraints.h"

#include <vorn/Operation.h>

namespace vorn::math {

namespace {
// Contract: one constraint check; `accepts` tests a non-null attribute, `what` ends the message.
template <typename AcceptFn>
oskel::LogicalResult checkConstraint(Attribute attr, oskel::StringRef attrName,
                                     detail::EmitErrorFn emitError, AcceptFn accepts,
                                     oskel::StringRef what) {
  // An absent attribute is an unset field, which every constraint allows.
  if (!attr || accepts(attr))
    return oskel::success();
  // An empty callback asks for the verdict alone.
  if (!emitError)
    return oskel::failure();
  InFlightDiagnostic diag = emitError();
  diag << "attribute '" << attrName << "' failed to satisfy constraint: " << what;
  // The diagnostic goes out here, before the return; the result carries only the verdict, so a
  // caller learns nothing of the text.
  diag.report();
  return oskel::failure();
}

// Both kind tests read the attribute's type, so the caller must rule out null first:
// checkConstraint and setInherentField each do so before the call.
bool isFastMathFlags(Attribute attr) { return isFastMathFlagsKind(attr); }
bool isRoundingMode(Attribute attr) { return isRoundingModeKind(attr); }
} // namespace

oskel::LogicalResult __vorn_tyg_local_attr_constraint_MathOps1(Attribute attr,
                                                               oskel::StringRef attrName,
                                                               detail::EmitErrorFn emitError) {
  return checkConstraint(attr, attrName, emitError, isFastMathFlags,
                         "Floating point fast math flags");
}

// The lambda opens the error on `op` only when the check fails, so a passing attribute emits
// nothing. It holds the bare pointer, which must stay valid for the length of the call.
oskel::LogicalResult __vorn_tyg_local_attr_constraint_MathOps1(Operation *op, Attribute attr,
                                                               oskel::StringRef attrName) {
  return __vorn_tyg_local_attr_constraint_MathOps1(attr, attrName,
                                                   [op] { return op->emitOpError(); });
}

oskel::LogicalResult __vorn_tyg_local_attr_constraint_MathOps2(Attribute attr,
                                                               oskel::StringRef attrName,
                                                               detail::EmitErrorFn emitError) {
  return checkConstraint(attr, attrName, emitError, isRoundingMode, "Floating point rounding mode");
}

oskel::LogicalResult __vorn_tyg_local_attr_constraint_MathOps2(Operation *op, Attribute attr,
                                                               oskel::StringRef attrName) {
  return __vorn_tyg_local_attr_constraint_MathOps2(attr, attrName,
                                                   [op] { return op->emitOpError(); });
}

namespace detail {

// The result has three states: no value when the record has no field of that name, a null
// attribute when the field exists but is unset, and otherwise the field. Asking a record without a
// rounding mode for "roundingmode" gives no value, while an unset `fastmath` gives a null
// attribute.
std::optional<Attribute> getInherentField(ConstPropertyFields fields, oskel::StringRef name) {
  if (name == FastmathName)
    return Attribute(fields.fastmath);
  if (fields.roundingmode && name == RoundingmodeName)
    return Attribute(*fields.roundingmode);
  return std::nullopt;
}

// Null and an attribute of the wrong kind both clear the field without a report, unlike
// setFieldsFromAttr, which reports a wrong kind and leaves that field alone. An unknown name
// changes nothing.
void setInherentField(PropertyFields fields, oskel::StringRef name, Attribute value) {
  if (name == FastmathName) {
    *fields.fastmath = value && isFastMathFlags(value)
                           ? oskel::cast<arith::FastMathFlagsAttr>(value)
                           : arith::FastMathFlagsAttr();
    return;
  }
  // The pointer is null for a record without this field, so it is tested before anything is
  // written through it.
  if (fields.roundingmode && name == RoundingmodeName)
    *fields.roundingmode = value && isRoundingMode(value)
                               ? oskel::cast<arith::RoundingModeAttr>(value)
                               : arith::RoundingModeAttr();
}

// Unset fields add no entry. The context for each name comes from the attribute itself, which is
// why the null tests must come first.
void populateInherentFields(ConstPropertyFields fields, NamedAttrList &attrs) {
  if (fields.fastmath)
    attrs.push_back(NamedAttribute(StringAttr::get(fields.fastmath.getContext(), FastmathName),
                                   fields.fastmath));
  if (fields.roundingmode && *fields.roundingmode)
    attrs.push_back(
        NamedAttribute(StringAttr::get(fields.roundingmode->getContext(), RoundingmodeName),
                       *fields.roundingmode));
}

oskel::LogicalResult verifyInherentFields(OperationName opName, NamedAttrList &attrs,
                                          EmitErrorFn emitError, bool hasRoundingmode) {
  oskel::ArrayRef<StringAttr> names = opName.getAttributeNames();
  // Index 0 stands for `fastmath` and index 1 for `roundingmode`. With one registered name and
  // hasRoundingmode set, 1 >= 2 is false, so both lookups go by text and names[1] is never read.
  unsigned needed = hasRoundingmode ? 2 : 1;
  // A name registered with fewer attribute names than the record has: look the texts up.
  auto lookup = [&](unsigned index, oskel::StringRef text) {
    return names.size() >= needed ? attrs.get(names[index]) : attrs.get(text);
  };
  if (Attribute fastmath = lookup(0, FastmathName))
    if (oskel::failed(__vorn_tyg_local_attr_constraint_MathOps1(fastmath, FastmathName, emitError)))
      return oskel::failure();
  // Without the field, an entry called "roundingmode" is not checked here and does not fail the
  // operation.
  if (hasRoundingmode)
    if (Attribute roundingmode = lookup(1, RoundingmodeName))
      if (oskel::failed(
              __vorn_tyg_local_attr_constraint_MathOps2(roundingmode, RoundingmodeName, emitError)))
        return oskel::failure();
  return oskel::success();
}

} // namespace detail
} // namespace vorn::math
