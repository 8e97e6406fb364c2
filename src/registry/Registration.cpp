// What registration needs of the operation classes beyond the framework: their identities and
// those of their records, the hook-table members that differ from the framework's generic ones,
// the fold routing, the interface tables and the result names of math.sincos.
#include "math_dialect/MathOps.h"

#include <oskel/ErrorHandling.h>

#include <atomic>
#include <cstdlib>

#define MATH_OP(Class, Mnemonic, Family) VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::math::Class)
#include <math_dialect/ops.def>

#define MATH_OP(Class, Mnemonic, Family)                                                           \
  MATH_IF_RECORD_##Family(                                                                         \
      VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::math::detail::Class##GenericAdaptorBase::Properties))
#include <math_dialect/ops.def>

namespace vorn::math::detail {

namespace {
// Contract: the properties-attribute hook of class OpT. Record-less classes refuse every
// attribute; the others fill the record at the reference's address.
template <typename OpT>
oskel::LogicalResult setPropertiesHook(PropertyRef storage, Attribute attr,
                                       OperationName::EmitErrorFn emitError) {
  if constexpr (!OpT::HasRecord) {
    (void)storage;
    (void)attr;
    return rejectEmptyPropertiesAttr(emitError);
  } else {
    return OpT::setPropertiesFromAttr(*storage.as<typename OpT::Properties *>(), attr, emitError);
  }
}

// Contract: the inherent-attribute setter hook of class OpT; a null name names nothing.
template <typename OpT> void setInherentHook(Operation *op, StringAttr name, Attribute value) {
  if (!name)
    return;
  if constexpr (OpT::HasRecord)
    OpT::setInherentAttr(op->getPropertiesAs<typename OpT::Properties>(), name.getValue(), value);
  else
    (void)op, (void)value;
}
} // namespace

namespace {
std::atomic<InterfaceTableAllocator> tableAllocator{nullptr};
} // namespace

InterfaceTableAllocator setInterfaceTableAllocator(InterfaceTableAllocator allocator) {
  return tableAllocator.exchange(allocator);
}

void *allocateInterfaceTable(std::size_t size, oskel::StringRef interfaceKey,
                             oskel::StringRef opName) {
  InterfaceTableAllocator allocator = tableAllocator.load();
  void *block = allocator ? allocator(size) : std::malloc(size);
  // Registration cannot go on without the table, and a null one must never be filled.
  if (!block)
    oskel::report_fatal_error("cannot allocate the " + interfaceKey.str() + " table of '" +
                              opName.str() + "'");
  return block;
}

oskel::LogicalResult routeSingleResultFold(Operation *op, oskel::ArrayRef<Attribute> operands,
                                           oskel::SmallVectorImpl<OpFoldResult> &results,
                                           oskel::function_ref<OpFoldResult()> rule) {
  // The rule reads constant i as operand i; any other length would misplace them.
  if (operands.size() != op->getNumOperands())
    return oskel::failure();
  OpFoldResult answer = rule();
  if (!answer)
    return oskel::failure();
  if (answer.isValue() && op->getNumResults() > 0 && answer.getValue() == op->getResult(0))
    return oskel::success();
  results.push_back(answer);
  return oskel::success();
}

oskel::LogicalResult routeAppendingFold(Operation *op, oskel::ArrayRef<Attribute> operands,
                                        oskel::function_ref<oskel::LogicalResult()> rule) {
  if (operands.size() != op->getNumOperands())
    return oskel::failure();
  return rule();
}

} // namespace vorn::math::detail

namespace vorn {
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  template <>                                                                                      \
  oskel::LogicalResult RegisteredOperationName::Model<math::Class>::verifyInvariants(              \
      Operation *op) {                                                                             \
    return math::Class::Base::verifyInvariants(op);                                                \
  }                                                                                                \
  template <>                                                                                      \
  oskel::LogicalResult RegisteredOperationName::Model<math::Class>::setPropertiesFromAttr(         \
      OperationName, PropertyRef storage, Attribute attr, OperationName::EmitErrorFn emitError) {  \
    return math::detail::setPropertiesHook<math::Class>(storage, attr, emitError);                 \
  }                                                                                                \
  template <>                                                                                      \
  void RegisteredOperationName::Model<math::Class>::setInherentAttr(                               \
      Operation *op, StringAttr name, Attribute value) {                                           \
    math::detail::setInherentHook<math::Class>(op, name, value);                                   \
  }
#include <math_dialect/ops.def>
} // namespace vorn

namespace vorn::math {

void SincosOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  assert(classof(getOperation()) && "assembly names of another operation");
  Operation *op = getOperation();
  // An unverified operation may have fewer results; name only those that exist.
  if (op->getNumResults() > 0)
    setNameFn(op->getResult(0), "sin");
  if (op->getNumResults() > 1)
    setNameFn(op->getResult(1), "cos");
}

} // namespace vorn::math

namespace vorn::math::detail {
#define MATH_TRAIT(Row, Trait, Key, Length)                                                        \
  static_assert(sizeof(Key) - 1 == (Length), "trait key length of row " #Row);
#include <math_dialect/TraitKeys.def>
} // namespace vorn::math::detail
