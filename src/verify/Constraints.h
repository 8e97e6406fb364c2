// The type constraints of the math operations' generated checks (internal to the library): each
// tests one operand or result type and reports the first failure on the operation.
#pragma once

#include <vorn/Operation.h>

#include <oskel/LogicalResult.h>
#include <oskel/StringRef.h>

#include <cstdint>

namespace vorn::math {

// Floating-point-like: "<kind> #<index> must be floating-point-like, but got <type>".
oskel::LogicalResult __vorn_tyg_local_type_constraint_MathOps1(Operation *op, Type type,
                                                               oskel::StringRef valueKind,
                                                               std::uint32_t valueIndex);
// Signless-integer-like: "... must be signless-integer-like, but got <type>".
oskel::LogicalResult __vorn_tyg_local_type_constraint_MathOps2(Operation *op, Type type,
                                                               oskel::StringRef valueKind,
                                                               std::uint32_t valueIndex);
// Bool-like: "... must be bool-like, but got <type>".
oskel::LogicalResult __vorn_tyg_local_type_constraint_MathOps3(Operation *op, Type type,
                                                               oskel::StringRef valueKind,
                                                               std::uint32_t valueIndex);

} // namespace vorn::math
