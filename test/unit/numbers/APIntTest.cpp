// APInt against a bit-by-bit reference at widths from 0 to 1000, plus text and edge behaviour.
#include <oskel/APInt.h>
#include <oskel/APSInt.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

using oskel::APInt;

namespace {

// The reference: one byte per bit, least significant first, every operation done the school way.
struct Ref {
  std::vector<uint8_t> b;
  explicit Ref(unsigned w = 0) : b(w, false) {}
  unsigned width() const { return unsigned(b.size()); }
  static Ref of(const APInt &v) {
    Ref r(v.getBitWidth());
    for (unsigned i = 0; i < r.width(); ++i)
      r.b[i] = v.getBit(i);
    return r;
  }
  // Starts from zero, so only the one bits have to be set.
  APInt toAPInt() const {
    APInt v(width(), 0);
    for (unsigned i = 0; i < width(); ++i)
      if (b[i])
        v.setBit(i);
    return v;
  }
  // A value of width 0 counts as non-negative; the width test also keeps back() from being called
  // on an empty vector.
  bool neg() const { return width() && b.back(); }
  bool isZero() const {
    for (bool x : b)
      if (x)
        return false;
    return true;
  }
  // A ripple-carry adder that expects both operands to have the same width. Each column sums to 0
  // to 3: the low bit stays and the high bit carries. The final carry is dropped, so results wrap:
  // at width 8, 200 + 100 gives 44.
  Ref add(const Ref &o) const {
    Ref r(width());
    bool c = false;
    for (unsigned i = 0; i < width(); ++i) {
      int s = int(b[i]) + int(o.b[i]) + int(c);
      r.b[i] = uint8_t(s & 1);
      c = s >> 1;
    }
    return r;
  }
  Ref inv() const {
    Ref r(width());
    for (unsigned i = 0; i < width(); ++i)
      r.b[i] = !b[i];
    return r;
  }
  // Two's complement negation: invert, then add one. The most negative value maps to itself; at
  // width 8, 0x80 inverts to 0x7f and adding one gives 0x80 again.
  Ref negate() const {
    Ref one(width());
    if (width())
      one.b[0] = true;
    return inv().add(one);
  }
  Ref sub(const Ref &o) const { return add(o.negate()); }
  // A shift of the full width or more never enters the loop and leaves zero.
  Ref shl(unsigned s) const {
    Ref r(width());
    for (unsigned i = s; i < width(); ++i)
      r.b[i] = b[i - s];
    return r;
  }
  Ref lshr(unsigned s) const {
    Ref r(width());
    for (unsigned i = 0; i + s < width(); ++i)
      r.b[i] = b[i + s];
    return r;
  }
  // Positions whose source lies beyond the top take the sign bit, so a shift by the full width
  // gives all zeros or all ones.
  Ref ashr(unsigned s) const {
    Ref r(width());
    for (unsigned i = 0; i < width(); ++i)
      r.b[i] = i + s < width() ? b[i + s] : neg();
    return r;
  }
  // Shift and add: each one bit of o contributes a shifted copy of this value. For 5 * 3 that is 5
  // + 10 = 15. Both shl and add drop high bits, so the product wraps at the width.
  Ref mul(const Ref &o) const {
    Ref acc(width());
    for (unsigned i = 0; i < width(); ++i)
      if (o.b[i])
        acc = acc.add(shl(i));
    return acc;
  }
  // The highest differing bit decides. The decrement inside the condition lets the unsigned index
  // reach 0 without wrapping.
  int ucmp(const Ref &o) const {
    for (unsigned i = width(); i-- > 0;)
      if (b[i] != o.b[i])
        return b[i] ? 1 : -1;
    return 0;
  }
  // With equal signs, two's complement values sort the same way as unsigned ones: at width 8, -2
  // is 0xfe and -1 is 0xff.
  int scmp(const Ref &o) const {
    if (neg() != o.neg())
      return neg() ? -1 : 1;
    return ucmp(o);
  }
  // Restoring division; by zero gives quotient 0 and remainder the dividend.
  void udivrem(const Ref &d, Ref &q, Ref &r) const {
    unsigned w = width();
    // The outputs are reset before the operands are read, so q and r must not refer to this object
    // or to d.
    q = Ref(w);
    r = Ref(w);
    if (d.isZero()) {
      r = *this;
      return;
    }
    // rem has one spare bit so the doubling never loses its top.
    std::vector<uint8_t> rem(w + 1, 0);
    // Brings the dividend down one bit at a time from the top and subtracts d whenever it fits.
    // For 7 / 2 at width 3, rem goes 1, then 3 - 2 = 1, then 3 - 2 = 1, giving quotient bits 0, 1,
    // 1 and remainder 1.
    for (unsigned i = w; i-- > 0;) {
      // Doubles rem by moving each bit up one place. It runs from the top down so that no bit is
      // overwritten before it is copied.
      for (unsigned k = w; k > 0; --k)
        rem[k] = rem[k - 1];
      rem[0] = b[i];
      int c = 0;
      // Compares from the top and stops at the first difference. If none is found c stays 0, and
      // an exact match is subtracted too.
      for (unsigned k = w + 1; k-- > 0 && c == 0;) {
        uint8_t dk = k < w ? d.b[k] : 0;
        if (rem[k] != dk)
          c = rem[k] ? 1 : -1;
      }
      if (c >= 0) {
        int borrow = 0;
        for (unsigned k = 0; k <= w; ++k) {
          // v ranges from -2 to 1. Its low bit is the right difference digit even when negative:
          // -1 gives 1 and -2 gives 0, both with a borrow.
          int v = int(rem[k]) - int(k < w ? d.b[k] : 0) - borrow;
          borrow = v < 0;
          rem[k] = uint8_t(v & 1);
        }
        q.b[i] = 1;
      }
    }
    // The remainder is now smaller than d, so the spare top bit is zero and can be left behind.
    for (unsigned i = 0; i < w; ++i)
      r.b[i] = rem[i];
  }
  // Zero has no one bit to stop at, so the count is the full width; ctz does the same.
  unsigned clz() const {
    unsigned n = 0;
    for (unsigned i = width(); i-- > 0 && !b[i];)
      ++n;
    return n;
  }
  unsigned ctz() const {
    unsigned n = 0;
    for (unsigned i = 0; i < width() && !b[i]; ++i)
      ++n;
    return n;
  }
  unsigned pop() const {
    unsigned n = 0;
    for (bool x : b)
      n += x;
    return n;
  }
  // Handles both directions: narrowing drops the high bits, widening fills with zeros or with the
  // sign.
  Ref resize(unsigned w, bool signExtend) const {
    Ref r(w);
    for (unsigned i = 0; i < w; ++i)
      r.b[i] = i < width() ? b[i] : (signExtend && neg());
    return r;
  }
  // Divides by ten until nothing is left. The remainders appear lowest digit first, so each is
  // inserted at the front.
  std::string decimal() const {
    if (isZero())
      return "0";
    std::string s;
    Ref v = *this;
    while (!v.isZero()) {
      // Long division by ten, one bit at a time.
      unsigned rem = 0;
      // Replaces v by its quotient in place, reading each bit before overwriting it. rem is below
      // ten on entry, so it reaches at most 19 and the quotient digit is 0 or 1. For 13 (1101),
      // rem runs 1, 3, 6, 13; the last step leaves quotient 1 and digit 3.
      for (unsigned i = v.width(); i-- > 0;) {
        rem = rem * 2 + v.b[i];
        v.b[i] = rem >= 10;
        if (rem >= 10)
          rem -= 10;
      }
      s.insert(s.begin(), char('0' + rem));
    }
    return s;
  }
};

// Covers the empty value, a single bit, and both sides of the 64-bit boundary, along with longer
// values.
const unsigned kWidths[] = {0, 1, 7, 64, 65, 128, 1000};

// Starts with the edge cases: zero, one, all ones, the sign bit alone and the largest positive
// value. At small widths some of these coincide, which only repeats a check.
std::vector<Ref> sampleValues(unsigned w, std::mt19937_64 &rng) {
  std::vector<Ref> out;
  Ref zero(w);
  out.push_back(zero);
  Ref one(w);
  if (w)
    one.b[0] = true;
  out.push_back(one);
  out.push_back(zero.inv());
  if (w) {
    Ref sign(w);
    sign.b[w - 1] = true;
    out.push_back(sign);
    out.push_back(sign.inv());
  }
  // The bool-vector reference is slow at 1000 bits; fewer random values keep the run short.
  int randoms = w >= 1000 ? 3 : 10;
  for (int k = 0; k < randoms; ++k) {
    Ref r(w);
    // Dense, sparse and short random patterns: carries and borrows across words show up.
    int mode = k % 3;
    // Mode 0 sets about half of the bits, mode 1 about one in 17, and mode 2 only bits below 70,
    // just past a 64-bit boundary. Three random values at width 1000 therefore still give one of
    // each.
    for (unsigned i = 0; i < w; ++i) {
      uint64_t x = rng();
      r.b[i] = uint8_t(mode == 0 ? (x & 1) : mode == 1 ? (x % 17 == 0) : (i < 70 ? (x & 1) : 0));
    }
    out.push_back(r);
  }
  return out;
}

// The width is checked first so that getBit stays in range. A failed ASSERT leaves only this
// helper; the calling test goes on.
void expectSame(const APInt &got, const Ref &want, const char *what) {
  ASSERT_EQ(got.getBitWidth(), want.width()) << what;
  for (unsigned i = 0; i < want.width(); ++i)
    ASSERT_EQ(got.getBit(i), bool(want.b[i])) << what << " bit " << i << " width " << want.width();
}

class APIntWidths : public ::testing::TestWithParam<unsigned> {};

TEST_P(APIntWidths, UnaryOperationsMatchReference) {
  unsigned w = GetParam();
  // A fixed seed per width makes each failure repeatable and gives the widths different streams.
  std::mt19937_64 rng(w * 7919 + 1);
  for (const Ref &a : sampleValues(w, rng)) {
    APInt x = a.toAPInt();
    EXPECT_EQ(x.countLeadingZeros(), a.clz());
    EXPECT_EQ(x.countTrailingZeros(), a.ctz());
    EXPECT_EQ(x.popcount(), a.pop());
    EXPECT_EQ(x.isZero(), a.isZero());
    EXPECT_EQ(x.isSignBitSet(), a.neg());
    EXPECT_EQ(x.isNegative(), a.neg());
    expectSame(x.abs(), a.neg() ? a.negate() : a, "abs");
    expectSame(-x, a.negate(), "negate");
    expectSame(~x, a.inv(), "not");
    // Amounts around 64 and around the width itself, where shifts tend to go wrong; the
    // conditional keeps w - 1 from wrapping at width 0.
    for (unsigned s : {0u, 1u, 3u, 63u, 64u, 65u, 127u, w / 2, w ? w - 1 : 0, w, w + 5}) {
      // APInt receives the raw amount while the reference gets it capped at w. This pins down that
      // oversized shifts give zero, or copies of the sign for ashr.
      unsigned cl = std::min(s, w);
      expectSame(x.lshr(s), a.lshr(cl), "lshr");
      expectSame(x.shl(s), a.shl(cl), "shl");
      expectSame(x.ashr(s), s >= w ? a.ashr(w) : a.ashr(s), "ashr");
    }
    for (unsigned nw : {0u, 1u, 7u, 64u, 65u, 129u, 1001u}) {
      // zext and sext are called only for equal or larger widths and trunc only for smaller ones;
      // the OrTrunc forms must accept both.
      if (nw >= w) {
        expectSame(x.zext(nw), a.resize(nw, false), "zext");
        expectSame(x.sext(nw), a.resize(nw, true), "sext");
      } else {
        expectSame(x.trunc(nw), a.resize(nw, false), "trunc");
      }
      expectSame(x.zextOrTrunc(nw), a.resize(nw, false), "zextOrTrunc");
      expectSame(x.sextOrTrunc(nw), a.resize(nw, true), "sextOrTrunc");
    }
    EXPECT_EQ(x.toString(10, false), a.decimal());
    // The magnitude is printed as unsigned, so the most negative value works as well: at width 8,
    // 0x80 negates to 0x80, giving "-128".
    std::string signedText = a.neg() ? "-" + a.negate().decimal() : a.decimal();
    EXPECT_EQ(x.toString(10, true), signedText);
  }
}

TEST_P(APIntWidths, BinaryOperationsMatchReference) {
  unsigned w = GetParam();
  std::mt19937_64 rng(w * 104729 + 3);
  std::vector<Ref> vals = sampleValues(w, rng);
  for (const Ref &a : vals) {
    // Takes every ordered pair, including a value with itself and zero as the divisor.
    for (const Ref &b : vals) {
      APInt x = a.toAPInt(), y = b.toAPInt();
      expectSame(x + y, a.add(b), "add");
      expectSame(x - y, a.sub(b), "sub");
      APInt m = x;
      m *= y;
      expectSame(m, a.mul(b), "mul in place");
      EXPECT_EQ(x == y, a.ucmp(b) == 0);
      EXPECT_EQ(x.ult(y), a.ucmp(b) < 0);
      EXPECT_EQ(x.ule(y), a.ucmp(b) <= 0);
      EXPECT_EQ(x.ugt(y), a.ucmp(b) > 0);
      EXPECT_EQ(x.slt(y), a.scmp(b) < 0);
      EXPECT_EQ(x.sle(y), a.scmp(b) <= 0);
      EXPECT_EQ(x.sgt(y), a.scmp(b) > 0);
      Ref q, r;
      a.udivrem(b, q, r);
      expectSame(x.udiv(y), q, "udiv");
      expectSame(x.urem(y), r, "urem");
      // Signed division through magnitudes, truncating toward zero.
      Ref am = a.neg() ? a.negate() : a, bm = b.neg() ? b.negate() : b, sq, sr;
      am.udivrem(bm, sq, sr);
      if (!b.isZero()) {
        // The quotient is negative when the signs differ, and the remainder takes the sign of the
        // dividend: -7 / 2 uses 7 and 2, gets 3 and 1, and yields -3 and -1. The most negative
        // value divided by -1 wraps back to itself.
        expectSame(x.sdiv(y), a.neg() != b.neg() ? sq.negate() : sq, "sdiv");
        expectSame(x.srem(y), a.neg() ? sr.negate() : sr, "srem");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, APIntWidths, ::testing::ValuesIn(kWidths));

TEST(APInt, ConstructorsOfFoldingValues) {
  // Here v is the constructor input, low the expected low 64 bits and top the expected sign bit.
  // Excess bits are cut off, so 0xff at width 7 reads 0x7f. At width 65, bit 64 of -2 is set only
  // when the input is sign-extended.
  struct Row {
    unsigned w;
    uint64_t v;
    bool isSigned;
    uint64_t low;
    bool top;
  } rows[] = {
      {1, 1, false, 1, true},
      {7, 0xff, false, 0x7f, true},
      {64, ~0ull, false, ~0ull, true},
      {65, uint64_t(-2), true, uint64_t(-2), true},
      {65, uint64_t(-2), false, uint64_t(-2), false},
      {128, 5, true, 5, false},
      {0, 12345, false, 0, false},
  };
  for (const Row &r : rows) {
    APInt v(r.w, r.v, r.isSigned);
    EXPECT_EQ(v.getBitWidth(), r.w);
    EXPECT_EQ(v.getZExtValue(), r.low) << r.w;
    EXPECT_EQ(v.isSignBitSet(), r.top) << r.w;
  }
  EXPECT_TRUE(APInt::getAllOnes(1000).isAllOnes());
  EXPECT_EQ(APInt::getAllOnes(1000).popcount(), 1000u);
  // Bit 64 of 128 has bits 65 to 127 above it, which makes 63 leading zeros.
  EXPECT_EQ(APInt::getOneBitSet(128, 64).countLeadingZeros(), 63u);
  EXPECT_EQ(APInt::getSignMask(65).countTrailingZeros(), 64u);
  EXPECT_EQ(APInt::getZero(0).countLeadingZeros(), 0u);
  // 128 has no positive form in eight signed bits, so abs returns the same pattern.
  EXPECT_EQ(APInt(8, 0x80).abs(), APInt(8, 0x80));
  EXPECT_EQ(APInt(64, uint64_t(-5), true).getSExtValue(), -5);
  // Bit 6 is the sign bit at width 7, so 0x40 reads as 64 - 128 = -64.
  EXPECT_EQ(APInt(7, 0x40).getSExtValue(), -64);
}

TEST(APInt, CopiesAreIndependent) {
  APInt a = APInt::getAllOnes(200);
  APInt b = a;
  // Changing the copy must not reach a, which the next two checks confirm.
  b.clearBit(3);
  EXPECT_TRUE(a.isAllOnes());
  EXPECT_FALSE(b.isAllOnes());
  APInt c(64, 9);
  c = b; // narrow to wide
  EXPECT_EQ(c, b);
  b = APInt(3, 5); // wide to narrow
  EXPECT_EQ(b.getZExtValue(), 5u);
  APInt moved = std::move(c);
  EXPECT_EQ(moved.getBitWidth(), 200u);
}

TEST(APInt, TextInEveryRadixRoundTrips) {
  std::mt19937_64 rng(99);
  for (unsigned w : kWidths) {
    for (const Ref &r : sampleValues(w, rng)) {
      APInt v = r.toAPInt();
      for (unsigned radix : {2u, 8u, 10u, 16u, 36u}) {
        for (bool isSigned : {false, true}) {
          std::string s = v.toString(radix, isSigned);
          // fromString is not told the signedness: a leading minus alone must lead back to the
          // same bits.
          auto back = APInt::fromString(w, s, radix);
          ASSERT_TRUE(back.ok()) << s << ": " << back.getError();
          EXPECT_EQ(*back, v) << "radix " << radix << " text " << s;
        }
      }
    }
  }
  EXPECT_EQ(APInt(128, 0xdeadbeef).toString(16, false, true), "DEADBEEF");
  EXPECT_EQ(APInt::getSignMask(8).toString(10, true), "-128");
  EXPECT_EQ(APInt::getAllOnes(128).toString(10, false), "340282366920938463463374607431768211455");
}

TEST(APInt, MalformedTextIsRefusedWithAReason) {
  // The rows cover missing digits, values just out of range, foreign characters, a radix prefix, a
  // digit too large for its radix, an unsupported radix, and widths 0 and 1. At width 8 the limits
  // are -128 and 255, so -129 and 256 are the first values refused.
  struct Row {
    unsigned w;
    const char *text;
    unsigned radix;
  } bad[] = {
      {8, "", 10},
      {8, "-", 10},
      {8, "256", 10},
      {8, "-129", 10},
      {8, "12a", 10},
      {8, "1 2", 10},
      {8, "0x10", 16},
      {8, "2", 2},
      {8, "10", 7},
      {0, "1", 10},
      {64, "18446744073709551616", 10},
      {1, "-2", 10},
  };
  for (const Row &r : bad) {
    auto v = APInt::fromString(r.w, r.text, r.radix);
    EXPECT_FALSE(v.ok()) << r.text;
    EXPECT_FALSE(v.getError().empty()) << r.text;
  }
  // The accepted side of the same limits: text may use the signed minimum or the unsigned maximum,
  // and a leading plus is allowed.
  EXPECT_EQ(*APInt::fromString(8, "-128", 10), APInt(8, 0x80));
  EXPECT_EQ(*APInt::fromString(8, "255", 10), APInt(8, 0xff));
  EXPECT_EQ(*APInt::fromString(1, "-1", 10), APInt(1, 1));
  EXPECT_EQ(*APInt::fromString(0, "0", 10), APInt(0, 0));
  EXPECT_EQ(*APInt::fromString(64, "+ff", 16), APInt(64, 255));
}

TEST(APInt, HashSeparatesWidthAndValue) {
  std::unordered_set<size_t> seen;
  for (unsigned w : kWidths)
    for (uint64_t v : {0ull, 1ull, 2ull})
      seen.insert(hash_value(APInt(w, v)));
  // Width 0 holds only 0 and width 1 wraps 2 to 0: 18 distinct values among the 21 pairs.
  EXPECT_EQ(seen.size(), 18u);
  EXPECT_EQ(hash_value(APInt(1000, 7)), hash_value(APInt(1000, 7)));
  EXPECT_NE(hash_value(APInt(64, 7)), hash_value(APInt(65, 7)));
}

TEST(APInt, DivisionByZeroIsDefined) {
  APInt a(100, 77), z(100, 0), q, r;
  EXPECT_TRUE(a.udiv(z).isZero());
  EXPECT_EQ(a.urem(z), a);
  // The combined form must agree with the separate calls: quotient zero, remainder equal to the
  // dividend.
  APInt::udivrem(a, z, q, r);
  EXPECT_TRUE(q.isZero());
  EXPECT_EQ(r, a);
}

TEST(APInt, OverflowReportingArithmetic) {
  bool ov;
  // Only the flag is checked. 200 + 100 = 300 exceeds 255; the signed sums 127 and 128 fall on
  // either side of the limit; 16 * 16 = 256 is too large; -8 * 16 = -128 just fits. The flag is
  // reused, so a call without overflow must clear it.
  APInt(8, 200).uadd_ov(APInt(8, 100), ov);
  EXPECT_TRUE(ov);
  APInt(8, 100).sadd_ov(APInt(8, 27), ov);
  EXPECT_FALSE(ov);
  APInt(8, 100).sadd_ov(APInt(8, 28), ov);
  EXPECT_TRUE(ov);
  APInt(8, 16).umul_ov(APInt(8, 16), ov);
  EXPECT_TRUE(ov);
  APInt(8, uint64_t(-8), true).smul_ov(APInt(8, 16), ov);
  EXPECT_FALSE(ov);
}

TEST(APSInt, ComparesByItsSignedness) {
  // The second argument marks the value as unsigned, so the same bits 0xff mean 255 in a and -1 in
  // b. Comparing with the 16-bit c must go by numeric value despite different widths and
  // signedness.
  oskel::APSInt a(APInt(8, 0xff), true), b(APInt(8, 0xff), false), c(APInt(16, 1), false);
  EXPECT_TRUE(b < c);
  EXPECT_TRUE(a > c);
  EXPECT_EQ(b.toString(), "-1");
  EXPECT_EQ(a.toString(), "255");
}

} // namespace

namespace {

// Mixing widths is a misuse; the narrower operand is read at the wider width, without reading
// past its storage.
TEST(APInt, MixedWidthsAreReadAtTheLeftWidth) {
  APInt wide = APInt::getAllOnes(200), narrow(8, 1);
  APInt sum = wide;
  // Adding 1 to 200 one bits wraps to zero only if the narrow operand is extended with zeros and
  // the carry runs through the full width.
  sum += narrow;
  EXPECT_TRUE(sum.isZero());
  EXPECT_TRUE(narrow.ult(wide));
  EXPECT_EQ(wide.urem(narrow), APInt(200, 0));
  APInt n2 = narrow;
  // The left operand keeps its width of 8, so only the low eight bits of the product remain: 1
  // times all ones gives 0xff.
  n2 *= wide;
  EXPECT_EQ(n2, APInt(8, 0xff));
}

} // namespace
