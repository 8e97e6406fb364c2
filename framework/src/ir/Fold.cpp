// The fold driver.
#include <vorn/Builders.h>
#include <vorn/Dialect.h>
#include <vorn/Fold.h>
#include <vorn/Interfaces.h>

#include <cstdint>

namespace vorn {

namespace {
// The folded value of a constant-like operation, or null.
Attribute foldConstantLike(Operation *op) {
  if (op->getNumResults() != 1)
    return Attribute();
  oskel::SmallVector<Attribute, 4> operands(op->getNumOperands(), Attribute());
  oskel::SmallVector<OpFoldResult, 1> results;
  if (oskel::failed(op->fold(operands, results)) || results.size() != 1)
    return Attribute();
  return results[0].getAttribute();
}
} // namespace

Attribute getConstantValue(Value value) {
  Operation *op = value ? value.getDefiningOp() : nullptr;
  if (!op || !op->hasTrait<OpTrait::ConstantLike>())
    return Attribute();
  return foldConstantLike(op);
}

namespace {

// Caps the fixed-point iteration so that a fold hook that keeps succeeding in place cannot hang
// the driver.
constexpr unsigned kMaxIterations = 64;

// The traits the driver asks of every operation, kept per operation name in a small
// direct-mapped table: asking the name goes through an indirect call and a scan of its traits.
// A slot taken by another name is simply asked again.
class NameTraits {
public:
  struct Answers {
    bool constantLike = false;
    bool terminator = false;
  };
  const Answers &of(OperationName name) {
    auto key = reinterpret_cast<std::uintptr_t>(name.getAsOpaquePointer());
    Slot &slot = Slots[((key >> 4) ^ (key >> 11)) % kSlots];
    if (slot.Name != name.getAsOpaquePointer())
      fill(slot, name);
    return slot.Traits;
  }

private:
  static constexpr unsigned kSlots = 64;
  struct Slot {
    const void *Name = nullptr;
    Answers Traits;
  };
  // Out of line, so that the hit above stays small enough to inline.
  [[gnu::noinline]] static void fill(Slot &slot, OperationName name) {
    slot.Name = name.getAsOpaquePointer();
    slot.Traits = {name.hasTrait<OpTrait::ConstantLike>(), name.hasTrait<OpTrait::IsTerminator>()};
  }
  Slot Slots[kSlots];
};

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

  // getConstantValue with the trait answered by the table.
  Attribute constantOf(Value value) {
    Operation *op = value.getDefiningOp();
    if (!op || !Traits.of(op->getName()).constantLike)
      return Attribute();
    return foldConstantLike(op);
  }

  // wouldOpBeTriviallyDead with the trait answered by the table, and the cheap test first.
  bool isTriviallyDead(Operation *op) {
    return op->use_empty() && !Traits.of(op->getName()).terminator && isMemoryEffectFree(op);
  }

  bool tryFold(Operation *op) {
    if (Traits.of(op->getName()).constantLike)
      return false;
    oskel::SmallVector<Attribute, 4> constants;
    for (Value operand : op->getOperands())
      constants.push_back(constantOf(operand));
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
        if (isTriviallyDead(op)) {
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
  NameTraits Traits;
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
