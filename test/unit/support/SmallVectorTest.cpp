// SmallVector: inline storage without allocation, growth, resize, insertion with aliasing,
// ownership of non-trivial elements.
#include "AllocationCounter.h"

#include <oskel/SmallVector.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using oskel::SmallVector;
using oskel::SmallVectorImpl;
using oskel_test::AllocationScope;

namespace {

// An element that keeps a census of live objects, so leaks and double destruction show up.
struct Tracked {
  // Shared by all instances and so by all tests using the type, which is why the fixture resets it
  // before each one.
  static int Live;
  int Value;
  // The value -1 marks a default-constructed element, which the resize check in the census tests
  // looks for.
  Tracked() : Value(-1) { ++Live; }
  Tracked(int v) : Value(v) { ++Live; }
  Tracked(const Tracked &other) : Value(other.Value) { ++Live; }
  // A moved-from object still gets destroyed, so the new one adds to Live and the old one is not
  // subtracted. The value -2 marks the source, exposing any read of an element after its move.
  Tracked(Tracked &&other) noexcept : Value(other.Value) {
    other.Value = -2;
    ++Live;
  }
  Tracked &operator=(const Tracked &) = default;
  // No object begins or ends here, so Live stays unchanged. Moving an element onto itself would
  // leave -2, which lets the self-assignment test notice a vector that moves its elements onto
  // themselves.
  Tracked &operator=(Tracked &&other) noexcept {
    Value = other.Value;
    other.Value = -2;
    return *this;
  }
  ~Tracked() { --Live; }
  bool operator==(const Tracked &other) const { return Value == other.Value; }
};
int Tracked::Live = 0;

class SmallVectorCensus : public ::testing::Test {
protected:
  void SetUp() override { Tracked::Live = 0; }
  // Runs after the test body, when its local vectors are gone. A positive count means a leak, a
  // negative one a second destruction.
  void TearDown() override { EXPECT_EQ(Tracked::Live, 0) << "elements leaked or destroyed twice"; }
};

template <typename Vec> std::vector<int> values(const Vec &v) {
  std::vector<int> out;
  for (const auto &e : v)
    out.push_back(e.Value);
  return out;
}

TEST(SmallVector, FillingTheInlineCapacityAllocatesNothing) {
  // Opened before the vector exists and read after it is gone, so the count covers construction,
  // use and destruction.
  AllocationScope scope;
  {
    SmallVector<int, 8> v;
    for (int i = 0; i < 8; ++i)
      v.push_back(i);
    // None of these three calls asks for more than the eight slots already there; appending zero
    // copies of 5 must neither grow the vector nor change it.
    v.resize(8);
    v.reserve(8);
    v.append(0, 5);
    EXPECT_TRUE(v.isSmall());
    EXPECT_EQ(v.size(), 8u);
    EXPECT_EQ(v.capacity(), 8u);
    EXPECT_EQ(v[7], 7);
  }
  EXPECT_EQ(scope.count(), 0u);
}

TEST(SmallVector, InlineStringsAllocateOnlyForTheirCharacters) {
  AllocationScope scope;
  {
    SmallVector<std::string, 4> v;
    v.emplace_back("a");
    v.emplace_back("b");
    v.emplace_back("c");
    v.emplace_back("d");
  }
  // Short strings live in the string object itself: the vector adds nothing either.
  EXPECT_EQ(scope.count(), 0u);
}

TEST(SmallVector, GrowingPastTheInlineCapacityAllocatesAndKeepsOrder) {
  SmallVector<int, 4> v;
  for (int i = 0; i < 4; ++i)
    v.push_back(i * 10);
  // Opened once the four inline slots are full, so the next push alone must account for the single
  // allocation.
  AllocationScope scope;
  v.push_back(40);
  EXPECT_EQ(scope.count(), 1u);
  EXPECT_FALSE(v.isSmall());
  EXPECT_GE(v.capacity(), 5u);
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{0, 10, 20, 30, 40}));
  for (int i = 5; i < 100; ++i)
    v.push_back(i * 10);
  // Geometric growth: about log2(100) reallocations, not one per element.
  EXPECT_LE(scope.count(), 8u);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(v[i], i * 10);
}

// With no inline slots the very first element needs the heap, and moving the vector must leave the
// source empty.
TEST(SmallVector, ZeroInlineCapacityStartsEmptyAndGrows) {
  SmallVector<int, 0> v;
  EXPECT_EQ(v.capacity(), 0u);
  AllocationScope scope;
  v.push_back(1);
  v.push_back(2);
  EXPECT_GE(scope.count(), 1u);
  EXPECT_EQ(v.back(), 2);
  SmallVector<int, 0> moved(std::move(v));
  EXPECT_EQ(moved.size(), 2u);
  EXPECT_TRUE(v.empty());
}

