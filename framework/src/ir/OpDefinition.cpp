// The operation handle base and the verifiers of the framework's operation traits.
#include <vorn/BuiltinTypes.h>
#include <vorn/OpDefinition.h>

namespace vorn {

InFlightDiagnostic OpState::emitError(oskel::StringRef message) {
  return State->emitError(message);
}
InFlightDiagnostic OpState::emitOpError(oskel::StringRef message) {
  return State->emitOpError(message);
}
InFlightDiagnostic OpState::emitWarning(oskel::StringRef message) {
  return State->emitWarning(message);
}
InFlightDiagnostic OpState::emitRemark(oskel::StringRef message) {
  return State->emitRemark(message);
}

void OpState::printOpName(Operation *op, OpAsmPrinter &printer, oskel::StringRef defaultDialect) {
  printer.printOperationName(op, defaultDialect);
}

namespace OpTrait::impl {
namespace {
// A count of 1 takes the singular and anything else, 0 included, the plural: "requires 1 region",
// "requires 0 regions".
const char *plural(unsigned count, const char *one, const char *many) {
  return count == 1 ? one : many;
}
// The shape of a type for the shape relation: none for scalars, the ranked shape, or unranked.
struct ShapeOf {
  // The defaults describe a scalar, which is also what shapeOf returns for a null type.
  bool Shaped = false;
  bool Ranked = false;
  oskel::ArrayRef<std::int64_t> Dims;
};
ShapeOf shapeOf(Type type) {
  ShapeOf shape;
  if (auto shaped = oskel::dyn_cast_or_null<ShapedType>(type)) {
    shape.Shaped = true;
    // Dims means something only when Ranked is set; compatibleShapes checks the rank on both sides
    // before it reads them.
    shape.Ranked = shaped.hasRank();
    shape.Dims = shaped.getShape();
  }
  return shape;
}
// Compatible shapes: equal kinds of shapedness; unranked matches any rank; a dynamic dimension
// matches any size.
bool compatibleShapes(const ShapeOf &a, const ShapeOf &b) {
  if (a.Shaped != b.Shaped)
    return false;
  // Two scalars match here, and so does any shaped pair with an unranked side. Past this point
  // both shapes are ranked.
  if (!a.Shaped || !a.Ranked || !b.Ranked)
    return true;
  if (a.Dims.size() != b.Dims.size())
    return false;
  // Sizes 4x? and 4x8 match because the dynamic dimension is skipped, while 4x8 and 5x8 fail at
  // the first dimension.
  for (std::size_t i = 0; i < a.Dims.size(); ++i)
    if (!ShapedType::isDynamic(a.Dims[i]) && !ShapedType::isDynamic(b.Dims[i]) &&
        a.Dims[i] != b.Dims[i])
      return false;
  return true;
}
// Whether every operand and result has the type of the first of them (vacuously true for none).
bool allOfOneType(Operation *op) {
  ResultRange results = op->getResults();
  OperandRange operands = op->getOperands();
  if (results.empty() && operands.empty())
    return true;
  // The reference is result #0, or operand #0 when there are no results. The early return above
  // guarantees that one of the two exists.
  Type type = results.empty() ? operands[0].getType() : results[0].getType();
  for (std::size_t i = 1; i < results.size(); ++i)
    if (results[i].getType() != type)
      return false;
  // Starts at 0, unlike the loop over results, because the reference usually comes from a result
  // and operand #0 is then still unchecked.
  for (std::size_t i = 0; i < operands.size(); ++i)
    if (operands[i].getType() != type)
      return false;
  return true;
}
} // namespace

oskel::LogicalResult verifyZeroRegions(Operation *op) {
  if (op->getNumRegions() != 0)
    return op->emitOpError() << "requires zero regions, but found " << op->getNumRegions();
  return oskel::success();
}
oskel::LogicalResult verifyOneRegion(Operation *op) { return verifyNRegions(op, 1); }
// The count must match exactly. On a mismatch the streamed diagnostic itself converts to the
// failure that is returned, a pattern the other verifiers here share.
oskel::LogicalResult verifyNRegions(Operation *op, unsigned numRegions) {
  if (op->getNumRegions() != numRegions)
    return op->emitOpError() << "requires " << numRegions << " "
                             << plural(numRegions, "region", "regions") << ", but found "
                             << op->getNumRegions();
  return oskel::success();
}
oskel::LogicalResult verifyZeroResults(Operation *op) {
  if (op->getNumResults() != 0)
    return op->emitOpError() << "requires zero results, but found " << op->getNumResults();
  return oskel::success();
}
oskel::LogicalResult verifyOneResult(Operation *op) { return verifyNResults(op, 1); }
oskel::LogicalResult verifyNResults(Operation *op, unsigned numResults) {
  if (op->getNumResults() != numResults)
    return op->emitOpError() << "requires " << numResults << " "
                             << plural(numResults, "result", "results") << ", but found "
                             << op->getNumResults();
  return oskel::success();
}
oskel::LogicalResult verifyZeroSuccessors(Operation *op) {
  if (op->getNumSuccessors() != 0)
    return op->emitOpError() << "requires zero successors, but found " << op->getNumSuccessors();
  return oskel::success();
}
oskel::LogicalResult verifyZeroOperands(Operation *op) {
  if (op->getNumOperands() != 0)
    return op->emitOpError() << "requires zero operands, but found " << op->getNumOperands();
  return oskel::success();
}
oskel::LogicalResult verifyOneOperand(Operation *op) { return verifyNOperands(op, 1); }
oskel::LogicalResult verifyNOperands(Operation *op, unsigned numOperands) {
  if (op->getNumOperands() != numOperands)
    return op->emitOpError() << "requires " << numOperands << " "
                             << plural(numOperands, "operand", "operands") << ", but found "
                             << op->getNumOperands();
  return oskel::success();
}

oskel::LogicalResult verifySameOperandsAndResultType(Operation *op) {
  // The relation needs something to relate; counts are other traits' business.
  if (op->getNumOperands() == 0 || op->getNumResults() == 0 || allOfOneType(op))
    return oskel::success();
  // allOfOneType has already accepted the good case, so at least one type differs from that of
  // result #0. The loops below only look for the first such value, to name it in the message.
  Type type = op->getResult(0).getType();
  for (unsigned i = 1; i < op->getNumResults(); ++i)
    if (op->getResult(i).getType() != type)
      return op->emitOpError() << "requires the same type for all operands and results, but "
                               << "result #" << i << " has type " << op->getResult(i).getType()
                               << " and result #0 has type " << type;
  for (unsigned i = 0; i < op->getNumOperands(); ++i)
    if (op->getOperand(i).getType() != type)
      return op->emitOpError() << "requires the same type for all operands and results, but "
                               << "operand #" << i << " has type " << op->getOperand(i).getType()
                               << " and result #0 has type " << type;
  return oskel::success();
}

oskel::LogicalResult verifySameOperandsAndResultShape(Operation *op) {
  // One type for all has one shape for all.
  if (op->getNumOperands() == 0 || op->getNumResults() == 0 || allOfOneType(op))
    return oskel::success();
  // Each value is compared with result #0 and not with the others. Matching is not transitive: if
  // result #0 has a dynamic dimension, sizes 4 and 5 both match it there.
  ShapeOf reference = shapeOf(op->getResult(0).getType());
  // Result #0 is compared with itself too, which always passes.
  for (unsigned i = 0; i < op->getNumResults(); ++i)
    if (!compatibleShapes(shapeOf(op->getResult(i).getType()), reference))
      return op->emitOpError() << "requires the same shape for all operands and results";
  for (unsigned i = 0; i < op->getNumOperands(); ++i)
    if (!compatibleShapes(shapeOf(op->getOperand(i).getType()), reference))
      return op->emitOpError() << "requires the same shape for all operands and results";
  return oskel::success();
}

// The checks run from general to specific: first whether anything is shaped, then whether shaped
// values appear on both sides, and last each value against a common shape. For operands
// vector<4xf32> and f32 with result vector<4xf32>, the first two stages pass and the last one
// reports operand #1 as scalar.
oskel::LogicalResult verifyElementwise(Operation *op) {
  // Elementwise: when any result is a vector or tensor, every operand and result is shaped the
  // same way (scalars may not mix with shaped values); results must not be shaped unless some
  // operand is.
  // Values all of one type are all scalars or all shaped alike: nothing to tell apart.
  if (allOfOneType(op))
    return oskel::success();
  bool anyShapedResult = false;
  for (Value result : op->getResults())
    anyShapedResult |= oskel::isa_and_nonnull<ShapedType>(result.getType());
  bool anyShapedOperand = false;
  for (Value operand : op->getOperands())
    anyShapedOperand |= oskel::isa_and_nonnull<ShapedType>(operand.getType());
  // Scalars of different types, such as i32 operands with an i1 result, get past allOfOneType but
  // have no shapes to compare.
  if (!anyShapedResult && !anyShapedOperand)
    return oskel::success();
  // The operand count is tested so that an operation without operands may still produce a shaped
  // result.
  if (anyShapedResult && !anyShapedOperand && op->getNumOperands() > 0)
    return op->emitOpError() << "if a result is non-scalar, then at least one operand must be "
                             << "non-scalar";
  // Some operand is shaped whenever this condition holds, since the case with nothing shaped has
  // returned. An operation without results passes on, and its operands are compared among
  // themselves.
  if (!anyShapedResult && op->getNumResults() > 0)
    return op->emitOpError() << "if an operand is non-scalar, then there must be at least one "
                             << "non-scalar result";
  // Both variables are captured by reference, so the shape stored by the first successful call of
  // the lambda serves all later calls.
  ShapeOf reference;
  bool haveReference = false;
  auto check = [&](Type type, const char *what, unsigned index) -> oskel::LogicalResult {
    ShapeOf shape = shapeOf(type);
    // Tested before the reference is set, so a scalar can never become the reference.
    if (!shape.Shaped)
      return op->emitOpError() << "if an operand or result is non-scalar, then all must be "
                               << "non-scalar, but " << what << " #" << index << " is scalar";
    if (!haveReference) {
      reference = shape;
      haveReference = true;
      return oskel::success();
    }
    if (!compatibleShapes(shape, reference))
      return op->emitOpError() << "all non-scalar operands and results must have the same "
                               << "shape, but " << what << " #" << index << " differs";
    return oskel::success();
  };
  // Results come first, so result #0 supplies the reference shape whenever there is one; otherwise
  // operand #0 does. The first failing value ends the verification, so only one diagnostic is
  // emitted.
  for (unsigned i = 0; i < op->getNumResults(); ++i)
    if (oskel::failed(check(op->getResult(i).getType(), "result", i)))
      return oskel::failure();
  for (unsigned i = 0; i < op->getNumOperands(); ++i)
    if (oskel::failed(check(op->getOperand(i).getType(), "operand", i)))
      return oskel::failure();
  return oskel::success();
}

oskel::LogicalResult verifyIsTerminator(Operation *op) {
  Block *block = op->getBlock();
  // An operation outside any block fails as well, and the null test must come first because the
  // block is dereferenced next.
  if (!block || block->getTerminator() != op)
    return op->emitOpError() << "must be the last operation in its parent block";
  return oskel::success();
}

} // namespace OpTrait::impl
} // namespace vorn
