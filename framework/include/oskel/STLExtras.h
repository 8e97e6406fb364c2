// Range forms of the standard algorithms and small sequence helpers: interleave, enumerate, zip.
#pragma once

#include <oskel/iterator_range.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

namespace oskel {

// The predicates in these wrappers go by value to the standard algorithm, so state that a functor
// gathers in its own members is not seen by the caller. On an empty range all_of and none_of give
// true and any_of gives false.
template <typename Range, typename Pred> bool all_of(Range &&range, Pred pred) {
  return std::all_of(std::begin(range), std::end(range), pred);
}
template <typename Range, typename Pred> bool any_of(Range &&range, Pred pred) {
  return std::any_of(std::begin(range), std::end(range), pred);
}
template <typename Range, typename Pred> bool none_of(Range &&range, Pred pred) {
  return std::none_of(std::begin(range), std::end(range), pred);
}
// Returns an iterator into the range, equal to its end when nothing matches, so compare with the
// end before dereferencing.
template <typename Range, typename T> auto find(Range &&range, const T &value) {
  return std::find(std::begin(range), std::end(range), value);
}
template <typename Range, typename Pred> auto find_if(Range &&range, Pred pred) {
  return std::find_if(std::begin(range), std::end(range), pred);
}
template <typename Range, typename Pred> auto count_if(Range &&range, Pred pred) {
  return std::count_if(std::begin(range), std::end(range), pred);
}
template <typename Range, typename T> bool is_contained(Range &&range, const T &value) {
  return std::find(std::begin(range), std::end(range), value) != std::end(range);
}
// The destination must have room for every element or be an inserting iterator; the result is the
// position after the last write.
template <typename Range, typename Out> Out copy(Range &&range, Out out) {
  return std::copy(std::begin(range), std::end(range), out);
}
template <typename Range> auto size(Range &&range) {
  // Constant time for random-access iterators, but a walk over the whole range for weaker ones.
  return static_cast<std::size_t>(std::distance(std::begin(range), std::end(range)));
}

// The range without its first n elements; n must not exceed its length.
template <typename Range> auto drop_begin(Range &&range, std::size_t n = 1) {
  // The result is built from iterators alone and does not keep the range alive. With the default n
  // of 1 the range must not be empty.
  return make_range(std::next(std::begin(range), static_cast<std::ptrdiff_t>(n)), std::end(range));
}

// Calls eachFn on every element and betweenFn between consecutive ones.
template <typename Range, typename EachFn, typename BetweenFn>
void interleave(const Range &range, EachFn eachFn, BetweenFn betweenFn) {
  auto it = std::begin(range), end = std::end(range);
  if (it == end)
    return;
  // Handling the first element outside the loop lets each later one be preceded by betweenFn:
  // three elements give each, between, each, between, each, and a single element gives no
  // separator.
  eachFn(*it);
  for (++it; it != end; ++it) {
    betweenFn();
    eachFn(*it);
  }
}
// Writes the elements to a stream with the separator between them.
template <typename Range, typename Stream, typename EachFn, typename Separator>
void interleave(const Range &range, Stream &os, EachFn eachFn, const Separator &separator) {
  // The stream is used only for the separator here; eachFn has to write its element itself.
  interleave(range, eachFn, [&] { os << separator; });
}
template <typename Range, typename Stream> void interleaveComma(const Range &range, Stream &os) {
  interleave(
      range, [&](const auto &element) { os << element; }, [&] { os << ", "; });
}
template <typename Range, typename Stream, typename EachFn>
void interleaveComma(const Range &range, Stream &os, EachFn eachFn) {
  interleave(range, eachFn, [&] { os << ", "; });
}

namespace detail {
template <typename It> class EnumerateIterator {
public:
  struct Item {
    std::size_t Index;
    // Takes the exact type that dereferencing yields: for an iterator that returns a reference
    // this is a reference too, so writing through value() changes the element in the range.
    decltype(*std::declval<It &>()) Value;
    std::size_t index() const { return Index; }
    decltype(*std::declval<It &>()) value() const { return Value; }
  };

  EnumerateIterator(It it, std::size_t index) : Current(std::move(it)), Index(index) {}
  Item operator*() const { return Item{Index, *Current}; }
  EnumerateIterator &operator++() {
    ++Current;
    ++Index;
    return *this;
  }
  // Index takes no part in the comparison. This lets enumerate build its end iterator with index
  // 0: after walking three elements the index is 3, yet the iterator still equals that end.
  bool operator==(const EnumerateIterator &other) const { return Current == other.Current; }
  bool operator!=(const EnumerateIterator &other) const { return Current != other.Current; }

private:
  It Current;
  std::size_t Index;
};

template <typename... Its> class ZipIterator {
public:
  explicit ZipIterator(Its... its) : Current(std::move(its)...) {}
  auto operator*() const {
    // Builds references to the current elements, so nothing is copied and assignments through the
    // tuple reach the zipped ranges.
    return std::apply([](const auto &...it) { return std::forward_as_tuple(*it...); }, Current);
  }
  ZipIterator &operator++() {
    std::apply([](auto &...it) { (++it, ...); }, Current);
    return *this;
  }
  // Zipped ranges stop at the shortest one: any component reaching its end ends the walk.
  bool operator==(const ZipIterator &other) const { return anyEqual(other, kIndices); }
  bool operator!=(const ZipIterator &other) const { return !(*this == other); }

private:
  static constexpr auto kIndices = std::index_sequence_for<Its...>();
  template <std::size_t... I>
  bool anyEqual(const ZipIterator &other, std::index_sequence<I...>) const {
    // One match is enough. With ranges of lengths 2 and 3, after two steps the first component
    // equals its end while the second does not; the iterators then compare equal and the loop
    // stops before any component passes its end.
    return ((std::get<I>(Current) == std::get<I>(other.Current)) || ...);
  }
  std::tuple<Its...> Current;
};
} // namespace detail

// Pairs every element with its position: `for (auto item : enumerate(r)) item.index(),
// item.value()`.
template <typename Range> auto enumerate(Range &&range) {
  using It = decltype(std::begin(range));
  return make_range(detail::EnumerateIterator<It>(std::begin(range), 0),
                    detail::EnumerateIterator<It>(std::end(range), 0));
}

// Walks ranges in lockstep, as tuples of references, until the shortest ends.
template <typename... Ranges> auto zip(Ranges &&...ranges) {
  using It = detail::ZipIterator<decltype(std::begin(ranges))...>;
  return make_range(It(std::begin(ranges)...), It(std::end(ranges)...));
}

} // namespace oskel