TEST(SmallVector, ResizeKeepsThePrefixAndValueInitialisesNewEntries) {
  // Three elements exceed the inline capacity of two, so these resizes work on a heap buffer; the
  // next test covers the inline one.
  SmallVector<int, 2> v{7, 8, 9};
  v.resize(6);
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{7, 8, 9, 0, 0, 0}));
  v.resize(2);
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{7, 8}));
  // Only the two new entries take the value 5; the existing 7 and 8 are kept.
  v.resize(4, 5);
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{7, 8, 5, 5}));
}

TEST(SmallVector, ResizeValueInitialisesEvenOverGarbage) {
  // Fill the inline bytes with non-zero values, shrink, then grow again: the regrown entries
  // must read zero, not the stale bytes left behind.
  SmallVector<int, 8> v;
  for (int i = 1; i <= 8; ++i)
    v.push_back(i * 1111);
  v.resize(1);
  v.resize(8);
  // Starts at 1 because resize(1) keeps the first element, 1111.
  for (unsigned i = 1; i < 8; ++i)
    EXPECT_EQ(v[i], 0) << "index " << i;
}

TEST(SmallVector, PushBackOfOwnElementSurvivesGrowth) {
  SmallVector<std::string, 2> v;
  // Forty characters are too many for the storage inside a string object, so each string owns heap
  // memory and a reference left dangling by the growth is likely to show.
  v.push_back(std::string(40, 'x'));
  v.push_back(std::string(40, 'y'));
  // The argument refers into the buffer that this very call reallocates.
  v.push_back(v[0]);
  // The last element is by now the copy of v[0], so the fourth string consists of x as well.
  v.push_back(v.back());
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[2], std::string(40, 'x'));
  EXPECT_EQ(v[3], std::string(40, 'x'));
}

TEST(SmallVector, AppendOfOwnRangeSurvivesGrowth) {
  SmallVector<int, 4> v{1, 2, 3, 4};
  // All four slots are in use, so this call must grow while its source range lies in the old
  // buffer.
  v.append(v.begin(), v.end());
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4}));
  // The value to repeat, 2, is passed from inside the vector. Eight elements plus three make
  // eleven, and index 10 is the last copy.
  v.append(3, v[1]);
  EXPECT_EQ(v.size(), 11u);
  EXPECT_EQ(v[10], 2);
}

TEST(SmallVector, AssignFromOwnRange) {
  SmallVector<int, 4> v{1, 2, 3, 4, 5};
  // Source and destination overlap: 3, 4 and 5 move to the front, over the elements before them.
  v.assign(v.begin() + 2, v.end());
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{3, 4, 5}));
}

TEST(SmallVector, InsertAndEraseInTheMiddle) {
  SmallVector<int, 3> v{1, 2, 3};
  auto at = v.insert(v.begin() + 1, 9);
  EXPECT_EQ(*at, 9);
  // The vector is {1, 9, 2, 3} here, so v[3] is 3. Inserting at the front shifts that very
  // element, yet the value it had at the call must be inserted.
  v.insert(v.begin(), v[3]);
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{3, 1, 9, 2, 3}));
  v.insert(v.end(), {7, 8});
  v.insert(v.begin() + 2, 2u, 0);
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{3, 1, 0, 0, 9, 2, 3, 7, 8}));
  // Removes the two zeros just inserted, then the leading 3.
  v.erase(v.begin() + 2, v.begin() + 4);
  v.erase(v.begin());
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 9, 2, 3, 7, 8}));
  int values[] = {5, 6};
  v.insert(v.begin() + 1, std::begin(values), std::end(values));
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 5, 6, 9, 2, 3, 7, 8}));
}

TEST_F(SmallVectorCensus, ElementsAreDestroyedExactlyOnce) {
  {
    // The contents go from 0 1 2 3 4 to 0 2 3 4 by the erase, to 9 0 2 3 4 by the insert, to 9 0 2
    // 3 by the pop and to 9 0 by the truncation.
    SmallVector<Tracked, 2> v;
    for (int i = 0; i < 5; ++i)
      v.emplace_back(i);
    v.erase(v.begin() + 1);
    v.insert(v.begin(), Tracked(9));
    v.pop_back();
    v.truncate(2);
    EXPECT_EQ(values(v), (std::vector<int>{9, 0}));
    // The temporary Tracked(9) died at the end of its statement, so only the two elements left in
    // the vector count.
    EXPECT_EQ(Tracked::Live, 2);
    v.clear();
    EXPECT_EQ(Tracked::Live, 0);
    // Growing after clear() constructs three new elements with the default constructor, hence -1
    // in each.
    v.resize(3);
    EXPECT_EQ(values(v), (std::vector<int>{-1, -1, -1}));
  }
}

