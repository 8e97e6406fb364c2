// A vector with inline storage for its first N elements: SmallVectorImpl<T> is the size-erased
// interface that functions take, SmallVector<T, N> adds the inline buffer.
#pragma once

#include <oskel/ArrayRef.h>
#include <oskel/Compiler.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace oskel {

namespace detail {
// Being noreturn matters to the callers: the size arithmetic after their checks relies on an
// oversized request never getting past this call.
[[noreturn]] OSKEL_EXPORT void reportSmallVectorOverflow(std::size_t requested);
} // namespace detail

// The operations of a small vector whose inline capacity is not part of its type. Elements live in
// the inline buffer of the owning SmallVector until they outgrow it, then on the heap; growth
// moves them, so iterators and references are invalidated by any insertion that grows. Values
// passed by reference may alias elements of the vector itself.
template <typename T> class SmallVectorImpl {
public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T &;
  using const_reference = const T &;
  using pointer = T *;
  using const_pointer = const T *;
  using iterator = T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  // The base has no inline buffer of its own to give a copy, so copying and moving are done by
  // SmallVector, which first sets up its buffer and then assigns.
  SmallVectorImpl(const SmallVectorImpl &) = delete;

  // With an inline capacity of zero and nothing allocated, Begin is null; begin() and end() are
  // then equal null pointers and data() returns null.
  iterator begin() { return Begin; }
  iterator end() { return Begin + Size; }
  const_iterator begin() const { return Begin; }
  const_iterator end() const { return Begin + Size; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  T *data() { return Begin; }
  const T *data() const { return Begin; }
  std::size_t size() const { return Size; }
  std::size_t capacity() const { return Capacity; }
  bool empty() const { return Size == 0; }
  // The largest count whose size in bytes still fits in size_t.
  static constexpr std::size_t max_size() { return std::size_t(-1) / sizeof(T); }
  // True while the elements live in the inline buffer.
  bool isSmall() const { return Begin == Inline; }

  T &operator[](std::size_t i) {
    assert(i < Size && "SmallVector index out of range");
    return Begin[i];
  }
  const T &operator[](std::size_t i) const {
    assert(i < Size && "SmallVector index out of range");
    return Begin[i];
  }
  T &front() {
    assert(Size && "front() of an empty SmallVector");
    return Begin[0];
  }
  const T &front() const {
    assert(Size && "front() of an empty SmallVector");
    return Begin[0];
  }
  T &back() {
    assert(Size && "back() of an empty SmallVector");
    return Begin[Size - 1];
  }
  const T &back() const {
    assert(Size && "back() of an empty SmallVector");
    return Begin[Size - 1];
  }

  void push_back(const T &value) { emplace_back(value); }
  void push_back(T &&value) { emplace_back(std::move(value)); }

  template <typename... Args> T &emplace_back(Args &&...args) {
    // A full buffer takes the separate growth path, which must construct the new element before
    // the old buffer goes away.
    if (OSKEL_UNLIKELY(Size == Capacity))
      return growAndEmplaceBack(std::forward<Args>(args)...);
    T *slot = ::new (static_cast<void *>(Begin + Size)) T(std::forward<Args>(args)...);
    // Counted only after construction, so a constructor that throws leaves the size and the
    // existing elements as they were.
    ++Size;
    return *slot;
  }

  void pop_back() {
    assert(Size && "pop_back() of an empty SmallVector");
    --Size;
    Begin[Size].~T();
  }
  T pop_back_val() {
    // The value is moved out first because pop_back ends the life of the slot it came from.
    T value = std::move(back());
    pop_back();
    return value;
  }

  void clear() {
    // The buffer and its capacity are kept, so refilling up to the same size does not allocate.
    std::destroy(begin(), end());
    Size = 0;
  }

  // Drops the elements from n on; n must not exceed the size.
  void truncate(std::size_t n) {
    assert(n <= Size && "truncate() cannot grow a SmallVector");
    std::destroy(begin() + n, end());
    Size = n;
  }

  // Keeps the first min(n, size()) elements; new entries are value-initialised.
  void resize(std::size_t n) {
    if (n <= Size)
      return truncate(n);
    reserve(n);
    // Value-initialising means that, for example, new int entries are zero. Size is raised
    // afterwards, so it never counts a slot that holds no object.
    std::uninitialized_value_construct(end(), Begin + n);
    Size = n;
  }
  // Keeps the prefix; new entries are copies of value.
  void resize(std::size_t n, const T &value) {
    if (n <= Size)
      return truncate(n);
    append(n - Size, value);
  }

  void reserve(std::size_t n) {
    // Growth follows grownCapacity, so the result can exceed n: with capacity 4, reserve(5) yields
    // 9.
    if (n > Capacity)
      grow(n);
  }

  void append(std::size_t n, const T &value) {
    if (Size + n > Capacity) {
      // The value may be an element of this vector, which grow would move from and destroy, so a
      // copy is taken first. Without growth nothing moves and the reference can be used directly.
      T copy(value);
      grow(Size + n);
      std::uninitialized_fill_n(end(), n, copy);
    } else {
      std::uninitialized_fill_n(end(), n, value);
    }
    Size += n;
  }
  template <typename It,
            typename = std::enable_if_t<std::is_convertible_v<
                typename std::iterator_traits<It>::iterator_category, std::input_iterator_tag>>>
  void append(It first, It last) {
    // Forward iterators can be walked twice, once to count and once to copy, so at most one growth
    // is needed. Single-pass input falls through to adding one element at a time.
    if constexpr (std::is_convertible_v<typename std::iterator_traits<It>::iterator_category,
                                        std::forward_iterator_tag>) {
      std::size_t n = static_cast<std::size_t>(std::distance(first, last));
      if (Size + n > Capacity) {
        // The source may be this vector's own storage: copy it before the old buffer goes.
        std::size_t newCapacity = grownCapacity(Size + n);
        T *fresh = allocate(newCapacity);
        // New elements go straight to their final slots, behind the room left for the old ones.
        // With size 3, capacity 4 and three to add, the fresh buffer holds 9; slots 3 to 5 are
        // filled here and slots 0 to 2 by relocateInto.
        std::uninitialized_copy(first, last, fresh + Size);
        relocateInto(fresh, newCapacity);
      } else {
        std::uninitialized_copy(first, last, end());
      }
      Size += n;
    } else {
      for (; first != last; ++first)
        emplace_back(*first);
    }
  }
  void append(std::initializer_list<T> list) { append(list.begin(), list.end()); }
  void append(ArrayRef<T> values) { append(values.begin(), values.end()); }

  void assign(std::size_t n, const T &value) {
    // The value may be an element that clear() is about to destroy.
    T copy(value);
    clear();
    append(n, copy);
  }
  template <typename It,
            typename = std::enable_if_t<std::is_convertible_v<
                typename std::iterator_traits<It>::iterator_category, std::input_iterator_tag>>>
  void assign(It first, It last) {
    SmallVectorImpl<T> &self = *this;
    // Only raw pointers, which this vector's own iterators are, get the overlap test. Checking
    // first suffices, since a valid range that starts at one of the elements stays within them.
    if constexpr (std::is_pointer_v<It>) {
      // A range inside this vector is copied out before the elements are destroyed.
      if (first != last && pointsInto(first)) {
        std::vector<T> copy(first, last);
        self.clear();
        self.append(std::make_move_iterator(copy.begin()), std::make_move_iterator(copy.end()));
        return;
      }
    }
    self.clear();
    self.append(first, last);
  }
  void assign(std::initializer_list<T> list) { assign(list.begin(), list.end()); }
  void assign(ArrayRef<T> values) { assign(values.begin(), values.end()); }

  iterator erase(const_iterator pos) {
    assert(pos >= begin() && pos < end() && "erase() outside the SmallVector");
    iterator at = const_cast<iterator>(pos);
    // Later elements shift down by one, leaving the last slot moved-from for pop_back to destroy.
    // The returned iterator names the element after the erased one, or end() if the last was
    // erased.
    std::move(at + 1, end(), at);
    pop_back();
    return at;
  }
  iterator erase(const_iterator first, const_iterator last) {
    assert(first >= begin() && first <= last && last <= end() && "erase() range out of bounds");
    iterator from = const_cast<iterator>(first);
    iterator to = const_cast<iterator>(last);
    // Erasing b and c from a, b, c, d, e moves d and e into slots 1 and 2. The new end is slot 3,
    // slots 3 and 4 are destroyed, and the size becomes 3.
    iterator newEnd = std::move(to, end(), from);
    std::destroy(newEnd, end());
    Size = static_cast<std::size_t>(newEnd - Begin);
    return from;
  }

  iterator insert(const_iterator pos, T &&value) { return emplace(pos, std::move(value)); }
  iterator insert(const_iterator pos, const T &value) { return emplace(pos, value); }
  iterator insert(const_iterator pos, std::size_t n, const T &value) {
    // The position is kept as an index because append may reallocate and leave pos dangling.
    std::size_t index = static_cast<std::size_t>(pos - begin());
    T copy(value);
    append(n, copy);
    // The copies were added at the end and are now turned into place. Inserting two x at index 1
    // of a, b, c first gives a, b, c, x, x; rotating from index 1 gives a, x, x, b, c.
    std::rotate(begin() + index, end() - n, end());
    return begin() + index;
  }
  template <typename It,
            typename = std::enable_if_t<std::is_convertible_v<
                typename std::iterator_traits<It>::iterator_category, std::input_iterator_tag>>>
  iterator insert(const_iterator pos, It first, It last) {
    std::size_t index = static_cast<std::size_t>(pos - begin());
    // The old size marks where the appended elements begin, which works even for single-pass input
    // whose length is not known beforehand. An empty input makes the rotation do nothing.
    std::size_t oldSize = Size;
    append(first, last);
    std::rotate(begin() + index, begin() + oldSize, end());
    return begin() + index;
  }
  iterator insert(const_iterator pos, std::initializer_list<T> list) {
    return insert(pos, list.begin(), list.end());
  }

  template <typename... Args> iterator emplace(const_iterator pos, Args &&...args) {
    assert(pos >= begin() && pos <= end() && "insert() outside the SmallVector");
    std::size_t index = static_cast<std::size_t>(pos - begin());
    // Built before any element moves, so arguments that alias elements stay valid.
    T value(std::forward<Args>(args)...);
    // Insertion at the end needs no shifting. This branch also covers the empty vector, for which
    // back() below would be invalid.
    if (index == Size) {
      emplace_back(std::move(value));
      return begin() + index;
    }
    // The slot past the end holds no object, so the last element is move-constructed there; the
    // others can then shift by assignment. Inserting x at index 1 of a, b, c moves c to slot 3,
    // then b to slot 2, and x is assigned to slot 1.
    emplace_back(std::move(back()));
    // The size has already grown by one, so end() - 2 is the old last slot, whose content has
    // moved on. Working backwards keeps an element from being overwritten before it is moved.
    std::move_backward(begin() + index, end() - 2, end() - 1);
    Begin[index] = std::move(value);
    return begin() + index;
  }

  SmallVectorImpl &operator=(const SmallVectorImpl &rhs) {
    if (this != &rhs)
      assign(rhs.begin(), rhs.end());
    return *this;
  }
  SmallVectorImpl &operator=(SmallVectorImpl &&rhs) {
    if (this == &rhs)
      return *this;
    // This path works whatever the two inline capacities are, since the heap buffer does not
    // depend on them.
    if (!rhs.isSmall()) {
      // A heap buffer changes hands without touching the elements.
      clear();
      // Frees this vector's own heap buffer, if it has one, before Begin is overwritten and the
      // pointer lost.
      release();
      Begin = rhs.Begin;
      Size = rhs.Size;
      Capacity = rhs.Capacity;
      // Pointing the source back at its inline buffer leaves it empty and reusable, and keeps its
      // destructor from freeing the buffer that now belongs here.
      rhs.Begin = rhs.Inline;
      rhs.Size = 0;
      rhs.Capacity = rhs.InlineCapacity;
      return *this;
    }
    clear();
    // Inline elements sit inside the source object, so they must be moved one by one. Reserving
    // after clear() means a growth has no old elements to carry over.
    reserve(rhs.Size);
    std::uninitialized_move(rhs.begin(), rhs.end(), Begin);
    Size = rhs.Size;
    rhs.clear();
    return *this;
  }

  void swap(SmallVectorImpl &rhs) {
    if (this == &rhs)
      return;
    // Two heap buffers can be exchanged by pointer. Inline and InlineCapacity are not swapped, as
    // they describe storage that is part of each object.
    if (!isSmall() && !rhs.isSmall()) {
      std::swap(Begin, rhs.Begin);
      std::swap(Size, rhs.Size);
      std::swap(Capacity, rhs.Capacity);
      return;
    }
    SmallVectorImpl *smaller = Size < rhs.Size ? this : &rhs;
    SmallVectorImpl *larger = smaller == this ? &rhs : this;
    smaller->reserve(larger->Size);
    larger->reserve(smaller->Size);
    // Saved before append changes the smaller vector's size. With sizes 2 and 5, the first two
    // elements are swapped pairwise, the other three are moved to the smaller vector, and the
    // larger is truncated to 2.
    std::size_t common = smaller->Size;
    for (std::size_t i = 0; i != common; ++i)
      std::swap(Begin[i], rhs.Begin[i]);
    smaller->append(std::make_move_iterator(larger->begin() + common),
                    std::make_move_iterator(larger->end()));
    larger->truncate(common);
  }

  friend bool operator==(const SmallVectorImpl &lhs, const SmallVectorImpl &rhs) {
    // The size test must come first, because std::equal with three iterators reads as many
    // elements from rhs as lhs has. Capacity and storage kind play no part.
    return lhs.Size == rhs.Size && std::equal(lhs.begin(), lhs.end(), rhs.begin());
  }
  friend bool operator<(const SmallVectorImpl &lhs, const SmallVectorImpl &rhs) {
    return std::lexicographical_compare(lhs.begin(), lhs.end(), rhs.begin(), rhs.end());
  }

protected:
  // Only records the buffer's address and capacity; no element is constructed. The buffer must be
  // suitably aligned for T and outlive this object.
  SmallVectorImpl(T *inlineBuffer, std::size_t inlineCapacity)
      : Begin(inlineBuffer), Capacity(inlineCapacity), Inline(inlineBuffer),
        InlineCapacity(inlineCapacity) {}
  // Protected and not virtual, so outside code cannot delete a vector through a SmallVectorImpl
  // pointer.
  ~SmallVectorImpl() {
    std::destroy(begin(), end());
    release();
  }

private:
  bool pointsInto(const T *p) const {
    // std::less and std::less_equal give a total order even for pointers into unrelated storage,
    // where the built-in operators promise no particular result.
    return std::less_equal<const T *>()(begin(), p) && std::less<const T *>()(p, end());
  }

  static T *allocate(std::size_t n) {
    // Checked before the multiplication below, which could otherwise wrap and yield a buffer that
    // is too small.
    if (n > max_size())
      detail::reportSmallVectorOverflow(n);
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      return static_cast<T *>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    else
      return static_cast<T *>(::operator new(n * sizeof(T)));
  }
  static void deallocate(T *p) {
    // Has to choose the same branch as allocate: memory from the aligned operator new must go back
    // through the aligned operator delete.
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      ::operator delete(static_cast<void *>(p), std::align_val_t(alignof(T)));
    else
      ::operator delete(static_cast<void *>(p));
  }
  void release() {
    if (!isSmall())
      deallocate(Begin);
  }

  std::size_t grownCapacity(std::size_t atLeast) const {
    if (atLeast > max_size())
      detail::reportSmallVectorOverflow(atLeast);
    // The extra one lets a capacity of zero grow: successive single insertions give 1, 3, 7.
    // Comparing with half the maximum first keeps the doubling from overflowing.
    std::size_t doubled = Capacity > max_size() / 2 ? max_size() : 2 * Capacity + 1;
    return std::max(doubled, atLeast);
  }

  // Moves the current elements into a fresh buffer and adopts it; the size is unchanged.
  void relocateInto(T *fresh, std::size_t newCapacity) {
    // Touches only the first Size slots of the fresh buffer, so callers may already have
    // constructed new elements behind them; those callers raise Size themselves.
    std::uninitialized_move(begin(), end(), fresh);
    std::destroy(begin(), end());
    // Must run while Begin still names the old buffer, since release() compares it with Inline to
    // decide whether there is heap memory to free.
    release();
    Begin = fresh;
    Capacity = newCapacity;
  }
  void grow(std::size_t atLeast) {
    std::size_t newCapacity = grownCapacity(atLeast);
    relocateInto(allocate(newCapacity), newCapacity);
  }

  template <typename... Args> T &growAndEmplaceBack(Args &&...args) {
    // Build the new element first: the arguments may refer into the old buffer.
    std::size_t newCapacity = grownCapacity(Size + 1);
    T *fresh = allocate(newCapacity);
    ::new (static_cast<void *>(fresh + Size)) T(std::forward<Args>(args)...);
    // The old buffer stays intact until this call, which is what makes v.push_back(v[0]) valid on
    // a full vector.
    relocateInto(fresh, newCapacity);
    ++Size;
    return Begin[Size - 1];
  }

  // Points at either the inline buffer or a heap buffer owned by this object. The first Size slots
  // hold live elements and the rest, up to Capacity, are raw memory.
  T *Begin;
  std::size_t Size = 0;
  std::size_t Capacity;
  // Stays fixed for the object's whole life. Comparing Begin with it tells inline from heap
  // storage, and a moved-from vector returns to it.
  T *Inline;
  std::size_t InlineCapacity;
};

// Raw, suitably aligned room for N elements; no storage at all when N is zero.
template <typename T, unsigned N> struct SmallVectorStorage {
  // Plain bytes, so declaring a vector constructs no T; elements are created by placement new as
  // they are added.
  alignas(T) unsigned char Buffer[N * sizeof(T)];
  T *inlineBuffer() { return reinterpret_cast<T *>(Buffer); }
};
// C++ has no zero-length arrays, hence the separate case. The null buffer still works with
// isSmall(): Begin and Inline are both null until the first allocation.
template <typename T> struct SmallVectorStorage<T, 0> {
  T *inlineBuffer() { return nullptr; }
};

// The inline capacity used when none is given: keeps the whole object near 64 bytes.
template <typename T> constexpr unsigned defaultSmallVectorInlineCount() {
  // The base holds five words, 40 bytes on common 64-bit platforms, which leaves 24: room for six
  // 4-byte ints or three pointers. For a 32-byte element the division gives 0 and the count is
  // raised to 1.
  constexpr std::size_t budget = 64 - sizeof(SmallVectorImpl<T>);
  constexpr std::size_t fit = budget / sizeof(T);
  return fit == 0 ? 1 : static_cast<unsigned>(fit);
}

// A SmallVectorImpl<T> that owns room for N elements inline: no heap allocation happens until the
// size exceeds N.
template <typename T, unsigned N = defaultSmallVectorInlineCount<T>()>
class SmallVector : private SmallVectorStorage<T, N>, public SmallVectorImpl<T> {
  using Storage = SmallVectorStorage<T, N>;

public:
  // Storage is listed as the first base, so the buffer exists before SmallVectorImpl records its
  // address and is still there when the elements are destroyed.
  SmallVector() : SmallVectorImpl<T>(Storage::inlineBuffer(), N) {}
  explicit SmallVector(std::size_t n) : SmallVector() { this->resize(n); }
  SmallVector(std::size_t n, const T &value) : SmallVector() { this->append(n, value); }
  // The iterator_category test removes this overload for non-iterators, so two ints, as in a count
  // of 3 and a value of 7, select the count-and-value constructor.
  template <typename It,
            typename = std::enable_if_t<std::is_convertible_v<
                typename std::iterator_traits<It>::iterator_category, std::input_iterator_tag>>>
  SmallVector(It first, It last) : SmallVector() {
    this->append(first, last);
  }
  SmallVector(std::initializer_list<T> list) : SmallVector() { this->append(list); }
  explicit SmallVector(ArrayRef<T> values) : SmallVector() { this->append(values); }
  // Small vectors of T, types that convert to ArrayRef<T> and integers are excluded, leaving them
  // to the other constructors.
  template <typename Range,
            typename = std::enable_if_t<
                !std::is_convertible_v<const Range &, const SmallVectorImpl<T> &> &&
                !std::is_convertible_v<const Range &, ArrayRef<T>> && !std::is_integral_v<Range>>,
            typename = decltype(std::begin(std::declval<const Range &>()))>
  explicit SmallVector(const Range &range) : SmallVector() {
    this->append(std::begin(range), std::end(range));
  }
  SmallVector(const SmallVector &rhs) : SmallVector() {
    if (!rhs.empty())
      SmallVectorImpl<T>::operator=(rhs);
  }
  SmallVector(SmallVector &&rhs) : SmallVector() {
    // An empty source that is on the heap still has a buffer worth taking over; only an empty
    // inline one has nothing to give.
    if (!rhs.empty() || !rhs.isSmall())
      SmallVectorImpl<T>::operator=(std::move(rhs));
  }
  // Accepts a source of any inline capacity, because the parameter type does not carry it.
  SmallVector(SmallVectorImpl<T> &&rhs) : SmallVector() {
    if (!rhs.empty() || !rhs.isSmall())
      SmallVectorImpl<T>::operator=(std::move(rhs));
  }
  ~SmallVector() = default;

  SmallVector &operator=(const SmallVector &rhs) {
    SmallVectorImpl<T>::operator=(rhs);
    return *this;
  }
  SmallVector &operator=(SmallVector &&rhs) {
    SmallVectorImpl<T>::operator=(std::move(rhs));
    return *this;
  }
  SmallVector &operator=(const SmallVectorImpl<T> &rhs) {
    SmallVectorImpl<T>::operator=(rhs);
    return *this;
  }
  SmallVector &operator=(SmallVectorImpl<T> &&rhs) {
    SmallVectorImpl<T>::operator=(std::move(rhs));
    return *this;
  }
  SmallVector &operator=(std::initializer_list<T> list) {
    this->assign(list);
    return *this;
  }
};

// Lets a pair of iterators determine the element type, with the default inline capacity.
template <typename It>
SmallVector(It, It) -> SmallVector<typename std::iterator_traits<It>::value_type>;

// Copies any range into a SmallVector with the given inline capacity.
template <unsigned N, typename Range> auto to_vector(Range &&range) {
  using T = std::remove_const_t<std::remove_reference_t<decltype(*std::begin(range))>>;
  // The element type is stripped of reference and const so that the result owns modifiable
  // elements. The range is read as an lvalue, so elements of an ordinary container are copied even
  // when a temporary is passed.
  return SmallVector<T, N>(std::begin(range), std::end(range));
}
template <typename Range> auto to_vector(Range &&range) {
  using T = std::remove_const_t<std::remove_reference_t<decltype(*std::begin(range))>>;
  return SmallVector<T>(std::begin(range), std::end(range));
}

} // namespace oskel
