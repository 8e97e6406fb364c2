// Values, use lists and value ranges.
#include <vorn/Block.h>
#include <vorn/Operation.h>
#include <vorn/Region.h>
#include <vorn/Value.h>

namespace vorn {

// Threads every operand through an intrusive list headed in the value it uses, and answers
// questions about values and ranges from that. Constructing or setting an operand links it, and
// dropping it unlinks it, so replacing uses is just repeated setting. Ranges are views over a base
// pointer whose element layout depends on their kind.
OpOperand::OpOperand(Operation *owner, Value value) : TheValue(value.getImpl()), Owner(owner) {
  if (TheValue)
    link();
}

void OpOperand::set(Value value) {
  if (value.getImpl() == TheValue)
    return;
  drop();
  TheValue = value.getImpl();
  if (TheValue)
    link();
}

// Pushes this operand at the head. Back holds the address of whichever pointer leads here, the
// list head or the previous use's Next, so unlinking needs no walk and no special case for the
// first use.
void OpOperand::link() {
  Next = TheValue->FirstUse;
  if (Next)
    Next->Back = &Next;
  Back = &TheValue->FirstUse;
  TheValue->FirstUse = this;
}

void OpOperand::drop() {
  if (!TheValue)
    return;
  *Back = Next;
  if (Next)
    Next->Back = Back;
  Next = nullptr;
  Back = nullptr;
  TheValue = nullptr;
}

// Relies on the owner's operands being contiguous in memory.
unsigned OpOperand::getOperandNumber() const { return unsigned(this - &Owner->getOpOperand(0)); }

Operation *Value::getDefiningOp() const {
  if (auto result = oskel::dyn_cast<OpResult>(*this))
    return result.getOwner();
  return nullptr;
}

Location Value::getLoc() const {
  if (Operation *op = getDefiningOp())
    return op->getLoc();
  return BlockArgument(Impl).getLoc();
}

Block *Value::getParentBlock() const {
  if (Operation *op = getDefiningOp())
    return op->getBlock();
  return BlockArgument(Impl).getOwner();
}

Region *Value::getParentRegion() const {
  Block *block = getParentBlock();
  // A value whose block is detached, or which has no block, yields null.
  return block ? block->getParent() : nullptr;
}

unsigned Value::getNumUses() const {
  unsigned count = 0;
  for (OpOperand *use = Impl->FirstUse; use; use = use->getNextUse())
    ++count;
  return count;
}

void Value::replaceAllUsesWith(Value replacement) const {
  // Replacing a value by itself would loop over its own new uses.
  if (replacement == *this)
    return;
  // Each set moves the head use to another list, so the loop ends when this list is empty.
  while (OpOperand *use = Impl->FirstUse)
    use->set(replacement);
}

void Value::replaceAllUsesExcept(Value replacement, Operation *exception) const {
  if (replacement == *this)
    return;
  OpOperand *use = Impl->FirstUse;
  while (use) {
    // Read before set, which relinks the use into the replacement's list and overwrites its Next.
    OpOperand *next = use->getNextUse();
    if (use->getOwner() != exception)
      use->set(replacement);
    use = next;
  }
}

void Value::dropAllUses() const {
  while (OpOperand *use = Impl->FirstUse)
    use->drop();
}

void Value::print(oskel::raw_ostream &os) const {
  if (!Impl) {
    os << "<<NULL VALUE>>";
    return;
  }
  if (auto result = oskel::dyn_cast<OpResult>(*this))
    os << "<result #" << result.getResultNumber() << " of '"
       << result.getOwner()->getName().getStringRef() << "' : " << getType() << ">";
  else
    os << "<block argument #" << BlockArgument(Impl).getArgNumber() << " : " << getType() << ">";
}

bool ResultRange::use_empty() const {
  for (std::size_t i = 0; i < Count; ++i)
    if (!(*this)[i].use_empty())
      return false;
  return true;
}

void ResultRange::replaceAllUsesWith(oskel::ArrayRef<Value> values) const {
  // Stops at the shorter of the two ranges; surplus results keep their uses.
  for (std::size_t i = 0; i < Count && i < values.size(); ++i)
    (*this)[i].replaceAllUsesWith(values[i]);
}

ValueRange ValueRange::drop_front(std::size_t n) const {
  // Nothing left; results run backwards, so no base past them is formed.
  if (n >= Count)
    return ValueRange();
  // Dropping 2 of 5 operands moves the base up by 2 and leaves 3, while for results the base moves
  // down by 2.
  switch (TheKind) {
  case Kind::Values:
    return ValueRange(static_cast<const Value *>(Base) + n, Count - n, TheKind);
  case Kind::Operands:
    return ValueRange(static_cast<const OpOperand *>(Base) + n, Count - n, TheKind);
  case Kind::Results:
    return ValueRange(static_cast<const detail::OpResultImpl *>(Base) - n, Count - n, TheKind);
  }
  return ValueRange();
}

ValueRange ValueRange::take_front(std::size_t n) const {
  ValueRange copy = *this;
  // Asking for more than there is returns the whole range.
  if (n < copy.Count)
    copy.Count = n;
  return copy;
}

bool operator==(const TypeRange &a, const TypeRange &b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

Region *RegionRange::operator[](std::size_t i) const {
  // The base points to region pointers, to regions stored in place, or to owning pointers, and
  // each needs its own stride.
  switch (TheKind) {
  case Kind::Pointers:
    return static_cast<Region *const *>(Base)[i];
  case Kind::Inline:
    return const_cast<Region *>(static_cast<const Region *>(Base) + i);
  case Kind::Owned:
    return static_cast<const std::unique_ptr<Region> *>(Base)[i].get();
  }
  return nullptr;
}

} // namespace vorn