TEST_F(SmallVectorCensus, MoveStealsAHeapBufferWithoutTouchingElements) {
  SmallVector<Tracked, 2> source;
  for (int i = 0; i < 6; ++i)
    source.emplace_back(i);
  // Six elements do not fit the two inline slots, so this points to the heap. The target having
  // the same address afterwards proves the buffer changed hands.
  const Tracked *buffer = source.data();
  AllocationScope scope;
  SmallVector<Tracked, 2> target(std::move(source));
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_EQ(target.data(), buffer);
  EXPECT_TRUE(source.empty());
  // Having given its buffer away, the source must return to its inline storage, or both vectors
  // would own the same memory.
  EXPECT_TRUE(source.isSmall());
  EXPECT_EQ(values(target), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // The moved-from vector is usable again.
  source.emplace_back(42);
  EXPECT_EQ(source[0].Value, 42);
}

TEST_F(SmallVectorCensus, MoveOfInlineElementsMovesEachOne) {
  // Two elements fit the four inline slots, so there is no heap buffer to hand over and the
  // elements have to be moved one by one.
  SmallVector<Tracked, 4> source;
  source.emplace_back(1);
  source.emplace_back(2);
  SmallVector<Tracked, 4> target;
  // Gives the target an element of its own, which the assignment must replace without leaking it.
  target.emplace_back(99);
  target = std::move(source);
  EXPECT_EQ(values(target), (std::vector<int>{1, 2}));
  EXPECT_TRUE(source.empty());
  // Only the target's two elements remain: the source has destroyed its moved-from ones already,
  // not merely reported itself empty.
  EXPECT_EQ(Tracked::Live, 2);
}

TEST_F(SmallVectorCensus, CopyAndSelfAssignment) {
  SmallVector<Tracked, 2> a;
  for (int i = 0; i < 3; ++i)
    a.emplace_back(i);
  SmallVector<Tracked, 2> b(a);
  EXPECT_EQ(values(b), values(a));
  // The alias makes both sides of the assignments below the same object, reached once by copy and
  // once by move; neither may clear or alter the contents.
  SmallVectorImpl<Tracked> &alias = a;
  a = static_cast<const SmallVectorImpl<Tracked> &>(alias);
  EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2}));
  a = std::move(static_cast<SmallVector<Tracked, 2> &>(alias));
  EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2}));
}

TEST_F(SmallVectorCensus, SwapBetweenInlineAndHeap) {
  SmallVector<Tracked, 2> small;
  small.emplace_back(1);
  SmallVector<Tracked, 2> large;
  for (int i = 10; i < 15; ++i)
    large.emplace_back(i);
  // One side is inline and the other on the heap, so elements and buffer ownership must cross
  // over. The second swap runs the same case with the roles reversed.
  small.swap(large);
  EXPECT_EQ(values(small), (std::vector<int>{10, 11, 12, 13, 14}));
  EXPECT_EQ(values(large), (std::vector<int>{1}));
  small.swap(large);
  EXPECT_EQ(values(small), (std::vector<int>{1}));
  EXPECT_EQ(values(large), (std::vector<int>{10, 11, 12, 13, 14}));
}

// A unique_ptr cannot be copied, so this compiles only if growth, insertion and removal work by
// moving alone.
TEST(SmallVector, MoveOnlyElements) {
  SmallVector<std::unique_ptr<int>, 1> v;
  v.push_back(std::make_unique<int>(1));
  v.push_back(std::make_unique<int>(2));
  v.insert(v.begin(), std::make_unique<int>(0));
  // Moves the last pointer out and removes its slot, leaving 0 and 1 in the vector.
  std::unique_ptr<int> last = v.pop_back_val();
  EXPECT_EQ(*last, 2);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(*v[0], 0);
  EXPECT_EQ(*v[1], 1);
}

TEST(SmallVector, OverAlignedElementsAreAligned) {
  // An alignment of 64 is more than plain operator new usually guarantees, so the heap buffer
  // needs an aligned allocation.
  struct alignas(64) Wide {
    int Value = 0;
  };
  SmallVector<Wide, 1> v;
  for (int i = 0; i < 5; ++i) {
    v.emplace_back().Value = i;
    // Checked after every element: the first round tests the inline slot, the later ones each heap
    // buffer the vector grows into.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % 64, 0u);
  }
  EXPECT_EQ(v[4].Value, 4);
}

TEST(SmallVector, ComparisonIsElementwise) {
  SmallVector<int, 2> a{1, 2, 3};
  SmallVector<int, 8> b{1, 2, 3};
  SmallVector<int, 2> c{1, 2};
  // The two vectors have different inline capacities and so different types; the comparison goes
  // through their common base.
  EXPECT_TRUE(static_cast<SmallVectorImpl<int> &>(a) == b);
  EXPECT_FALSE(a == c);
  // c is a prefix of a, and the shorter sequence orders first.
  EXPECT_TRUE(c < a);
}

} // namespace
