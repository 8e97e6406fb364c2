// ArrayRef and MutableArrayRef: the sources they view, slicing, equality, writes through views.
#include <oskel/ArrayRef.h>
#include <oskel/SmallVector.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

using oskel::ArrayRef;
using oskel::MutableArrayRef;

namespace {

// Checks that a view reports the same address, length and elements as the storage it was built
// from, and that writes through the mutable form land in that storage. The two helpers take the
// view as a by-value parameter, so passing them an array, a braced list or nullopt exercises the
// implicit conversions at a call. Expected contents are written as views over braced lists and
// compared element by element.
std::size_t countOf(ArrayRef<int> values) { return values.size(); }
int sumOf(ArrayRef<int> values) {
  int sum = 0;
  for (int v : values)
    sum += v;
  return sum;
}

TEST(ArrayRef, ViewsEveryKindOfSourceWithoutCopying) {
  int one = 4;
  int cArray[] = {1, 2, 3};
  std::vector<int> vec{5, 6};
  std::array<int, 2> arr{7, 8};
  oskel::SmallVector<int, 4> small{9, 10, 11};
  EXPECT_EQ(ArrayRef<int>(one).data(), &one);
  EXPECT_EQ(ArrayRef<int>(cArray).data(), cArray);
  EXPECT_EQ(ArrayRef<int>(vec).data(), vec.data());
  EXPECT_EQ(ArrayRef<int>(arr).data(), arr.data());
  EXPECT_EQ(ArrayRef<int>(small).data(), small.data());
  EXPECT_EQ(countOf(cArray), 3u);
  // The array behind a braced list lives until the end of the full expression, long enough for the
  // call but not for a view kept afterwards.
  EXPECT_EQ(sumOf({1, 2, 3, 4}), 10);
  EXPECT_EQ(countOf({}), 0u);
  EXPECT_EQ(countOf(std::nullopt), 0u);
}

TEST(ArrayRef, AccessorsAndSlices) {
  const int data[] = {0, 1, 2, 3, 4, 5};
  ArrayRef<int> a(data);
  EXPECT_EQ(a.front(), 0);
  EXPECT_EQ(a.back(), 5);
  EXPECT_EQ(a[3], 3);
  // The arguments are a start and a length, not an end: 3 elements from index 2 are 2, 3, 4.
  EXPECT_EQ(a.slice(2, 3), ArrayRef<int>({2, 3, 4}));
  EXPECT_EQ(a.slice(4), ArrayRef<int>({4, 5}));
  EXPECT_EQ(a.drop_front(5), ArrayRef<int>({5}));
  EXPECT_TRUE(a.drop_front(6).empty());
  EXPECT_EQ(a.drop_back(4), ArrayRef<int>({0, 1}));
  EXPECT_EQ(a.take_front(2), ArrayRef<int>({0, 1}));
  EXPECT_EQ(a.take_back(2), ArrayRef<int>({4, 5}));
  // Asking for more than the view holds is clamped to its length, so 99 gives all 6 elements.
  EXPECT_EQ(a.take_front(99).size(), 6u);
  EXPECT_EQ(a.vec(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(std::vector<int>(a.rbegin(), a.rend()), (std::vector<int>{5, 4, 3, 2, 1, 0}));
}

TEST(ArrayRef, EqualityIsElementwiseNotByAddress) {
  std::vector<int> a{1, 2, 3};
  std::vector<int> b{1, 2, 3};
  std::vector<int> c{1, 2};
  EXPECT_EQ(ArrayRef<int>(a), ArrayRef<int>(b));
  EXPECT_NE(ArrayRef<int>(a), ArrayRef<int>(c));
  // A default view and one with both of its elements dropped have length 0, and that alone makes
  // them equal.
  EXPECT_EQ(ArrayRef<int>(), ArrayRef<int>(c).drop_front(2));
}

TEST(ArrayRef, PointersViewAsPointersToConst) {
  int a = 1, b = 2;
  std::vector<int *> pointers{&a, &b};
  ArrayRef<int *> mutableView(pointers);
  ArrayRef<const int *> constView = mutableView;
  ASSERT_EQ(constView.size(), 2u);
  EXPECT_EQ(*constView[1], 2);
  // The reverse conversion would let a caller write through pointers to const, so it must not
  // compile.
  static_assert(!std::is_convertible_v<ArrayRef<const int *>, ArrayRef<int *>>);
}

TEST(MutableArrayRef, WritesReachTheUnderlyingStorage) {
  std::vector<int> vec{1, 2, 3, 4};
  MutableArrayRef<int> m(vec);
  m[0] = 10;
  m.back() = 40;
  // The slice covers indexes 1 and 2, so 2 and 3 become 200 and 300 while the ends keep 10 and 40.
  for (int &v : m.slice(1, 2))
    v *= 100;
  EXPECT_EQ(vec, (std::vector<int>{10, 200, 300, 40}));
  oskel::SmallVector<int, 2> small{5, 6};
  MutableArrayRef<int>(small).front() = 50;
  EXPECT_EQ(small[0], 50);
  ArrayRef<int> readOnly = m;
  EXPECT_EQ(readOnly[1], 200);
}

} // namespace
