// The verifier: checks an operation and everything nested in it.
#pragma once

#include <vorn/Operation.h>

namespace vorn {

// Walks `op` and its nested operations. For each operation: discardable attributes named like
// inherent ones are checked by verifyInherentAttrs; every operand must be defined before use
// (dominance within a block, or by an enclosing block); registered operations run their invariant
// hook, then (after their nested regions) their region hook; unregistered operations are accepted
// only when the context allows them. Every failure is reported on the operation; the result is
// failure when any check failed.
OSKEL_EXPORT oskel::LogicalResult verify(Operation *op);

} // namespace vorn
