// The fold driver.
#include <vorn/Builders.h>
#include <vorn/Dialect.h>
#include <vorn/Fold.h>
#include <vorn/Interfaces.h>

namespace vorn {

Attribute getConstantValue(Value value) {
  Operation *op = value ? value.getDefiningOp() : nullptr;
  if (!op || !op->hasTrait<OpTrait::ConstantLike>() || op->getNumResults() != 1)
    return Attribute();
  oskel::SmallVector<Attribute, 4> operands(op->getNumOperands(), Attribute());
  oskel::SmallVector<OpFoldResult, 1> results;
  if (oskel::failed(op->fold(operands, results)) || results.size() != 1)
    return Attribute();
  return results[0].getAttribute();
}

namespace {

// Caps the fixed-point iteration so that a fold hook that keeps succeeding in place cannot hang
// the driver.
constexpr unsigned kMaxIterations = 64;

class FoldDriver {
public:
  explicit FoldDriver(FoldStatistics *statistics) : Stats(statistics) {}

  bool run(Region &region) {
    bool changedAny = false;
    for (unsigned iteration = 0; iteration < kMaxIterations; ++iteration) {
      if (Stats)
        ++Stats->iterations;
      bool changed = foldRegion(region);
      changed |= eraseDeadOps(region);
      changedAny |= changed;
      if (!changed)
        break;
    }
    return changedAny;
  }

private:
  bool foldRegion(Region &region) {
    bool changed = false;
    for (Block &block : region) {
      Operation *op = block.empty() ? nullptr : &block.front();
      while (op) {
        Operation *next = op->getNextNode();
        for (Region &nested : op->getRegions())
          changed |= foldRegion(nested);
        changed |= tryFold(op);
        op = next;
      }
    }
    return changed;
  }

  bool tryFold(Operation *op) {
    if (op->hasTrait<OpTrait::ConstantLike>())
      return false;
    oskel::SmallVector<Attribute, 4> constants;
    for (Value operand : op->getOperands())
      constants.push_back(getConstantValue(operand));
    oskel::SmallVector<OpFoldResult, 2> results;
    if (oskel::failed(op->fold(constants, results)))
      return false;
    if (results.empty()) {
      // Folded in place: the operation changed itself.
      if (Stats)
        ++Stats->foldedOps;
      return true;
    }
    // A fold must answer for every result.
    if (results.size() != op->getNumResults())
      return false;
    oskel::SmallVector<Value, 2> replacements;
    oskel::SmallVector<Operation *, 2> created;
    Dialect *dialect = op->getDialect();
    OpBuilder builder(op->getContext());
    builder.setInsertionPoint(op);
    for (unsigned i = 0; i < results.size(); ++i) {
      if (results[i].isValue()) {
        replacements.push_back(results[i].getValue());
        continue;
      }
      Operation *constant =
          dialect ? dialect->materializeConstant(builder, results[i].getAttribute(),
                                                 op->getResult(i).getType(), op->getLoc())
                  : nullptr;
      // Without a constant operation the fold cannot be applied; undo what was made for it.
      if (!constant || constant->getNumResults() != 1) {
        if (constant)
          created.push_back(constant);
        for (Operation *made : created)
          made->erase();
        return false;
      }
      if (!constant->getBlock())
        builder.insert(constant);
      created.push_back(constant);
      replacements.push_back(constant->getResult(0));
    }
    for (unsigned i = 0; i < replacements.size(); ++i)
      op->getResult(i).replaceAllUsesWith(replacements[i]);
    op->erase();
    if (Stats) {
      ++Stats->foldedOps;
      ++Stats->erasedOps;
      Stats->materializedConstants += created.size();
    }
    return true;
  }

  bool eraseDeadOps(Region &region) {
    bool changed = false;
    for (Block &block : region) {
      Operation *op = block.empty() ? nullptr : &block.back();
      while (op) {
        Operation *prev = op->getPrevNode();
        if (wouldOpBeTriviallyDead(op)) {
          op->erase();
          if (Stats)
            ++Stats->erasedOps;
          changed = true;
        } else {
          for (Region &nested : op->getRegions())
            changed |= eraseDeadOps(nested);
        }
        op = prev;
      }
    }
    return changed;
  }

  FoldStatistics *Stats;
};

} // namespace

bool applyFolding(Region &region, FoldStatistics *statistics) {
  return FoldDriver(statistics).run(region);
}

bool applyFolding(Operation *op, FoldStatistics *statistics) {
  bool changed = false;
  for (Region &region : op->getRegions())
    changed |= applyFolding(region, statistics);
  return changed;
}

} // namespace vorn
