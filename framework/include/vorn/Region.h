// Regions: an ordered list of blocks owned by an operation.
#pragma once

#include <type_traits>

#include <vorn/Block.h>

namespace vorn {

// Iterates the blocks of a region, as references, in order.
class RegionBlockIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Block;
  using difference_type = std::ptrdiff_t;
  using pointer = Block *;
  using reference = Block &;

  RegionBlockIterator(Block *block = nullptr) : TheBlock(block) {}
  Block &operator*() const { return *TheBlock; }
  Block *operator->() const { return TheBlock; }
  RegionBlockIterator &operator++() {
    TheBlock = TheBlock->getNextNode();
    return *this;
  }
  friend bool operator==(RegionBlockIterator a, RegionBlockIterator b) {
    return a.TheBlock == b.TheBlock;
  }
  friend bool operator!=(RegionBlockIterator a, RegionBlockIterator b) {
    return a.TheBlock != b.TheBlock;
  }

private:
  Block *TheBlock;
};

class OSKEL_EXPORT Region {
public:
  using iterator = RegionBlockIterator;

  Region() = default;
  explicit Region(Operation *container) : Container(container) {}
  ~Region();
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;

  Operation *getParentOp() const { return Container; }
  VORNContext *getContext() const;
  // The position of the region in its operation.
  unsigned getRegionNumber() const;

  bool empty() const { return First == nullptr; }
  Block &front() const { return *First; }
  Block &back() const { return *Last; }
  iterator begin() const { return iterator(First); }
  iterator end() const { return iterator(); }
  std::size_t getNumBlocks() const;
  bool hasOneBlock() const { return First && First == Last; }

  // Takes ownership of `block`.
  void push_back(Block *block);
  void push_front(Block *block);
  // Appends a new empty block.
  Block &emplaceBlock();
  // Moves every block of `other` to the end of this region.
  void takeBody(Region &other);

  // Post-order walk; a callback answering WalkResult can interrupt it.
  template <typename FnT> auto walk(FnT &&callback) {
    if constexpr (std::is_void_v<std::invoke_result_t<FnT &, Operation *>>)
      return walkAll(oskel::function_ref<void(Operation *)>(callback));
    else
      return walkUntil(oskel::function_ref<WalkResult(Operation *)>(callback));
  }
  void walkAll(oskel::function_ref<void(Operation *)> callback);
  WalkResult walkUntil(oskel::function_ref<WalkResult(Operation *)> callback);

  void dropAllReferences();
  // Deletes every block.
  void clear();

private:
  friend class Block;
  friend class Operation;
  void unlink(Block *block);

  Operation *Container = nullptr;
  Block *First = nullptr;
  Block *Last = nullptr;
};

} // namespace vorn
