// Out-of-line parts of the operation interfaces: effect queries, the default unroll shape and the
// inferred-result-type check.
#include <vorn/Interfaces.h>

#include <oskel/ErrorHandling.h>
#include <oskel/raw_ostream.h>

#include <atomic>

namespace vorn {

bool isMemoryEffectFree(Operation *op) {
  auto effects = MemoryEffectOpInterface(op);
  if (!effects || !effects.hasNoEffect())
    return false;
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Operation &nested : block)
        if (!isMemoryEffectFree(&nested))
          return false;
  return true;
}

bool wouldOpBeTriviallyDead(Operation *op) {
  // A terminator ends its block; removing it would leave the block malformed.
  if (op->hasTrait<OpTrait::IsTerminator>())
    return false;
  return op->use_empty() && isMemoryEffectFree(op);
}

namespace detail {

std::optional<oskel::SmallVector<std::int64_t, 4>> defaultShapeForUnroll(Operation *op) {
  if (op->getNumResults() == 0)
    return std::nullopt;
  auto vector = oskel::dyn_cast_or_null<VectorType>(op->getResult(0).getType());
  if (!vector)
    return std::nullopt;
  oskel::SmallVector<std::int64_t, 4> shape;
  for (std::int64_t dim : vector.getShape())
    shape.push_back(dim);
  return shape;
}

bool sameTypeRanges(TypeRange lhs, TypeRange rhs) {
  if (lhs.size() != rhs.size())
    return false;
  for (std::size_t i = 0; i < lhs.size(); ++i)
    if (lhs[i] != rhs[i])
      return false;
  return true;
}

oskel::LogicalResult verifyInferredResultTypes(Operation *op) {
  auto infer = InferTypeOpInterface(op);
  // Only operations that infer their types have something to check.
  if (!infer)
    return oskel::success();
  oskel::SmallVector<Type, 4> resultTypes;
  for (Type type : op->getResultTypes())
    resultTypes.push_back(type);
  std::uint64_t reportedBefore = DiagnosticEngine::getNumReportedOnThisThread();
  oskel::LogicalResult result = infer.refineReturnTypes(
      op->getContext(), op->getLoc(), op->getOperands(), op->getAttrDictionary(),
      op->getPropertiesStorage(), RegionRange(op->getRegions()), resultTypes);
  if (oskel::failed(result))
    return reportFailedInference(op, reportedBefore);
  return result;
}

oskel::LogicalResult reportIncompatibleReturnTypes(std::optional<Location> location,
                                                   oskel::StringRef opName, TypeRange inferred,
                                                   TypeRange given) {
  return emitOptionalError(location, "'", opName, "' op inferred type(s) ", inferred,
                           " are incompatible with return type(s) of operation ", given);
}

oskel::LogicalResult reportFailedInference(Operation *op, std::uint64_t reportedBefore) {
  // A silent failure (inference impossible) still gets one report.
  if (DiagnosticEngine::getNumReportedOnThisThread() == reportedBefore)
    (void)(op->emitOpError() << "failed to infer returned types");
  return oskel::failure();
}

void reportFatalInferReturnTypesError(OperationState &state) {
  std::string text;
  oskel::raw_string_ostream os(text);
  os << "Failed to infer result type(s):\n\"" << state.name.getStringRef() << "\"(...) "
     << Attribute(state.attributes.getDictionary(state.getContext())) << " : (";
  for (std::size_t i = 0; i < state.operands.size(); ++i) {
    if (i)
      os << ", ";
    // A null operand (the inference failed on it) has no type to print.
    if (state.operands[i])
      os << state.operands[i].getType();
    else
      os << "<<NULL VALUE>>";
  }
  os << ") -> ( ??? )";
  oskel::report_fatal_error(text);
}

} // namespace detail
} // namespace vorn
