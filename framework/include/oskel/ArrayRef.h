// Non-owning views of contiguous arrays: ArrayRef (read-only) and MutableArrayRef.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <type_traits>
#include <vector>

namespace oskel {

// Lets functions accept many kinds of contiguous storage through one pointer-and-length pair
// without copying elements. The constructors reduce each source to that pair, and slicing makes a
// new pair over the same memory, with the drop and take functions all ending in slice. The mutable
// view keeps its state in the read-only base and redeclares the accessors and slicing functions to
// give writable results. The deduction guides and makeArrayRef spare callers from naming the
// element type. Since SmallVectorImpl is only declared here, code that builds a view from one
// needs its full definition.
template <typename T> class SmallVectorImpl;

// A pointer and a length over elements owned elsewhere; the elements must outlive the view. Views
// built from an initializer list are valid only for the full-expression that created the list.
template <typename T> class ArrayRef {
public:
  using value_type = T;
  using pointer = T *;
  using const_pointer = const T *;
  using reference = T &;
  using const_reference = const T &;
  using iterator = const T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;

  constexpr ArrayRef() = default;
  // Lets std::nullopt be passed for an empty view; the result is the same as a default-constructed
  // one.
  constexpr ArrayRef(std::nullopt_t) {}
  // The view points at the argument itself, so a view of a temporary dangles once the
  // full-expression ends.
  constexpr ArrayRef(const T &one) : Data(&one), Length(1) {}
  constexpr ArrayRef(const T *data, std::size_t length) : Data(data), Length(length) {}
  // Both pointers must belong to the same array, with end not before begin, because the length is
  // their difference.
  constexpr ArrayRef(const T *begin, const T *end) : Data(begin), Length(end - begin) {}
  template <typename A>
  ArrayRef(const std::vector<T, A> &vec) : Data(vec.data()), Length(vec.size()) {}
  template <std::size_t N>
  constexpr ArrayRef(const std::array<T, N> &arr) : Data(arr.data()), Length(N) {}
  // N comes from the array type, so a string literal counts its terminating NUL: "abc" gives four
  // chars.
  template <std::size_t N> constexpr ArrayRef(const T (&arr)[N]) : Data(arr), Length(N) {}
  ArrayRef(const SmallVectorImpl<T> &vec) : Data(vec.data()), Length(vec.size()) {}
  constexpr ArrayRef(const std::initializer_list<T> &list)
      : Data(list.size() ? std::data(list) : nullptr), Length(list.size()) {}
  // A view of pointers reads as a view of pointers to const.
  template <typename U,
            typename = std::enable_if_t<std::is_pointer_v<T> && std::is_pointer_v<U *> &&
                                        !std::is_same_v<U *, T> &&
                                        std::is_convertible_v<U *const *, T const *>>>
  ArrayRef(const ArrayRef<U *> &other) : Data(other.data()), Length(other.size()) {}

  constexpr iterator begin() const { return Data; }
  // For a default view this is a null pointer plus zero, which C++ defines, so begin() equals
  // end() and loops do nothing.
  constexpr iterator end() const { return Data + Length; }
  constexpr reverse_iterator rbegin() const { return reverse_iterator(end()); }
  constexpr reverse_iterator rend() const { return reverse_iterator(begin()); }
  constexpr bool empty() const { return Length == 0; }
  constexpr const T *data() const { return Data; }
  constexpr std::size_t size() const { return Length; }

  const T &front() const {
    assert(!empty() && "front() of an empty ArrayRef");
    return Data[0];
  }
  const T &back() const {
    assert(!empty() && "back() of an empty ArrayRef");
    return Data[Length - 1];
  }
  // The range check is an assert and vanishes under NDEBUG, so keeping index below size() is the
  // caller's duty. The same holds for front() and back() on an empty view.
  const T &operator[](std::size_t index) const {
    assert(index < Length && "ArrayRef index out of range");
    return Data[index];
  }

  // Compares elements with their own ==, not addresses. The length test must come first, since
  // std::equal is given no end for rhs and would read past a shorter one.
  bool equals(ArrayRef rhs) const {
    return Length == rhs.Length && std::equal(begin(), end(), rhs.begin());
  }

  // With five elements, slice(1, 3) covers indexes 1 to 3, and slice(5, 0) is allowed and gives an
  // empty view.
  ArrayRef slice(std::size_t start, std::size_t n) const {
    assert(start + n <= Length && "ArrayRef slice out of range");
    return ArrayRef(Data + start, n);
  }
  ArrayRef slice(std::size_t start) const { return slice(start, Length - start); }
  ArrayRef drop_front(std::size_t n = 1) const {
    // Checked before the subtraction below, which is unsigned and would wrap for a larger n.
    assert(n <= Length && "dropping more elements than an ArrayRef has");
    return slice(n, Length - n);
  }
  ArrayRef drop_back(std::size_t n = 1) const {
    assert(n <= Length && "dropping more elements than an ArrayRef has");
    return slice(0, Length - n);
  }
  // Unlike drop_front and drop_back, the take functions accept an n that is too large and return
  // the whole view. With five elements, take_front(2) calls drop_back(3), which calls slice(0, 2).
  ArrayRef take_front(std::size_t n = 1) const {
    return n >= Length ? *this : drop_back(Length - n);
  }
  ArrayRef take_back(std::size_t n = 1) const {
    return n >= Length ? *this : drop_front(Length - n);
  }

  std::vector<T> vec() const { return std::vector<T>(begin(), end()); }
  // Implicit, so passing a view where a vector is expected copies every element.
  operator std::vector<T>() const { return vec(); }

  // As a non-template friend it allows conversions on either side, so a std::vector<T> can be
  // compared directly with a view.
  friend bool operator==(ArrayRef lhs, ArrayRef rhs) { return lhs.equals(rhs); }

private:
  const T *Data = nullptr;
  // Decides emptiness on its own: an empty slice may still hold a non-null Data.
  std::size_t Length = 0;
};

// A view whose elements may be modified in place; it still owns nothing.
template <typename T> class MutableArrayRef : public ArrayRef<T> {
public:
  using iterator = T *;
  using reverse_iterator = std::reverse_iterator<iterator>;

  constexpr MutableArrayRef() = default;
  constexpr MutableArrayRef(std::nullopt_t) {}
  // Takes a non-const reference, as do the container constructors below, so for a non-const T a
  // temporary is not accepted.
  constexpr MutableArrayRef(T &one) : ArrayRef<T>(one) {}
  constexpr MutableArrayRef(T *data, std::size_t length) : ArrayRef<T>(data, length) {}
  constexpr MutableArrayRef(T *begin, T *end) : ArrayRef<T>(begin, end) {}
  template <typename A> MutableArrayRef(std::vector<T, A> &vec) : ArrayRef<T>(vec) {}
  template <std::size_t N> constexpr MutableArrayRef(std::array<T, N> &arr) : ArrayRef<T>(arr) {}
  template <std::size_t N> constexpr MutableArrayRef(T (&arr)[N]) : ArrayRef<T>(arr) {}
  MutableArrayRef(SmallVectorImpl<T> &vec) : ArrayRef<T>(vec) {}

  // The base stores a const pointer, and this cast undoes it. It relies on the constructors taking
  // only modifiable elements; adding one from const T would allow writes to const objects.
  T *data() const { return const_cast<T *>(ArrayRef<T>::data()); }
  // Hides the base iterators by static type, not virtually: the same view seen as an ArrayRef<T>
  // iterates over const elements.
  iterator begin() const { return data(); }
  iterator end() const { return data() + this->size(); }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  T &front() const {
    assert(!this->empty() && "front() of an empty MutableArrayRef");
    return data()[0];
  }
  T &back() const {
    assert(!this->empty() && "back() of an empty MutableArrayRef");
    return data()[this->size() - 1];
  }
  // A const member that returns T&, because constness of the view, as with a pointer, does not
  // reach the elements.
  T &operator[](std::size_t index) const {
    assert(index < this->size() && "MutableArrayRef index out of range");
    return data()[index];
  }

  // Redeclared with the functions below because the base versions would return a read-only
  // ArrayRef.
  MutableArrayRef slice(std::size_t start, std::size_t n) const {
    assert(start + n <= this->size() && "MutableArrayRef slice out of range");
    return MutableArrayRef(data() + start, n);
  }
  MutableArrayRef slice(std::size_t start) const { return slice(start, this->size() - start); }
  MutableArrayRef drop_front(std::size_t n = 1) const {
    assert(n <= this->size() && "dropping more elements than a MutableArrayRef has");
    return slice(n, this->size() - n);
  }
  MutableArrayRef drop_back(std::size_t n = 1) const {
    assert(n <= this->size() && "dropping more elements than a MutableArrayRef has");
    return slice(0, this->size() - n);
  }
  MutableArrayRef take_front(std::size_t n = 1) const {
    return n >= this->size() ? *this : drop_back(this->size() - n);
  }
  // With five elements, take_back(2) calls drop_front(3), which calls slice(3, 2) and leaves the
  // last two.
  MutableArrayRef take_back(std::size_t n = 1) const {
    return n >= this->size() ? *this : drop_front(this->size() - n);
  }
};

// The least specialised guide, used when no container or array guide matches: an int gives
// ArrayRef<int>, while a std::vector<int> prefers its own guide and also gives ArrayRef<int>.
template <typename T> ArrayRef(const T &) -> ArrayRef<T>;
template <typename T> ArrayRef(const T *, std::size_t) -> ArrayRef<T>;
template <typename T> ArrayRef(const T *, const T *) -> ArrayRef<T>;
template <typename T, typename A> ArrayRef(const std::vector<T, A> &) -> ArrayRef<T>;
template <typename T, std::size_t N> ArrayRef(const std::array<T, N> &) -> ArrayRef<T>;
template <typename T, std::size_t N> ArrayRef(const T (&)[N]) -> ArrayRef<T>;
template <typename T> ArrayRef(const SmallVectorImpl<T> &) -> ArrayRef<T>;
template <typename T> ArrayRef(const std::initializer_list<T> &) -> ArrayRef<T>;

// The result refers to the caller's object, not to a copy, so one must outlive the view.
template <typename T> ArrayRef<T> makeArrayRef(const T &one) { return one; }
template <typename T> ArrayRef<T> makeArrayRef(const T *data, std::size_t n) { return {data, n}; }
template <typename T, typename A> ArrayRef<T> makeArrayRef(const std::vector<T, A> &v) { return v; }
template <typename T> ArrayRef<T> makeArrayRef(const SmallVectorImpl<T> &v) { return v; }
template <typename T, std::size_t N> ArrayRef<T> makeArrayRef(const T (&arr)[N]) { return arr; }

} // namespace oskel
