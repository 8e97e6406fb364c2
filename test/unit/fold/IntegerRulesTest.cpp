// The integer rules at widths 1, 8, 32, 64, 65 and 128 against a 128-bit reference, and the
// integer power's table of signs and wrap-arounds.
#include "ElementRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using oskel::APInt;
using namespace vorn::math::rules;
using u128 = unsigned __int128;

// Shifting a 128-bit value by 128 is undefined, so the full width is a case of its own. Below
// that, w = 8 gives 256 - 1 = 0xFF.
u128 mask(unsigned w) { return w == 128 ? ~u128(0) : (u128(1) << w) - 1; }

// Words go low half first. Callers pass values that already fit in w bits, so no set bit is lost
// at narrow widths.
APInt toAP(unsigned w, u128 v) {
  uint64_t words[2] = {uint64_t(v), uint64_t(v >> 64)};
  return APInt(w, 2, words);
}

u128 fromAP(const APInt &v) {
  const uint64_t *raw = v.getRawData();
  u128 r = raw[0];
  // A value of 64 bits or fewer has one word, so reading raw[1] unconditionally would run past its
  // storage.
  if (v.getNumWords() > 1)
    r |= u128(raw[1]) << 64;
  return r;
}

// Bit by bit, so that zero needs no special case and no builtin is undefined for it.
unsigned leadingZeros(unsigned w, u128 v) {
  unsigned n = 0;
  // The index is signed so that the loop can end at -1. Zero therefore counts all w positions, and
  // at w = 8 the value 1 counts bits 7 down to 1, giving 7.
  for (int i = int(w) - 1; i >= 0 && !((v >> i) & 1); --i)
    ++n;
  return n;
}
unsigned trailingZeros(unsigned w, u128 v) {
  unsigned n = 0;
  for (unsigned i = 0; i < w && !((v >> i) & 1); ++i)
    ++n;
  return n;
}
unsigned ones(unsigned w, u128 v) {
  unsigned n = 0;
  for (unsigned i = 0; i < w; ++i)
    n += (v >> i) & 1;
  return n;
}
// Needs w of at least 1, since w - 1 would wrap round at zero.
bool negative(unsigned w, u128 v) { return (v >> (w - 1)) & 1; }

// 64 is the last width held in one word and 65 the first that needs two; at width 1 the only bit
// is also the sign.
const unsigned kWidths[] = {1, 8, 32, 64, 65, 128};

std::vector<u128> samples(unsigned w, uint64_t seed) {
  std::mt19937_64 gen(seed);
  // The edge values are zero, one, all ones, the signed minimum, the signed maximum and two. The
  // last is masked because 2 does not fit in one bit, where it becomes 0.
  std::vector<u128> v = {0, 1, mask(w), u128(1) << (w - 1), mask(w) >> 1, 2 & mask(w)};
  for (unsigned i = 0; i < w; ++i)
    v.push_back(u128(1) << i);
  for (int i = 0; i < 5000; ++i) {
    u128 r = (u128(gen()) << 64) | gen();
    // Short values too, so the counts see every position of the highest set bit.
    v.push_back((r >> (gen() % 128)) & mask(w));
  }
  return v;
}

class IntegerRules : public ::testing::TestWithParam<unsigned> {};

TEST_P(IntegerRules, CountsAndAbsoluteValue) {
  unsigned w = GetParam();
  for (u128 x : samples(w, 0x5eed0500 + w)) {
    APInt in = toAP(w, x);
    std::optional<APInt> lz = CountLeadingZeros()(in), tz = CountTrailingZeros()(in),
                         pop = CtPop()(in), ab = AbsI()(in);
    // A declined result is an empty optional, so this must stop the test before the dereferences
    // below.
    ASSERT_TRUE(lz && tz && pop && ab);
    EXPECT_EQ(lz->getBitWidth(), w);
    EXPECT_EQ(fromAP(*lz), u128(leadingZeros(w, x)));
    EXPECT_EQ(fromAP(*tz), u128(trailingZeros(w, x)));
    EXPECT_EQ(fromAP(*pop), u128(ones(w, x)));
    // Negation wraps modulo 2^w. At width 8, 0xFB (-5) becomes 5, while 0x80 (-128) becomes 0x80
    // again because +128 has no 8-bit signed form.
    u128 wantAbs = negative(w, x) ? (u128(0) - x) & mask(w) : x;
    EXPECT_EQ(fromAP(*ab), wantAbs);
    EXPECT_EQ(ab->getBitWidth(), w);
    // Stops at the first bad sample; otherwise one broken rule could report thousands of failures.
    if (HasFailure())
      return;
  }
}

// The power by repeated multiplication, for exponents small enough to loop over.
u128 slowPower(unsigned w, u128 b, unsigned n) {
  u128 r = 1;
  // The product may wrap at 2^128, but 2^w divides that, so the low w bits stay right. An exponent
  // of zero leaves r at 1.
  for (unsigned i = 0; i < n; ++i)
    r = (r * b) & mask(w);
  return r;
}

TEST_P(IntegerRules, PowerOfNonNegativeExponents) {
  unsigned w = GetParam();
  std::mt19937_64 gen(0x5eed0600 + w);
  for (u128 b : samples(w, 0x5eed0700 + w)) {
    // Exponents run from 0 to 299. At width 8 the mask is 127, so 299 becomes 43 and the sign bit
    // stays clear; at width 1 the exponent is always 0.
    unsigned n = unsigned(gen() % 300);
    // Keep the exponent non-negative in the narrow widths.
    if (w <= 8)
      n &= unsigned(mask(w) >> 1);
    std::optional<APInt> r = IPowI()(toAP(w, b), toAP(w, n));
    if (w == 1) {
      EXPECT_FALSE(r) << "one-bit powers decline for every pair";
      continue;
    }
    ASSERT_TRUE(r) << unsigned(b) << "^" << n;
    EXPECT_EQ(fromAP(*r), slowPower(w, b, n)) << "width " << w << " exponent " << n;
    if (HasFailure())
      return;
  }
}

