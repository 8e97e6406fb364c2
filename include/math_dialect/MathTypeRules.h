// The type rules of the math operations: the floating-point-like, signless-integer-like and
// bool-like predicates that the verifier's type constraints and the classification parsers apply,
// and the i1-of-the-same-shape result type of the classification tests.
#pragma once

#include <oskel/Compiler.h>

#include <vorn/BuiltinTypes.h>

namespace vorn::math {

// A float type, or a value-semantics shaped type whose elements are floats.
OSKEL_EXPORT bool isFloatLike(Type type);

// A signless integer of any width or the index type, or a value-semantics shaped type of those.
OSKEL_EXPORT bool isSignlessIntLike(Type type);

// The signless 1-bit integer, or a value-semantics shaped type of it.
OSKEL_EXPORT bool isBoolLike(Type type);

// The type of the same shape as `type` with signless i1 elements: a shaped type keeps its shape
// (ranked or not), any other type gives i1 itself.
OSKEL_EXPORT Type i1TypeOfSameShape(Type type);

} // namespace vorn::math
