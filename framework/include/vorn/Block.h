// Blocks: an ordered list of operations with arguments, owned by a region.
#pragma once

#include <type_traits>

#include <vorn/Operation.h>

#include <iterator>
#include <memory>
#include <vector>

namespace vorn {

// Iterates the operations of a block, as references, in order.
class BlockOpIterator {
public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = Operation;
  using difference_type = std::ptrdiff_t;
  using pointer = Operation *;
  using reference = Operation &;

  BlockOpIterator() = default;
  BlockOpIterator(Operation *op, Block *block) : Op(op), TheBlock(block) {}
  Operation &operator*() const { return *Op; }
  Operation *operator->() const { return Op; }
  BlockOpIterator &operator++() {
    Op = Op->getNextNode();
    return *this;
  }
  BlockOpIterator operator++(int) {
    BlockOpIterator old = *this;
    ++*this;
    return old;
  }
  BlockOpIterator &operator--();
  friend bool operator==(BlockOpIterator a, BlockOpIterator b) { return a.Op == b.Op; }
  friend bool operator!=(BlockOpIterator a, BlockOpIterator b) { return a.Op != b.Op; }
  Operation *getOperation() const { return Op; }

private:
  Operation *Op = nullptr;
  Block *TheBlock = nullptr;
};

class OSKEL_EXPORT Block {
public:
  using iterator = BlockOpIterator;

  Block() = default;
  ~Block();
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;

  Region *getParent() const { return Parent; }
  Operation *getParentOp() const;
  Block *getPrevNode() const { return Prev; }
  Block *getNextNode() const { return Next; }

  // Arguments.
  BlockArgument addArgument(Type type, Location loc);
  unsigned getNumArguments() const { return unsigned(Arguments.size()); }
  BlockArgument getArgument(unsigned index) const { return BlockArgument(Arguments[index]); }
  std::vector<BlockArgument> getArguments() const;
  oskel::SmallVector<Type, 4> getArgumentTypes() const;

  // Operations.
  bool empty() const { return First == nullptr; }
  Operation &front() const { return *First; }
  Operation &back() const { return *Last; }
  iterator begin() { return iterator(First, this); }
  iterator end() { return iterator(nullptr, this); }
  std::size_t size() const;
  // Takes ownership of `op` (which must be in no block).
  void push_back(Operation *op);
  void push_front(Operation *op);
  // Inserts before `pos` (at the end for end()).
  void insert(iterator pos, Operation *op);
  void insertBefore(Operation *pos, Operation *op);
  void insertAfter(Operation *pos, Operation *op);
  // The last operation, when there is one.
  Operation *getTerminator() const { return Last; }

  // Post-order walk; a callback answering WalkResult can interrupt it.
  template <typename FnT> auto walk(FnT &&callback) {
    if constexpr (std::is_void_v<std::invoke_result_t<FnT &, Operation *>>)
      return walkAll(oskel::function_ref<void(Operation *)>(callback));
    else
      return walkUntil(oskel::function_ref<WalkResult(Operation *)>(callback));
  }
  void walkAll(oskel::function_ref<void(Operation *)> callback);
  WalkResult walkUntil(oskel::function_ref<WalkResult(Operation *)> callback);

  // Erases every operation, last first, and every argument; uses left in operations that stay are
  // dropped.
  void clear();
  void dropAllReferences();
  // Unlinks from the region and deletes the block.
  void erase();

private:
  friend class Operation;
  friend class Region;
  void unlink(Operation *op);
  void renumber() const;

  Region *Parent = nullptr;
  Block *Prev = nullptr;
  Block *Next = nullptr;
  Operation *First = nullptr;
  Operation *Last = nullptr;
  std::vector<detail::BlockArgumentImpl *> Arguments;
  mutable bool OrderValid = false;
};

} // namespace vorn
