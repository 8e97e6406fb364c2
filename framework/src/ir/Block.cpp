// Blocks and regions: intrusive lists of operations and blocks, arguments, walks, teardown.
#include <vorn/Block.h>
#include <vorn/Region.h>

#include <oskel/ErrorHandling.h>

namespace vorn {

// Keeps operations in blocks, and blocks in regions, as doubly linked lists threaded through the
// elements, with First and Last held by the owner and a parent pointer in each element. Block's
// insertions all go through insertBefore and removals through unlink, which update neighbours,
// ends and parent together. Order numbers are computed on demand and go stale on insertion. Owners
// destroy what they still hold, from last to first.
BlockOpIterator &BlockOpIterator::operator--() {
  // Stepping back from the end, where Op is null, lands on the last operation; in an empty block
  // it stays null.
  Op = Op ? Op->getPrevNode() : (TheBlock->empty() ? nullptr : &TheBlock->back());
  return *this;
}

Block::~Block() { clear(); }

Operation *Block::getParentOp() const { return Parent ? Parent->getParentOp() : nullptr; }

// The argument's number is the count before it is added, so the first gets 0. The block owns the
// object and deletes it in clear.
BlockArgument Block::addArgument(Type type, Location loc) {
  auto *arg = new detail::BlockArgumentImpl(type, this, unsigned(Arguments.size()), loc);
  Arguments.push_back(arg);
  return BlockArgument(arg);
}

std::vector<BlockArgument> Block::getArguments() const {
  std::vector<BlockArgument> result;
  for (detail::BlockArgumentImpl *arg : Arguments)
    result.push_back(BlockArgument(arg));
  return result;
}

std::size_t Block::size() const {
  std::size_t count = 0;
  for (Operation *op = First; op; op = op->getNextNode())
    ++count;
  return count;
}

// A null `pos` means the end of the list. Inserting X before B in A, B links A, X, B; with null, X
// becomes the new Last.
void Block::insertBefore(Operation *pos, Operation *op) {
  // An operation lives in one block at a time.
  if (op->ParentBlock)
    oskel::report_fatal_error("inserting an operation that is already in a block");
  op->ParentBlock = this;
  op->Next = pos;
  op->Prev = pos ? pos->Prev : Last;
  if (op->Prev)
    op->Prev->Next = op;
  else
    First = op;
  if (pos)
    pos->Prev = op;
  else
    Last = op;
  OrderValid = false;
}

void Block::insertAfter(Operation *pos, Operation *op) { insertBefore(pos->getNextNode(), op); }
void Block::push_back(Operation *op) { insertBefore(nullptr, op); }
void Block::push_front(Operation *op) { insertBefore(First, op); }
void Block::insert(iterator pos, Operation *op) { insertBefore(pos.getOperation(), op); }

// Detaches without destroying, so the operation may be inserted again. Order numbers stay valid:
// removing the middle of 0, 1, 2 leaves 0, 2, which still ascend.
void Block::unlink(Operation *op) {
  if (op->Prev)
    op->Prev->Next = op->Next;
  else
    First = op->Next;
  if (op->Next)
    op->Next->Prev = op->Prev;
  else
    Last = op->Prev;
  op->Prev = op->Next = nullptr;
  op->ParentBlock = nullptr;
}

// Renumbers only after an insertion, so a run of inserts costs one pass at the next call.
void Block::renumber() const {
  if (OrderValid)
    return;
  unsigned index = 0;
  for (Operation *op = First; op; op = op->getNextNode())
    op->OrderIndex = index++;
  OrderValid = true;
}

oskel::SmallVector<Type, 4> Block::getArgumentTypes() const {
  oskel::SmallVector<Type, 4> types;
  for (detail::BlockArgumentImpl *arg : Arguments)
    types.push_back(arg->TheType);
  return types;
}

// The next operation is fetched before the walk, so the callback may erase the operation it is
// given, but not the one after it.
void Block::walkAll(oskel::function_ref<void(Operation *)> callback) {
  Operation *op = First;
  while (op) {
    Operation *next = op->getNextNode();
    op->walk(callback);
    op = next;
  }
}

WalkResult Block::walkUntil(oskel::function_ref<WalkResult(Operation *)> callback) {
  Operation *op = First;
  while (op) {
    Operation *next = op->getNextNode();
    if (op->walk(callback).wasInterrupted())
      return WalkResult::interrupt();
    op = next;
  }
  return WalkResult::advance();
}

void Block::dropAllReferences() {
  for (Operation *op = First; op; op = op->getNextNode())
    op->dropAllReferences();
}

void Block::clear() {
  // Last to first: the operations that use a result are usually gone when its own operation goes,
  // and destroy drops whatever uses remain, so no pass ahead is needed to unlink operands.
  while (Last) {
    Operation *op = Last;
    unlink(op);
    op->destroy();
  }
  for (detail::BlockArgumentImpl *arg : Arguments) {
    // Uses from outside this block may remain even though its own operations are gone, so they are
    // dropped before the argument is freed.
    Value(arg).dropAllUses();
    delete arg;
  }
  Arguments.clear();
}

void Block::erase() {
  if (Parent)
    Parent->unlink(this);
  delete this;
}

Region::~Region() { clear(); }

VORNContext *Region::getContext() const { return Container ? Container->getContext() : nullptr; }

// Relies on the container's regions lying in one contiguous array, and needs a container.
unsigned Region::getRegionNumber() const { return unsigned(this - &Container->getRegion(0)); }

std::size_t Region::getNumBlocks() const {
  std::size_t count = 0;
  for (Block *block = First; block; block = block->getNextNode())
    ++count;
  return count;
}

// Takes ownership of a block that is in no list; its old links are overwritten.
void Region::push_back(Block *block) {
  block->Parent = this;
  block->Prev = Last;
  block->Next = nullptr;
  if (Last)
    Last->Next = block;
  else
    First = block;
  Last = block;
}

void Region::push_front(Block *block) {
  block->Parent = this;
  block->Prev = nullptr;
  block->Next = First;
  if (First)
    First->Prev = block;
  else
    Last = block;
  First = block;
}

Block &Region::emplaceBlock() {
  Block *block = new Block();
  push_back(block);
  return *block;
}

void Region::unlink(Block *block) {
  if (block->Prev)
    block->Prev->Next = block->Next;
  else
    First = block->Next;
  if (block->Next)
    block->Next->Prev = block->Prev;
  else
    Last = block->Prev;
  block->Prev = block->Next = nullptr;
  block->Parent = nullptr;
}

// Moves the blocks in order to the end of this region: A taking B, C gives A, B, C and leaves
// `other` empty. `other` must be a different region, since the loop runs until it has no blocks.
void Region::takeBody(Region &other) {
  while (Block *block = other.First) {
    other.unlink(block);
    push_back(block);
  }
}

// The next block is read after the walk, so the callback must not erase the block being walked.
void Region::walkAll(oskel::function_ref<void(Operation *)> callback) {
  for (Block *block = First; block; block = block->getNextNode())
    block->walk(callback);
}

WalkResult Region::walkUntil(oskel::function_ref<WalkResult(Operation *)> callback) {
  for (Block *block = First; block; block = block->getNextNode())
    if (block->walk(callback).wasInterrupted())
      return WalkResult::interrupt();
  return WalkResult::advance();
}

void Region::dropAllReferences() {
  for (Block *block = First; block; block = block->getNextNode())
    block->dropAllReferences();
}

void Region::clear() {
  // Each block drops the uses of what it defines as it goes, as Block::clear does.
  while (Block *block = Last) {
    unlink(block);
    delete block;
  }
}

} // namespace vorn
