// The verifier: inherent-attribute entries, operand dominance, unregistered operations, and the
// invariant and region hooks of registered operations, over a whole nest.
#include <vorn/Block.h>
#include <vorn/Dialect.h>
#include <vorn/Region.h>
#include <vorn/Verifier.h>

namespace vorn {
namespace {

// Whether `value` is visible at `user`: defined earlier in the same block, by a block argument of
// an enclosing block, or by an operation that precedes the enclosing ancestor of `user`. Values of
// other blocks of the same region are accepted (no control-flow dominance is computed).
bool isVisibleAt(Value value, Operation *user) {
  Operation *defOp = value.getDefiningOp();
  // The common case of a chain: the operand is a result of the operation just before.
  if (defOp && defOp == user->getPrevNode())
    return true;
  Block *defBlock = value.getParentBlock();
  if (!defBlock)
    return false;
  for (Operation *ancestor = user; ancestor; ancestor = ancestor->getParentOp()) {
    Block *block = ancestor->getBlock();
    if (!block)
      return false;
    if (block == defBlock)
      return !defOp || (defOp != ancestor && defOp->isBeforeInBlock(ancestor));
    if (block->getParent() && block->getParent() == defBlock->getParent())
      return defOp != ancestor;
  }
  return false;
}

// Discardable attributes named like inherent ones go through the operation's inherent check.
oskel::LogicalResult verifyMisplacedInherentAttrs(Operation *op) {
  oskel::ArrayRef<StringAttr> inherentNames = op->getName().getAttributeNames();
  oskel::ArrayRef<NamedAttribute> attrs = op->getAttrs();
  // Most operations carry no discardable attribute at all: nothing to collect.
  if (inherentNames.empty() || attrs.empty())
    return oskel::success();
  NamedAttrList misplaced;
  for (const NamedAttribute &entry : attrs)
    for (StringAttr inherentName : inherentNames)
      if (inherentName == entry.getName())
        misplaced.push_back(entry);
  if (misplaced.empty())
    return oskel::success();
  return op->getName().verifyInherentAttrs(
      misplaced, [op]() -> InFlightDiagnostic { return op->emitOpError(); });
}

class Verifier {
public:
  oskel::LogicalResult verifyOp(Operation *op) {
    bool ok = true;
    if (!op->isRegistered()) {
      // Unregistered operations are opaque; the context decides whether they are allowed.
      if (!op->getContext()->allowsUnregisteredDialects()) {
        (void)(op->emitOpError() << "is not registered in this context (unregistered "
                                 << "operations are not allowed)");
        return oskel::failure();
      }
    }
    OperandRange operands = op->getOperands();
    for (unsigned i = 0; i < operands.size(); ++i) {
      Value operand = operands[i];
      if (!operand) {
        (void)(op->emitOpError() << "operand #" << i << " is null");
        ok = false;
        continue;
      }
      if (!isVisibleAt(operand, op)) {
        (void)(op->emitOpError() << "operand #" << i << " does not dominate this use");
        ok = false;
      }
    }
    if (!ok)
      return oskel::failure();
    if (op->isRegistered()) {
      if (oskel::failed(verifyMisplacedInherentAttrs(op)))
        return oskel::failure();
      if (oskel::failed(op->getName().verifyInvariants(op)))
        return oskel::failure();
    }
    if (op->getNumRegions() != 0)
      for (Region &region : op->getRegions())
        for (Block &block : region)
          for (Operation &nested : block)
            if (oskel::failed(verifyOp(&nested)))
              ok = false;
    if (op->isRegistered() && oskel::failed(op->getName().verifyRegionInvariants(op)))
      ok = false;
    return oskel::success(ok);
  }
};

} // namespace

oskel::LogicalResult verify(Operation *op) {
  Verifier verifier;
  return verifier.verifyOp(op);
}

} // namespace vorn
