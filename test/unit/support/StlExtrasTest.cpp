// Sequence helpers: interleave, enumerate, zip and drop_begin.
#include <oskel/STLExtras.h>
#include <oskel/SmallVector.h>
#include <oskel/raw_ostream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Interleave, SeparatorsOnlyBetweenElements) {
  std::string out;
  oskel::raw_string_ostream os(out);
  // An empty range must write nothing, not even a separator.
  oskel::interleaveComma(std::vector<int>{}, os);
  EXPECT_EQ(out, "");
  oskel::interleaveComma(std::vector<int>{7}, os);
  EXPECT_EQ(out, "7");
  // Clearing the string is enough to start over, because the stream holds no characters of its
  // own.
  out.clear();
  oskel::interleaveComma(oskel::SmallVector<int, 2>{1, 2, 3}, os);
  EXPECT_EQ(out, "1, 2, 3");
  out.clear();
  // The callback prints each element itself, through the same stream that receives the separator.
  oskel::interleave(
      std::vector<std::string>{"a", "b"}, os, [&](const std::string &s) { os << '<' << s << '>'; },
      " x ");
  EXPECT_EQ(out, "<a> x <b>");
}

TEST(Enumerate, IndicesAndWritableValues) {
  std::vector<int> values{10, 20, 30};
  std::vector<std::size_t> indices;
  for (auto item : oskel::enumerate(values)) {
    indices.push_back(item.index());
    // item is a copy, but value() still refers to the element in the vector, so the additions 0, 1
    // and 2 turn 10, 20, 30 into 10, 21, 32.
    item.value() += static_cast<int>(item.index());
  }
  EXPECT_EQ(indices, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(values, (std::vector<int>{10, 21, 32}));
}

TEST(Zip, StopsAtTheShortestRange) {
  std::vector<int> a{1, 2, 3};
  std::vector<std::string> b{"x", "y"};
  std::vector<std::string> seen;
  // The third number has no partner, so the loop ends after two pairs.
  for (auto [n, s] : oskel::zip(a, b))
    seen.push_back(std::to_string(n) + s);
  EXPECT_EQ(seen, (std::vector<std::string>{"1x", "2y"}));
  // The bindings refer to the elements even though the pair is taken by value. Both ranges are the
  // same vector, so x and y name one element and each is doubled.
  for (auto [x, y] : oskel::zip(a, a))
    x += y;
  EXPECT_EQ(a, (std::vector<int>{2, 4, 6}));
}

TEST(RangeHelpers, DropBeginAndContainment) {
  std::vector<int> v{1, 2, 3, 4};
  std::vector<int> rest;
  for (int x : oskel::drop_begin(v, 2))
    rest.push_back(x);
  EXPECT_EQ(rest, (std::vector<int>{3, 4}));
  // Dropping exactly as many elements as there are gives an empty range.
  EXPECT_TRUE(oskel::drop_begin(v, 4).empty());
  EXPECT_TRUE(oskel::is_contained(v, 3));
  EXPECT_FALSE(oskel::is_contained(v, 5));
  EXPECT_TRUE(oskel::all_of(v, [](int x) { return x > 0; }));
  // The even elements are 2 and 4.
  EXPECT_EQ(oskel::count_if(v, [](int x) { return x % 2 == 0; }), 2);
}

} // namespace
