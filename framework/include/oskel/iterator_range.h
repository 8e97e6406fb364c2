// iterator_range: a pair of iterators usable in range-based for loops.
#pragma once

#include <iterator>
#include <utility>

namespace oskel {

// The half-open sequence [begin, end) of an underlying container it does not own.
template <typename It> class iterator_range {
public:
  using iterator = It;

  iterator_range(It begin, It end) : Begin(std::move(begin)), End(std::move(end)) {}
  template <typename Container>
  iterator_range(Container &&c) : Begin(std::begin(c)), End(std::end(c)) {}

  It begin() const { return Begin; }
  It end() const { return End; }
  bool empty() const { return Begin == End; }

private:
  It Begin, End;
};

template <typename It> iterator_range<It> make_range(It begin, It end) {
  return iterator_range<It>(std::move(begin), std::move(end));
}

} // namespace oskel
