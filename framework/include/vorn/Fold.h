// The fold driver: folds constant operands to constants across a region until nothing changes.
#pragma once

#include <vorn/Operation.h>
#include <vorn/Region.h>

namespace vorn {

struct FoldStatistics {
  std::size_t foldedOps = 0;
  std::size_t erasedOps = 0;
  std::size_t materializedConstants = 0;
  unsigned iterations = 0;
};

// Repeats, to a fixed point and in program order: for each operation, the results of constant-
// like operations (OpTrait::ConstantLike, folded with their fold hook) are its operands'
// constants; its fold hook runs; attribute results are materialised through the operation's
// dialect materializeConstant right before it (the fold is skipped when that gives null); uses
// are replaced and the operation erased; then operations without used results and without memory
// effects are erased. Returns whether anything changed.
OSKEL_EXPORT bool applyFolding(Region &region, FoldStatistics *statistics = nullptr);
OSKEL_EXPORT bool applyFolding(Operation *op, FoldStatistics *statistics = nullptr);

// The constant of a value: the folded attribute of a constant-like defining operation, or null.
OSKEL_EXPORT Attribute getConstantValue(Value value);

} // namespace vorn
