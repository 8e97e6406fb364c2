// Operations: layout (the properties record, then the results from the last to the first, then
// the object, then operands, successors and regions, in one allocation), creation from a state,
// destruction, attribute access, walks, folding, cloning and diagnostics.
#include "ContextImpl.h"

#include <vorn/Block.h>
#include <vorn/Dialect.h>
#include <vorn/OpAsm.h>
#include <vorn/Operation.h>
#include <vorn/Region.h>

#include <oskel/ErrorHandling.h>
#include <oskel/SystemMemory.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// Without the pool each operation is a malloc block of its own, which the address sanitizer can
// track. Blocks recycled through free lists would hide a use after free from it.
#define VORN_OPERATION_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_OPERATION_POOL 0
#endif
#endif
#ifndef VORN_OPERATION_POOL
#define VORN_OPERATION_POOL 1
#endif

namespace vorn::detail {

// Plain data, so that the common path reaches it without an initialization check; its owner
// below hands its blocks back when the thread ends.
struct OperationPool::ThreadCache {
  // The pool that the blocks in Own came from, or null while the thread is attached to none.
  OperationPool *Pool = nullptr;
  Lists Own;
#ifndef NDEBUG
  // Blocks this thread took from Pool less those it gave back to it, while attached.
  std::ptrdiff_t Live = 0;
#endif
};

namespace {
// Taken only when a thread changes pools, a thread ends or a pool dies.
std::mutex attachMutex;
// The library is linked at start-up, not loaded later, so the cheaper access model holds.
thread_local OperationPool::ThreadCache threadCache __attribute__((tls_model("initial-exec")));

// Hands the thread's blocks back when the thread ends. The lock excludes a pool being destroyed at
// the same moment: either the cache is detached first, or the pool's destructor has already set
// Pool to null and nothing is left to do.
struct ThreadCacheOwner {
  ~ThreadCacheOwner() {
    std::lock_guard<std::mutex> lock(attachMutex);
    if (threadCache.Pool)
      threadCache.Pool->detachCache(threadCache);
  }
};
thread_local ThreadCacheOwner threadCacheOwner;

// Rounds up to whole granules and numbers the classes from 0: sizes 1 to kGranule give class 0,
// kGranule + 1 gives class 1. A size of 0 would wrap around, so callers must pass a positive one.
// classBytes goes the other way and gives the largest size of a class.
constexpr std::size_t classOf(std::size_t bytes) {
  return (bytes + OperationPool::kGranule - 1) / OperationPool::kGranule - 1;
}
constexpr std::size_t classBytes(std::size_t sizeClass) {
  return (sizeClass + 1) * OperationPool::kGranule;
}

// The link is stored in the free block itself, so its old contents are lost. Tail counts only
// while Head is set: taking the last block leaves a stale Tail, which the next push onto the empty
// list overwrites.
void pushBlock(OperationPool::Lists &lists, void *block, std::size_t sizeClass) {
  auto *free = static_cast<OperationPool::FreeBlock *>(block);
  free->Next = lists.Head[sizeClass];
  if (!free->Next)
    lists.Tail[sizeClass] = free;
  lists.Head[sizeClass] = free;
}

// Cuts what is left of the current chunk into blocks, so that no memory is lost when the cut
// position moves.
void cutRemainder(OperationPool::Lists &lists) {
  // Cuts the largest possible block each time, rounded down to whole granules so that it fills its
  // class exactly. With no chunk both pointers are null, their difference is 0 and the loop does
  // not run.
  while (std::size_t(lists.End - lists.Cur) >= OperationPool::kGranule) {
    std::size_t bytes = std::min(std::size_t(lists.End - lists.Cur), OperationPool::kMaxBytes);
    bytes -= bytes % OperationPool::kGranule;
    pushBlock(lists, lists.Cur, classOf(bytes));
    lists.Cur += bytes;
  }
  lists.Cur = lists.End = nullptr;
}
} // namespace

// Frees the chunks after emptying each cache that still points into them. In debug builds it first
// checks that no operation is left, by summing the counts of large blocks, shared blocks and
// attached caches. Single counts can be negative, as a block may be taken on one thread and freed
// on another; only the sum must be 0.
OperationPool::~OperationPool() {
#ifndef NDEBUG
  std::ptrdiff_t live = std::ptrdiff_t(LargeLive.load(std::memory_order_relaxed)) + SharedLive;
#endif
  {
    std::lock_guard<std::mutex> lock(attachMutex);
    for (ThreadCache *cache : Attached) {
      // The fast paths compare this pointer with the pool's address, so a stale one could match a
      // new pool built at the same place and hand out freed memory.
      cache->Pool = nullptr;
      cache->Own = Lists();
#ifndef NDEBUG
      live += std::exchange(cache->Live, 0);
#endif
    }
  }
#ifndef NDEBUG
  // An operation outliving its context would later return memory freed here.
  if (live)
    oskel::report_fatal_error("context destroyed while " + std::to_string(live) +
                              " of its operations are alive");
#endif
  for (auto [chunk, bytes] : Chunks)
    oskel::freeLargeBlock(chunk, bytes);
}

// Puts each list of `from` in front of the matching one in `to` by joining tail to head, without
// walking the blocks, and leaves the lists of `from` empty. The range between Cur and End is not
// moved; callers deal with it themselves.
void OperationPool::spliceInto(Lists &from, Lists &to) {
  for (std::size_t c = 0; c < kClasses; ++c) {
    if (!from.Head[c])
      continue;
    from.Tail[c]->Next = to.Head[c];
    if (!to.Head[c])
      to.Tail[c] = from.Tail[c];
    to.Head[c] = from.Head[c];
    from.Head[c] = from.Tail[c] = nullptr;
  }
}

// Runs with attachMutex held, which guards Attached, and takes Mutex inside it; the two must
// always be locked in this order. The cache must be empty, because the swaps below give its cut
// range to Shared.
void OperationPool::attach(ThreadCache &cache) {
  // Registers the end-of-thread hand-back, once per thread.
  (void)&threadCacheOwner;
  Attached.push_back(&cache);
  cache.Pool = this;
  std::lock_guard<std::mutex> lock(Mutex);
  // The thread takes over everything the pool has in its shared lists, such as the blocks left by
  // threads that ended.
  spliceInto(Shared, cache.Own);
  std::swap(cache.Own.Cur, Shared.Cur);
  std::swap(cache.Own.End, Shared.End);
}

// Returns a cache's blocks and debug count to the pool. Like attach, it needs attachMutex to be
// held by the caller.
void OperationPool::detachCache(ThreadCache &cache) {
  Attached.erase(std::find(Attached.begin(), Attached.end(), &cache));
  {
    std::lock_guard<std::mutex> lock(Mutex);
    // Shared has room for one uncut range only. If it already holds one, the range of this cache
    // is cut into free blocks, which are then spliced in with the rest.
    if (!Shared.Cur) {
      std::swap(cache.Own.Cur, Shared.Cur);
      std::swap(cache.Own.End, Shared.End);
    } else {
      cutRemainder(cache.Own);
    }
    spliceInto(cache.Own, Shared);
#ifndef NDEBUG
    SharedLive += std::exchange(cache.Live, 0);
#endif
  }
  cache.Pool = nullptr;
  cache.Own = Lists();
}

// Takes back a block freed on a thread that is not attached to this pool. SharedLive may drop
// below zero here, which balances the count still held by the cache that allocated the block.
void OperationPool::pushShared(void *block, std::size_t sizeClass) {
  std::lock_guard<std::mutex> lock(Mutex);
  pushBlock(Shared, block, sizeClass);
#ifndef NDEBUG
  --SharedLive;
#endif
}

void *OperationPool::allocateLarge(std::size_t bytes) {
#ifndef NDEBUG
  // Counted so that the destructor's check for surviving operations covers blocks that bypass the
  // pool.
  LargeLive.fetch_add(1, std::memory_order_relaxed);
#endif
  return std::malloc(bytes);
}

void OperationPool::deallocateLarge(void *block) {
#ifndef NDEBUG
  LargeLive.fetch_sub(1, std::memory_order_relaxed);
#endif
  std::free(block);
}

// Tries the thread's free list, then the uncut range, and only then refill, so that the usual case
// takes no lock. Returns null when memory runs out, which the caller has to test.
inline void *OperationPool::allocate(std::size_t bytes) {
  if (!VORN_OPERATION_POOL || bytes > kMaxBytes)
    return allocateLarge(bytes);
  std::size_t sizeClass = classOf(bytes);
  ThreadCache &cache = threadCache;
  // A thread works with one pool at a time; changing hands its lists back to the old one.
  if (OSKEL_UNLIKELY(cache.Pool != this)) {
    // Detaching comes before attaching, since attach expects an empty cache and the old blocks
    // must go back to the pool whose chunks they lie in.
    std::lock_guard<std::mutex> lock(attachMutex);
    if (cache.Pool)
      cache.Pool->detachCache(cache);
    attach(cache);
  }
#ifndef NDEBUG
  ++cache.Live;
#endif
  // Tail is left alone: it stays right while blocks remain and is not read once the list is empty.
  if (FreeBlock *block = cache.Own.Head[sizeClass]) {
    cache.Own.Head[sizeClass] = block->Next;
    return block;
  }
  std::size_t size = classBytes(sizeClass);
  if (std::size_t(cache.Own.End - cache.Own.Cur) >= size) {
    void *block = cache.Own.Cur;
    cache.Own.Cur += size;
    return block;
  }
  return refill(cache, sizeClass);
}

// Called when the cache has neither a free block of this class nor enough uncut room. It takes
// over the pool's whole shared list for the class if there is one, and allocates a new chunk
// otherwise.
void *OperationPool::refill(ThreadCache &cache, std::size_t sizeClass) {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    if (Shared.Head[sizeClass]) {
      FreeBlock *block = Shared.Head[sizeClass];
      // The cache's list of this class is known to be empty, so it can be overwritten. The first
      // block goes to the caller and the rest stay with the thread, sparing later calls the lock.
      cache.Own.Head[sizeClass] = block->Next;
      cache.Own.Tail[sizeClass] = Shared.Tail[sizeClass];
      Shared.Head[sizeClass] = Shared.Tail[sizeClass] = nullptr;
      return block;
    }
  }
  void *chunk;
  std::size_t bytes;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    // Each chunk is twice as large as the one before, up to kHugePageBytes: a first chunk of N
    // bytes is followed by 2N and 4N until the cap is reached.
    bytes = Chunks.empty() ? kFirstChunkBytes
                           : std::min(Chunks.back().second * 2, oskel::kHugePageBytes);
    chunk = oskel::allocateLargeBlock(bytes);
    if (!chunk)
      return nullptr;
    Chunks.emplace_back(chunk, bytes);
  }
  // Must run before Cur and End are overwritten. What is left was too small for this request but
  // can still serve smaller classes.
  cutRemainder(cache.Own);
  // The start of the chunk is the block being returned, so cutting continues right behind it.
  cache.Own.Cur = static_cast<char *>(chunk) + classBytes(sizeClass);
  cache.Own.End = static_cast<char *>(chunk) + bytes;
  return chunk;
}