// The parameterized test reaches width 1 with exponent 0 only, so this one adds the exponent whose
// single bit is set.
TEST(IntegerPower, OneBitPowersDeclineForEveryPair) {
  for (unsigned b = 0; b < 2; ++b)
    for (unsigned n = 0; n < 2; ++n)
      EXPECT_FALSE(IPowI()(APInt(1, b), APInt(1, n))) << b << "^" << n;
}

INSTANTIATE_TEST_SUITE_P(Widths, IntegerRules, ::testing::ValuesIn(kWidths));

TEST(IntegerRules, NamedValues) {
  // The signed minimum is its own absolute value in 8 bits. The one-bit case below is the same
  // wrap: 1 reads as -1 and its negation is again 1.
  EXPECT_EQ(AbsI()(APInt(8, uint64_t(-128), true))->getSExtValue(), -128);
  EXPECT_EQ(AbsI()(APInt(8, uint64_t(-5), true))->getSExtValue(), 5);
  EXPECT_EQ(AbsI()(APInt(1, 1))->getZExtValue(), 1u);
  EXPECT_EQ(CountLeadingZeros()(APInt(32, 0))->getZExtValue(), 32u);
  EXPECT_EQ(CountLeadingZeros()(APInt(32, 1))->getZExtValue(), 31u);
  EXPECT_EQ(CountTrailingZeros()(APInt(32, 0))->getZExtValue(), 32u);
  EXPECT_EQ(CountTrailingZeros()(APInt(32, 8))->getZExtValue(), 3u);
  EXPECT_EQ(CtPop()(APInt(8, 0xFF))->getZExtValue(), 8u);
  // Bit 64 of 128 leaves bits 65 to 127 above it, which is 63 zeros, so the count has to cross the
  // word boundary.
  EXPECT_EQ(CountLeadingZeros()(APInt::getOneBitSet(128, 64))->getZExtValue(), 63u);
  EXPECT_EQ(CountLeadingZeros()(APInt(1, 0))->getZExtValue(), 1u);
  EXPECT_EQ(CountTrailingZeros()(APInt(65, 0))->getZExtValue(), 65u);
}

// Base and exponent are sign-extended to the width when the test builds them, and an empty result
// means the rule must decline.
struct PowRow {
  unsigned width;
  int64_t base, exponent;
  std::optional<int64_t> result;
};

// Negative exponents act as integer reciprocals: 1 and -1 stay units with the sign set by parity,
// larger magnitudes truncate to 0, and base 0 declines. Overflow wraps, so 3^5 = 243 reads as 243
// - 256 = -13 in 8 bits.
const PowRow kPowTable[] = {
    {32, 0, 0, 1},   {32, 0, -1, std::nullopt},
    {32, 1, -5, 1},  {32, -1, -3, -1},
    {32, -1, -4, 1}, {32, 2, -1, 0},
    {32, -2, -1, 0}, {8, 3, 5, -13},
    {8, 2, 8, 0},    {8, -1, 127, -1},
    {8, 2, -128, 0}, {8, 0, 0, 1},
    {64, -1, 0, 1},  {64, 7, 1, 7},
    {128, 1, -1, 1}, {65, -1, -1, -1},
};

TEST(IntegerPower, Table) {
  for (const PowRow &row : kPowTable) {
    std::optional<APInt> r = IPowI()(APInt(row.width, uint64_t(row.base), true),
                                     APInt(row.width, uint64_t(row.exponent), true));
    // Once presence agrees, a value in r guarantees one in row.result, so both can be dereferenced
    // below.
    ASSERT_EQ(r.has_value(), row.result.has_value()) << row.base << "^" << row.exponent;
    if (r) {
      EXPECT_EQ(r->getBitWidth(), row.width);
      EXPECT_EQ(r->getSExtValue(), *row.result)
          << row.base << "^" << row.exponent << " in i" << row.width;
    }
  }
}

TEST(IntegerPower, WrapsModuloTheWidth) {
  // 3^40 modulo 2^64, by forty wrapping multiplications.
  uint64_t want = 1;
  for (int i = 0; i < 40; ++i)
    want *= 3;
  EXPECT_EQ(IPowI()(APInt(64, 3), APInt(64, 40))->getZExtValue(), want);
  // Powers of two past the width vanish; large odd exponents of -1 stay -1.
  EXPECT_TRUE(IPowI()(APInt(128, 2), APInt(128, 128))->isZero());
  EXPECT_TRUE(IPowI()(APInt(128, 2), APInt(128, 127))->isSignMask());
  // The exponent is 2^64 - 1, far too large for one multiplication per step, so the rule needs a
  // shorter route to finish.
  EXPECT_TRUE(IPowI()(APInt::getAllOnes(65), APInt::getSignedMaxValue(65))->isAllOnes());
}

TEST(IntegerPower, ZeroWidthAnswersItsOnlyValue) {
  std::optional<APInt> r = IPowI()(APInt(0, 0), APInt(0, 0));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->getBitWidth(), 0u);
}

TEST(IntegerPower, MismatchedWidthsDecline) { EXPECT_FALSE(IPowI()(APInt(32, 2), APInt(64, 2))); }

} // namespace