// `bytes` must be the size passed to allocate: it decides between free and the pool, and selects
// the list. A wrong size would put the block in a class whose size it does not have.
inline void OperationPool::deallocate(void *block, std::size_t bytes) {
  if (!VORN_OPERATION_POOL || bytes > kMaxBytes)
    return deallocateLarge(block);
  std::size_t sizeClass = classOf(bytes);
  ThreadCache &cache = threadCache;
  // Any thread attached to this pool may keep the block, whichever thread allocated it. Other
  // threads are not switched over for a mere release; they pay for the shared lock instead.
  if (cache.Pool == this) {
    pushBlock(cache.Own, block, sizeClass);
#ifndef NDEBUG
    --cache.Live;
#endif
  } else {
    pushShared(block, sizeClass);
  }
}

} // namespace vorn::detail

namespace vorn {
namespace {

// Works only for an alignment that is a power of two. For 20 and 8 it computes 27 & ~7 = 24, and
// 24 itself stays 24.
constexpr std::size_t alignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// Offsets of the trailing parts from the start of the Operation object.
struct Layout {
  // The offsets follow from the three counts alone. Creation, the storage getters and destroy each
  // compute them anew, so the counts stored in an operation must not change while it lives.
  std::size_t Operands, Successors, Regions, End;
  Layout(unsigned numOperands, unsigned numSuccessors, unsigned numRegions) {
    Operands = sizeof(Operation);
    // Rounding is needed here and for the regions, as the part before may end at an unsuitable
    // address. The operands need none, thanks to the assertion below.
    Successors = alignUp(Operands + numOperands * sizeof(OpOperand), alignof(Block *));
    Regions = alignUp(Successors + numSuccessors * sizeof(Block *), alignof(Region));
    End = Regions + numRegions * sizeof(Region);
  }
};

static_assert(sizeof(Operation) % alignof(OpOperand) == 0, "operands follow the object");
static_assert(sizeof(detail::OpResultImpl) % alignof(Operation) == 0 &&
                  alignof(detail::OpResultImpl) <= alignof(std::max_align_t),
              "results pack right before the operation");

std::atomic<Operation::PrintHook> printHook{nullptr};

// Emitter for checks whose failure the caller handles itself: splitAttributes keeps the entry as
// discardable, and create emits its own error.
InFlightDiagnostic silentDiagnostic() { return InFlightDiagnostic(); }

// Sorts attribute entries: those named like an inherent attribute of `name` and accepted by its
// check go to `inherent`, for the record; the dictionary of the others, the discardable ones, is
// returned.
DictionaryAttr splitAttributes(VORNContext *context, OperationName name,
                               oskel::ArrayRef<NamedAttribute> attributes,
                               oskel::SmallVectorImpl<NamedAttribute> &inherent) {
  oskel::SmallVector<NamedAttribute, 4> discardable;
  oskel::ArrayRef<StringAttr> inherentNames = name.getAttributeNames();
  for (const NamedAttribute &entry : attributes) {
    bool isInherent = false;
    for (StringAttr inherentName : inherentNames)
      isInherent |= inherentName.getValue() == entry.getNameText();
    if (isInherent) {
      // Each entry is checked in a list of its own, so one rejected value does not affect the
      // others. A rejected entry falls through to the discardable ones instead of being lost.
      NamedAttrList single;
      single.push_back(entry);
      if (oskel::succeeded(name.verifyInherentAttrs(single, silentDiagnostic))) {
        inherent.push_back(entry);
        continue;
      }
    }
    discardable.push_back(entry);
  }
  return discardable.empty() ? context->getImpl().EmptyDictionary
                             : DictionaryAttr::get(context, discardable);
}

} // namespace

// Inline: made and ended only in this file, on the path of every creation.
inline Operation::Operation(Location location, OperationName name, unsigned numResults,
                            unsigned numSuccessors, unsigned numRegions, int propertiesSize,
                            DictionaryAttr attributes, unsigned numOperands)
    : Loc(location), Name(name), Attrs(attributes), NumResults(numResults),
      NumOperands(numOperands), NumSuccessors(numSuccessors), NumRegions(numRegions),
      PropertiesSize(propertiesSize) {}

inline Operation::~Operation() = default;

// The trailing arrays have no stored pointers; their addresses are worked out from the counts on
// each call.
Block **Operation::getSuccessorStorage() const {
  Layout layout(NumOperands, NumSuccessors, NumRegions);
  return reinterpret_cast<Block **>(reinterpret_cast<char *>(const_cast<Operation *>(this)) +
                                    layout.Successors);
}
Region *Operation::getRegionStorage() const {
  Layout layout(NumOperands, NumSuccessors, NumRegions);
  return reinterpret_cast<Region *>(reinterpret_cast<char *>(const_cast<Operation *>(this)) +
                                    layout.Regions);
}
// Builds the operation with empty regions, then moves the bodies out of the state, which is left
// without them. A null entry in state.regions leaves the matching region empty.
Operation *Operation::create(const OperationState &state) {
  Operation *op =
      createFromParts(state.location, state.name, TypeRange(state.types),
                      ValueRange(state.operands), state.attributes.getAttrs(),
                      state.getRawProperties(), state.successors, unsigned(state.regions.size()));
  for (unsigned i = 0; i < state.regions.size(); ++i)
    if (state.regions[i])
      op->getRegion(i).takeBody(*state.regions[i]);
  // Runs after the record has been initialized from the raw properties, so the attribute is
  // applied on top of it. A failure is reported, but the operation is still returned.
  if (state.propertiesAttr &&
      oskel::failed(op->setPropertiesFromAttribute(state.propertiesAttr, silentDiagnostic)))
    (void)(vorn::emitError(state.location)
           << "'" << state.name.getStringRef() << "' op properties could not be set from "
           << state.propertiesAttr);
  return op;
}

Operation *Operation::create(Location location, OperationName name, TypeRange resultTypes,
                             ValueRange operands, NamedAttrList &&attributes,
                             PropertyRef properties, oskel::ArrayRef<Block *> successors,
                             unsigned numRegions) {
  return createFromParts(location, name, resultTypes, operands, attributes.getAttrs(), properties,
                         successors, numRegions);
}

// The common end of both create functions. It checks location and record, sorts the attributes,
// allocates one block and constructs the parts in it. The result belongs to no block yet, so the
// caller must insert or destroy it.
Operation *Operation::createFromParts(Location location, OperationName name, TypeRange resultTypes,
                                      ValueRange operands,
                                      oskel::ArrayRef<NamedAttribute> attributes,
                                      PropertyRef properties, oskel::ArrayRef<Block *> successors,
                                      unsigned numRegions) {
  // Every diagnostic about an operation needs its location.
  if (!location)
    oskel::report_fatal_error("operation '" + std::string(name.getStringRef()) +
                              "' created with a null location");
  OperationName::Impl *impl = name.getImpl();
  // An unregistered operation has no record to fill; a record given for it has no reader.
  if (!impl->isRegistered())
    properties = PropertyRef();
  // A record of another type would be reinterpreted by the hooks.
  if (properties && properties.getTypeID() != impl->getPropertiesTypeID())
    oskel::report_fatal_error("operation '" + std::string(name.getStringRef()) +
                              "' created with a properties record of the wrong type");

  // The context is reached through the location, another reason why a null one had to be rejected
  // above.
  VORNContext *context = location.getContext();
  oskel::SmallVector<NamedAttribute, 4> inherent;
  DictionaryAttr dict = attributes.empty() ? context->getImpl().EmptyDictionary
                                           : splitAttributes(context, name, attributes, inherent);

  unsigned numResults = unsigned(resultTypes.size());
  unsigned numOperands = unsigned(operands.size());
  unsigned numSuccessors = unsigned(successors.size());
  int propSize = name.getOpPropertyByteSize();
  Layout layout(numOperands, numSuccessors, numRegions);
  // The bytes in front of the object, holding the record and the results. destroy repeats this
  // computation to get back to the start of the allocation.
  std::size_t prefix = propertiesOffset(numResults, propSize);
  // Pool blocks are 16-byte aligned, as malloc's are.
  char *memory = static_cast<char *>(context->getImpl().Operations.allocate(prefix + layout.End));
  // Out of memory is not recoverable here.
  if (!memory)
    oskel::report_fatal_error("out of memory creating an operation");
  Operation *op = ::new (memory + prefix)
      Operation(location, name, numResults, numSuccessors, numRegions, propSize, dict, numOperands);
  // Result i lies i places below result #0, which sits right before the object. With three results
  // the memory reads #2, #1, #0, operation.
  detail::OpResultImpl *results = op->getResultStorage();
  for (unsigned i = 0; i < numResults; ++i)
    ::new (results - i) detail::OpResultImpl(resultTypes[i], i);
  OpOperand *operandStorage = op->getOperandStorage();
  for (unsigned i = 0; i < numOperands; ++i)
    ::new (&operandStorage[i]) OpOperand(op, operands[i]);
  // Plain pointers need no constructor, which is why destroy has no step for them.
  auto *successorStorage = reinterpret_cast<Block **>(memory + prefix + layout.Successors);
  for (unsigned i = 0; i < numSuccessors; ++i)
    successorStorage[i] = successors[i];
  auto *regions = reinterpret_cast<Region *>(memory + prefix + layout.Regions);
  for (unsigned i = 0; i < numRegions; ++i)
    ::new (&regions[i]) Region(op);
  // The record sits at the very start of the block. It has to be initialized before the inherent
  // attributes are set, because those are written into it and override what `properties` supplied.
  if (propSize > 0)
    name.initOpProperties(PropertyRef(impl->getPropertiesTypeID(), memory), properties);
  for (const NamedAttribute &entry : inherent)
    impl->setInherentAttr(op, entry.getName(), entry.getValue());
  return op;
}

// Ends each part and returns the memory, but does not unlink the operation from its block; erase
// does that first.
void Operation::destroy() {
  // Values defined here may still be used by operations being torn down with it.
  dropAllUses();
  Layout layout(NumOperands, NumSuccessors, NumRegions);
  auto *regions = reinterpret_cast<Region *>(reinterpret_cast<char *>(this) + layout.Regions);
  for (unsigned i = 0; i < NumRegions; ++i)
    regions[i].~Region();
  OpOperand *operands = getOperandStorage();
  for (unsigned i = 0; i < NumOperands; ++i)
    operands[i].~OpOperand();
  std::size_t prefix = propertiesOffset(NumResults, PropertiesSize);
  char *memory = reinterpret_cast<char *>(this) - prefix;
  if (PropertiesSize > 0)
    Name.destroyOpProperties(PropertyRef(Name.getImpl()->getPropertiesTypeID(), memory));
  detail::OpResultImpl *results = getResultStorage();
  for (unsigned i = 0; i < NumResults; ++i)
    (results - i)->~OpResultImpl();
  // The size and the pool are read while the object still exists, because the destructor call
  // below ends the members they are derived from.
  std::size_t bytes = prefix + layout.End;
  detail::OperationPool &pool = getContext()->getImpl().Operations;
  this->~Operation();
  pool.deallocate(memory, bytes);
}

void Operation::erase() {
  if (ParentBlock)
    ParentBlock->unlink(this);
  destroy();
}

// Unlinks without destroying, so the caller becomes responsible for the operation and must insert
// it again or destroy it.
void Operation::remove() {
  if (ParentBlock)
    ParentBlock->unlink(this);
}

Region *Operation::getParentRegion() const {
  return ParentBlock ? ParentBlock->getParent() : nullptr;
}
Operation *Operation::getParentOp() const {
  Region *region = getParentRegion();
  return region ? region->getParentOp() : nullptr;
}
// Climbs from `other` through its parents, so an operation counts as its own ancestor. A null
// `other` gives false.
bool Operation::isAncestor(Operation *other) const {
  for (Operation *op = other; op; op = op->getParentOp())
    if (op == this)
      return true;
  return false;
}
bool Operation::isProperAncestor(Operation *other) const {
  return other != this && isAncestor(other);
}
bool Operation::isBeforeInBlock(Operation *other) const {
  if (!ParentBlock || ParentBlock != other->ParentBlock)
    return false;
  // The order indices may be out of date until the block has renumbered them, so this must precede
  // the comparison.
  ParentBlock->renumber();
  return OrderIndex < other->OrderIndex;
}
// `other` must be a different operation that is in a block, since that block is looked up after
// this one has been unlinked. The same holds for moveAfter.
void Operation::moveBefore(Operation *other) {
  remove();
  other->getBlock()->insertBefore(other, this);
}
void Operation::moveAfter(Operation *other) {
  remove();
  other->getBlock()->insertAfter(other, this);
}

void Operation::setOperand(unsigned index, Value value) { getOperandStorage()[index].set(value); }

bool Operation::use_empty() const { return getResults().use_empty(); }
void Operation::replaceAllUsesWith(ValueRange values) {
  // Stops at the shorter of the two: with three results and two values, the uses of result #2 stay
  // as they are.
  for (unsigned i = 0; i < NumResults && i < values.size(); ++i)
    getResult(i).replaceAllUsesWith(values[i]);
}
void Operation::dropAllUses() {
  for (unsigned i = 0; i < NumResults; ++i)
    getResult(i).dropAllUses();
}
// Clears the operands here and, through the regions, of everything nested, so that operations
// using each other's values can then be destroyed in any order.
void Operation::dropAllReferences() {
  for (OpOperand &operand : getOpOperands())
    operand.drop();
  for (Region &region : getRegions())
    region.dropAllReferences();
}

Region &Operation::getRegion(unsigned index) { return getRegionStorage()[index]; }
oskel::MutableArrayRef<Region> Operation::getRegions() {
  return oskel::MutableArrayRef<Region>(getRegionStorage(), NumRegions);
}

void Operation::setAttr(oskel::StringRef name, Attribute value) {
  setAttr(StringAttr::get(getContext(), name), value);
}
void Operation::setAttr(StringAttr name, Attribute value) {
  // The dictionary is not edited in place: a list is filled from it, changed and turned into a new
  // dictionary. A null value erases the entry. Only the dictionary is affected; values in the
  // properties record go through setInherentAttr.
  NamedAttrList list(Attrs);
  if (value)
    list.set(name, value);
  else
    list.erase(name.getValue());
  Attrs = list.getDictionary(getContext());
}
void Operation::setAttrs(DictionaryAttr attrs) {
  // A null argument becomes an empty dictionary, so that later uses such as Attrs.empty() have one
  // to work on.
  Attrs = attrs ? attrs : DictionaryAttr::get(getContext());
}
Attribute Operation::removeAttr(oskel::StringRef name) {
  NamedAttrList list(Attrs);
  Attribute removed = list.erase(name);
  if (removed)
    Attrs = list.getDictionary(getContext());
  return removed;
}

std::optional<Attribute> Operation::getInherentAttr(oskel::StringRef name) {
  return Name.getImpl()->getInherentAttr(this, name);
}
void Operation::setInherentAttr(StringAttr name, Attribute value) {
  Name.getImpl()->setInherentAttr(this, name, value);
}
// Gathers both kinds into one list, first the inherent attributes from the record and then the
// discardable ones.
NamedAttrList Operation::getAllAttrs() {
  NamedAttrList list;
  Name.getImpl()->populateInherentAttrs(this, list);
  list.append(getAttrs());
  return list;
}

Attribute Operation::getPropertiesAsAttribute() {
  return Name.getImpl()->getPropertiesAsAttr(this);
}
oskel::LogicalResult Operation::setPropertiesFromAttribute(Attribute attr,
                                                           OperationName::EmitErrorFn emitError) {
  // Without a record there is nothing to set, so the attribute is ignored and the call succeeds.
  if (PropertiesSize <= 0)
    return oskel::success();
  return Name.setOpPropertiesFromAttribute(getPropertiesStorage(), attr, emitError);
}
void Operation::copyProperties(PropertyRef source) {
  // Only a record of this operation's own type may be copied in.
  if (PropertiesSize <= 0 || !source)
    return;
  if (source.getTypeID() != Name.getImpl()->getPropertiesTypeID())
    oskel::report_fatal_error("copying a properties record of the wrong type into '" +
                              std::string(Name.getStringRef()) + "'");
  Name.copyOpProperties(getPropertiesStorage(), source);
}
std::uint64_t Operation::hashProperties() {
  if (PropertiesSize <= 0)
    return 0;
  return Name.hashOpProperties(getPropertiesStorage());
}

oskel::LogicalResult Operation::fold(oskel::ArrayRef<Attribute> operands,
                                     oskel::SmallVectorImpl<OpFoldResult> &results) {
  return Name.foldHook(this, operands, results);
}

// Visits nested operations before the operation itself. Nothing here is read after the callback,
// so the callback may erase the operation it is given.
void Operation::walkAll(oskel::function_ref<void(Operation *)> callback) {
  for (Region &region : getRegions())
    region.walk(callback);
  callback(this);
}
WalkResult Operation::walkUntil(oskel::function_ref<WalkResult(Operation *)> callback) {
  for (Region &region : getRegions())
    if (region.walk(callback).wasInterrupted())
      return WalkResult::interrupt();
  return callback(this);
}
// Visits the operation before its contents. Skipping leaves out only its own regions and is
// returned as advance, so that the walk goes on with its siblings; an interrupt ends the whole
// walk.
WalkResult Operation::walkPreOrder(oskel::function_ref<WalkResult(Operation *)> callback) {
  WalkResult result = callback(this);
  if (result.wasInterrupted())
    return result;
  if (result.wasSkipped())
    return WalkResult::advance();
  for (Region &region : getRegions())
    for (Block &block : region) {
      Operation *op = block.empty() ? nullptr : &block.front();
      while (op) {
        // Fetched before the visit so that the callback may erase `op`. It must then return skip
        // or interrupt, as the regions of `op` are read after an advance, and it must not erase
        // the following operation.
        Operation *next = op->getNextNode();
        if (op->walkPreOrder(callback).wasInterrupted())
          return WalkResult::interrupt();
        op = next;
      }
    }
  return WalkResult::advance();
}

// Copies the operation with everything nested in it and records each old-to-new pair in `mapper`.
// Operands and successors without a mapping keep pointing to the originals, so the copy shares
// whatever is defined outside it.
Operation *Operation::clone(IRMapping &mapper) {
  oskel::SmallVector<Value, 4> operands;
  for (Value operand : getOperands())
    operands.push_back(mapper.lookupOrDefault(operand));
  oskel::SmallVector<Block *, 1> successors;
  for (Block *successor : getSuccessors())
    successors.push_back(mapper.lookupOrDefault(successor));
  Operation *copy =
      create(Loc, Name, getResultTypes(), ValueRange(oskel::ArrayRef<Value>(operands)),
             NamedAttrList(Attrs), getPropertiesStorage(), successors, NumRegions);
  for (unsigned i = 0; i < NumRegions; ++i) {
    Region &source = getRegion(i);
    Region &dest = copy->getRegion(i);
    // All blocks are created and mapped before any operation is cloned, so that a branch to a
    // later block of the region finds the copy and not the original.
    for (Block &block : source) {
      Block &newBlock = dest.emplaceBlock();
      mapper.map(&block, &newBlock);
      for (unsigned a = 0; a < block.getNumArguments(); ++a) {
        BlockArgument arg = block.getArgument(a);
        mapper.map(arg, newBlock.addArgument(arg.getType(), arg.getLoc()));
      }
    }
    // Advances in step with the source blocks: the first pass created exactly one new block for
    // each, in the same order.
    Region::iterator destIt = dest.begin();
    for (Block &block : source) {
      for (Operation &nested : block)
        destIt->push_back(nested.clone(mapper));
      ++destIt;
    }
  }
  // Recorded so that operations cloned later with the same mapper use the copy's results.
  for (unsigned i = 0; i < NumResults; ++i)
    mapper.map(getResult(i), copy->getResult(i));
  mapper.map(this, copy);
  return copy;
}
Operation *Operation::clone() {
  IRMapping mapper;
  return clone(mapper);
}

InFlightDiagnostic Operation::emitError() { return vorn::emitError(Loc); }
InFlightDiagnostic Operation::emitError(oskel::StringRef message) {
  return vorn::emitError(Loc, message);
}
InFlightDiagnostic Operation::emitOpError() {
  InFlightDiagnostic diag = vorn::emitError(Loc);
  diag << "'" << std::string(Name.getStringRef()) << "' op ";
  return diag;
}
InFlightDiagnostic Operation::emitOpError(oskel::StringRef message) {
  InFlightDiagnostic diag = emitOpError();
  if (!message.empty())
    diag << std::string(message);
  return diag;
}
InFlightDiagnostic Operation::emitWarning(oskel::StringRef message) {
  return vorn::emitWarning(Loc, message);
}
InFlightDiagnostic Operation::emitRemark(oskel::StringRef message) {
  return vorn::emitRemark(Loc, message);
}

// A null hook restores the plain form that print falls back to.
void Operation::setPrintHook(PrintHook hook) { printHook.store(hook); }

void Operation::print(oskel::raw_ostream &os) {
  // Loaded once into a local, so that a change from another thread cannot come between the test
  // and the call.
  if (PrintHook hook = printHook.load()) {
    hook(this, os);
    return;
  }
  // Without the text library: the name, operand and result types, and attributes.
  os << '"' << Name.getStringRef() << "\"(" << NumOperands << " operands)";
  if (!Attrs.empty())
    os << ' ' << Attribute(Attrs);
  os << " : (" << getOperandTypes() << ") -> (" << getResultTypes() << ')';
}

void Operation::dump() {
  oskel::raw_fd_ostream err(stderr, false, true);
  print(err);
  err << "\n";
}

} // namespace vorn
