// APFloat behaviour at the edges: boundary tables of quad, x87 and double-double, the NaN rule,
// the formats without infinity or NaN, bit patterns the hardware never makes, and the operations
// folding relies on, in every format.
#include "NumbersTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace numtest;
using oskel::APFloatBase;

namespace {

const oskel::fltSemantics &Quad = APFloat::IEEEquad();
const oskel::fltSemantics &X87 = APFloat::x87DoubleExtended();
const oskel::fltSemantics &DD = APFloat::PPCDoubleDouble();

TEST(APFloatFormats, NumberingIsStable) {
  EXPECT_EQ(APFloatBase::SemanticsToEnum(APFloat::IEEEhalf()), 0);
  EXPECT_EQ(APFloatBase::SemanticsToEnum(APFloat::BFloat()), 1);
  EXPECT_EQ(APFloatBase::SemanticsToEnum(APFloat::IEEEsingle()), 2);
  EXPECT_EQ(APFloatBase::SemanticsToEnum(APFloat::IEEEdouble()), 3);
  // The bound is inclusive: S_MaxSemantics is itself the number of a format.
  for (int i = 0; i <= APFloatBase::S_MaxSemantics; ++i) {
    auto s = APFloatBase::Semantics(i);
    EXPECT_EQ(APFloatBase::SemanticsToEnum(APFloatBase::EnumToSemantics(s)), s);
  }
}

// One row per interesting value: its pattern and what every classifier must say.
struct Boundary {
  const char *name;
  // lo holds the low 64 bits of the pattern and hi the rest. For x87 that puts the whole
  // significand in lo and the 16 bits of sign and exponent in hi.
  uint64_t lo, hi;
  // Subnormals belong to fcNormal and are told apart by the denormal field, which is why
  // isNormal() is checked against both.
  APFloatBase::fltCategory cat;
  bool negative, denormal, signalling;
};

// Decodes each row, checks the pattern and the classifiers, then sends finite values through
// decimal and hexadecimal text. A classifier mismatch lets the loop go on, while text that fails
// to parse leaves the function, because the comparison after it would have no result to look at.
void checkBoundaries(const oskel::fltSemantics &sem, const std::vector<Boundary> &rows) {
  for (const Boundary &b : rows) {
    SCOPED_TRACE(b.name);
    APFloat v = fromBits(sem, b.lo, b.hi);
    EXPECT_EQ(lowBits(v), b.lo);
    EXPECT_EQ(highBits(v), b.hi);
    EXPECT_EQ(v.getCategory(), b.cat);
    EXPECT_EQ(v.isNegative(), b.negative);
    EXPECT_EQ(v.isDenormal(), b.denormal);
    EXPECT_EQ(v.isSignaling(), b.signalling);
    EXPECT_EQ(v.isNormal(), b.cat == APFloatBase::fcNormal && !b.denormal);
    EXPECT_EQ(v.isFinite(), b.cat == APFloatBase::fcNormal || b.cat == APFloatBase::fcZero);
    // changeSign flips the sign alone: payload and quietness stay.
    APFloat n = v;
    n.changeSign();
    EXPECT_EQ(n.isNegative(), !b.negative);
    EXPECT_EQ(n.isSignaling(), b.signalling);
    n.changeSign();
    // Two flips must restore the exact pattern, for NaNs as well, where compare() would say
    // unordered even for identical bits.
    EXPECT_TRUE(n.bitwiseIsEqual(v));
    // Finite values read back from their own text.
    if (v.isFinite()) {
      APFloat back(sem);
      auto r = back.convertFromString(v.toString(), APFloat::rmNearestTiesToEven);
      ASSERT_TRUE(r.ok()) << v.toString();
      EXPECT_TRUE(back.bitwiseIsEqual(v)) << v.toString();
      auto h = back.convertFromString(v.convertToHexString(), APFloat::rmNearestTiesToEven);
      ASSERT_TRUE(h.ok()) << v.convertToHexString();
      // Hexadecimal text spells out the binary value, so reading it may not round and the status
      // must be opOK. The decimal text is merely short enough to read back, so its status is left
      // unchecked.
      EXPECT_EQ(*h, APFloat::opOK) << v.convertToHexString();
      EXPECT_TRUE(back.bitwiseIsEqual(v)) << v.convertToHexString();
    }
  }
}

TEST(APFloatBoundaries, Quad) {
  using C = APFloatBase;
  // The high word holds the sign, 15 exponent bits and the top 48 fraction bits, so 1 has the
  // biased exponent 0x3fff there. Bit 47 of that word marks a quiet NaN: the qnan row has it,
  // while the snan row is told from infinity by the 5 in the low word alone.
  checkBoundaries(
      Quad,
      {
          {"+0", 0, 0, C::fcZero, false, false, false},
          {"-0", 0, 0x8000000000000000ull, C::fcZero, true, false, false},
          {"smallest subnormal", 1, 0, C::fcNormal, false, true, false},
          {"largest subnormal", ~0ull, 0x0000ffffffffffffull, C::fcNormal, false, true, false},
          {"smallest normal", 0, 0x0001000000000000ull, C::fcNormal, false, false, false},
          {"1", 0, 0x3fff000000000000ull, C::fcNormal, false, false, false},
          {"largest", ~0ull, 0x7ffeffffffffffffull, C::fcNormal, false, false, false},
          {"+inf", 0, 0x7fff000000000000ull, C::fcInfinity, false, false, false},
          {"-inf", 0, 0xffff000000000000ull, C::fcInfinity, true, false, false},
          {"qnan", 5, 0x7fff800000000000ull, C::fcNaN, false, false, false},
          {"snan", 5, 0xffff000000000000ull, C::fcNaN, true, false, true},
      });
  EXPECT_TRUE(APFloat::getSmallest(Quad).bitwiseIsEqual(fromBits(Quad, 1, 0)));
  EXPECT_TRUE(
      APFloat::getLargest(Quad).bitwiseIsEqual(fromBits(Quad, ~0ull, 0x7ffeffffffffffffull)));
  EXPECT_TRUE(APFloat::getSmallestNormalized(Quad).bitwiseIsEqual(
      fromBits(Quad, 0, 0x0001000000000000ull)));
  EXPECT_TRUE(APFloat::getOne(Quad).bitwiseIsEqual(fromBits(Quad, 0, 0x3fff000000000000ull)));
}

TEST(APFloatBoundaries, X87) {
  using C = APFloatBase;
  // This format stores its leading one explicitly in bit 63 of the significand. The smallest
  // normal therefore has that bit set with exponent 1, infinity has it set with nothing below, and
  // the quiet bit is the next one down: 0xc000000000000007 is quiet and 0x8000000000000007
  // signals.
  checkBoundaries(
      X87, {
               {"+0", 0, 0, C::fcZero, false, false, false},
               {"-0", 0, 0x8000, C::fcZero, true, false, false},
               {"smallest subnormal", 1, 0, C::fcNormal, false, true, false},
               {"largest subnormal", 0x7fffffffffffffffull, 0, C::fcNormal, false, true, false},
               {"smallest normal", 0x8000000000000000ull, 1, C::fcNormal, false, false, false},
               {"1", 0x8000000000000000ull, 0x3fff, C::fcNormal, false, false, false},
               {"largest", ~0ull, 0x7ffe, C::fcNormal, false, false, false},
               {"+inf", 0x8000000000000000ull, 0x7fff, C::fcInfinity, false, false, false},
               {"-inf", 0x8000000000000000ull, 0xffff, C::fcInfinity, true, false, false},
               {"qnan", 0xc000000000000007ull, 0x7fff, C::fcNaN, false, false, false},
               {"snan", 0x8000000000000007ull, 0xffff, C::fcNaN, true, false, true},
           });
  EXPECT_TRUE(APFloat::getLargest(X87).bitwiseIsEqual(fromBits(X87, ~0ull, 0x7ffe)));
  EXPECT_TRUE(
      APFloat::getSmallestNormalized(X87).bitwiseIsEqual(fromBits(X87, 0x8000000000000000ull, 1)));
  // The host's long double is this format: compare arithmetic on it.
  long double third = 1.0L / 3.0L;
  APFloat t = APFloat::getOne(X87);
  t.divide(APFloat(X87, uint64_t(3)), APFloat::rmNearestTiesToEven);
  uint64_t w[2] = {0, 0};
  // The value takes ten bytes; what a long double occupies beyond them is padding with unspecified
  // contents, so copying sizeof(third) could make the comparison below fail at random.
  std::memcpy(w, &third, 10);
  EXPECT_EQ(lowBits(t), w[0]);
  EXPECT_EQ(highBits(t), w[1] & 0xffff);
}

TEST(APFloatBoundaries, X87PatternsTheHardwareNeverMakes) {
  // sig is the significand with its explicit leading bit, se the sign and exponent. With a nonzero
  // exponent field, a clear leading bit makes the pattern read as NaN, as in the unnormal row with
  // exponent 0x4000. The pseudo-denormal is the opposite case, leading bit set under a zero
  // exponent, and keeps a value.
  struct Row {
    const char *name;
    uint64_t sig;
    uint16_t se;
    bool nan;
  } rows[] = {
      {"pseudo-denormal", 0x8000000000000000ull, 0x0000, false},
      {"unnormal", 0x0000000000000001ull, 0x4000, true},
      {"pseudo-infinity", 0, 0x7fff, true},
      {"pseudo-nan", 0x4000000000000000ull, 0x7fff, true},
      {"negative unnormal", 0x7fffffffffffffffull, 0xc123, true},
  };
  for (const Row &r : rows) {
    APFloat v = fromBits(X87, r.sig, r.se);
    EXPECT_EQ(v.isNaN(), r.nan) << r.name;
    // Arithmetic and text on them stay defined.
    APFloat s = v;
    s.add(APFloat::getOne(X87), APFloat::rmNearestTiesToEven);
    (void)s.toString();
  }
  // A pseudo-denormal has the value of the smallest normal and reads as it.
  EXPECT_EQ(fromBits(X87, 0x8000000000000000ull, 0).compare(APFloat::getSmallestNormalized(X87)),
            APFloat::cmpEqual);
}

TEST(APFloatBoundaries, DoubleDoubleTakesSignAndCategoryFromItsHighPart) {
  struct Row {
    const char *name;
    uint64_t hi, lo;
    APFloatBase::fltCategory cat;
    bool negative;
  } rows[] = {
      {"+0", 0, 0, APFloatBase::fcZero, false},
      {"-0", 0x8000000000000000ull, 0, APFloatBase::fcZero, true},
      {"1 - tiny", 0x3ff0000000000000ull, 0xbc90000000000000ull, APFloatBase::fcNormal, false},
      {"-1 + tiny", 0xbff0000000000000ull, 0x3c90000000000000ull, APFloatBase::fcNormal, true},
      {"inf", 0x7ff0000000000000ull, 0, APFloatBase::fcInfinity, false},
      {"nan", 0x7ff8000000000000ull, 0x3ff0000000000000ull, APFloatBase::fcNaN, false},
      {"-nan", 0xfff8000000000000ull, 0, APFloatBase::fcNaN, true},
  };
  for (const Row &r : rows) {
    // The first word of a double-double pattern is the high double, so lowBits() returns the high
    // part and highBits() the low part. In the "1 - tiny" row the low part is -2^-54, and its sign
    // must not make the whole value negative.
    APFloat v = fromBits(DD, r.hi, r.lo);
    EXPECT_EQ(v.getCategory(), r.cat) << r.name;
    EXPECT_EQ(v.isNegative(), r.negative) << r.name;
    APFloat n = v;
    n.changeSign();
    EXPECT_EQ(n.isNegative(), !r.negative) << r.name;
  }
  // 1/3 in 106 bits: the high double is the double nearest 1/3 and the low one the rest.
  APFloat third = APFloat::getOne(DD);
  third.divide(APFloat(DD, uint64_t(3)), APFloat::rmNearestTiesToEven);
  EXPECT_EQ(lowBits(third), std::bit_cast<uint64_t>(1.0 / 3.0));
  double rest = std::bit_cast<double>(highBits(third));
  // 1/3 is the sum of 2^-2, 2^-4 and so on. The double nearest to it stops after 2^-54, so what
  // remains is again a third, scaled by 2^-54. The low part is that remainder, correct to its own
  // last bits.
  EXPECT_NEAR(rest, (1.0 / 3.0) * 0x1p-54, 0x1p-106);
  EXPECT_EQ(APFloat::getLargest(DD).getCategory(), APFloatBase::fcNormal);
  EXPECT_TRUE(APFloat::getSmallest(DD).isDenormal());
  APFloat back(DD);
  ASSERT_TRUE(back.convertFromString(third.toString(), APFloat::rmNearestTiesToEven).ok());
  EXPECT_TRUE(back.bitwiseIsEqual(third)) << third.toString();
}

// Ties and their neighbours: 1 + half an ulp rounds per mode in every wide format.
TEST(APFloatBoundaries, TiesInEveryWideFormat) {
  for (const oskel::fltSemantics *sem : {&Quad, &X87, &APFloat::IEEEdouble()}) {
    // precision counts the leading bit, so it is 53 for double: the ulp of 1 is 2^(1 - 53) = 2^-52
    // and half of it 2^-53. All three powers and 1 + ulp are exact in their format.
    int p = int(sem->precision);
    APFloat one = APFloat::getOne(*sem);
    APFloat half = scalbn(one, -p, APFloat::rmNearestTiesToEven); // half an ulp of 1
    APFloat ulp = scalbn(one, 1 - p, APFloat::rmNearestTiesToEven);
    APFloat onePlusUlp = one + ulp;
    struct Row {
      RoundingMode rm;
      bool up;
    } rows[] = {{RoundingMode::NearestTiesToEven, false},
                {RoundingMode::NearestTiesToAway, true},
                {RoundingMode::TowardZero, false},
                {RoundingMode::TowardPositive, true},
                {RoundingMode::TowardNegative, false}};
    for (const Row &r : rows) {
      APFloat x = one;
      Status st = x.add(half, r.rm);
      // The exact sum lies halfway between 1 and 1 + ulp, so it is inexact in every direction.
      // Ties to even picks 1, whose last bit is zero.
      EXPECT_EQ(st, Status::opInexact);
      EXPECT_TRUE(x.bitwiseIsEqual(r.up ? onePlusUlp : one)) << sem->name << " mode " << int(r.rm);
    }
    // (1 + ulp) + half ties to even goes up to 1 + 2 ulp.
    APFloat y = onePlusUlp;
    // Here the lower neighbour has an odd last bit, so the same rule that kept 1 above now moves
    // up. A rounding that simply dropped ties would pass the first check and fail this one.
    y.add(half, APFloat::rmNearestTiesToEven);
    EXPECT_TRUE(y.bitwiseIsEqual(onePlusUlp + ulp)) << sem->name;
  }
}

// The rules folding uses, in every format that has the values.
TEST(APFloatFolding, RoundToIntegralInEveryFormat) {
  // in and out are both meant to be exact in the format under test, since a rounded input would
  // ask a different question.
  struct Row {
    double in;
    RoundingMode rm;
    double out;
  } rows[] = {
      {-0.5, RoundingMode::TowardPositive, -0.0},    {1.25, RoundingMode::TowardPositive, 2.0},
      {-0.5, RoundingMode::TowardNegative, -1.0},    {0.75, RoundingMode::TowardNegative, 0.0},
      {2.5, RoundingMode::NearestTiesToEven, 2.0},   {3.5, RoundingMode::NearestTiesToEven, 4.0},
      {-2.5, RoundingMode::NearestTiesToEven, -2.0}, {0.5, RoundingMode::NearestTiesToEven, 0.0},
      {2.5, RoundingMode::NearestTiesToAway, 3.0},   {-2.75, RoundingMode::TowardZero, -2.0},
  };
  for (int i = 0; i <= APFloatBase::S_MaxSemantics; ++i) {
    const oskel::fltSemantics &sem = APFloatBase::EnumToSemantics(APFloatBase::Semantics(i));
    for (const Row &r : rows) {
      APFloat x(r.in), want(r.out);
      bool lx, lw;
      x.convert(sem, APFloat::rmNearestTiesToEven, &lx);
      want.convert(sem, APFloat::rmNearestTiesToEven, &lw);
      // With a single fraction bit 1.25 lies between 1 and 1.5, so Float4E2M1FN skips that row but
      // still runs the ones for 0.5.
      if (lx || lw)
        continue; // the value does not exist in this format
      x.roundToIntegral(r.rm);
      // The bitwise check matters for -0.5 rounded up: the answer is -0, which compare() could not
      // tell from +0.
      EXPECT_TRUE(x.bitwiseIsEqual(want)) << sem.name << " " << r.in << " mode " << int(r.rm);
    }
    // In the formats that SaturateWhereThereIsNoInfinity lists, getInf gives the largest finite
    // value, and rounding must leave that unchanged too. Float6E2M3FN shows why it is not obvious:
    // its largest is 7.5, rounding up would need 8, and saturation brings it back to 7.5.
    APFloat inf = APFloat::getInf(sem);
    APFloat c = inf;
    c.roundToIntegral(APFloat::rmTowardPositive);
    EXPECT_TRUE(c.bitwiseIsEqual(inf)) << sem.name;
  }
}

TEST(APFloatFolding, SignOperationsKeepEverythingElse) {
  for (int i = 0; i <= APFloatBase::S_MaxSemantics; ++i) {
    const oskel::fltSemantics &sem = APFloatBase::EnumToSemantics(APFloatBase::Semantics(i));
    APFloat m(-2.5);
    bool loses;
    // This may round, since a format with one fraction bit has 2 and 3 but not 2.5. It does no
    // harm, because the checks below compare with m and not with -2.5.
    m.convert(sem, APFloat::rmNearestTiesToEven, &loses);
    APFloat a = m;
    a.clearSign();
    EXPECT_FALSE(a.isNegative()) << sem.name;
    EXPECT_EQ(a.compare(-m), APFloat::cmpEqual) << sem.name;
    // The magnitude comes from the first argument and the sign from the second, so giving m's sign
    // back to its absolute value must rebuild m bit for bit.
    APFloat s = APFloat::copySign(a, m);
    EXPECT_TRUE(s.bitwiseIsEqual(m)) << sem.name;
    if (APFloatBase::semanticsHasNaN(sem)) {
      APFloat nan = APFloat::getNaN(sem, false);
      // A NaN can serve as the source of a sign. In the FNUZ formats the one NaN is the pattern
      // with just the top bit set, and that bit must not count as a minus sign here.
      APFloat c = APFloat::copySign(m, nan);
      EXPECT_FALSE(c.isNegative()) << sem.name;
    }
  }
}

TEST(APFloatNaNRule, SignallingOperandsComeBackQuietWithTheirPayload) {
  const oskel::fltSemantics &S = APFloat::IEEEsingle();
  APInt payload(64, 0x1234);
  APFloat snan = APFloat::getSNaN(S, true, &payload);
  ASSERT_TRUE(snan.isSignaling());
  // 0xff800000 is the sign and an exponent of all ones, with the payload 0x1234 below. The quiet
  // bit 0x00400000 is clear, so quieting gives the 0xffc01234 expected further down.
  EXPECT_EQ(uint32_t(lowBits(snan)), 0xff801234u);
  APFloat one(1.0f);
  struct Op {
    const char *name;
    // The lambdas capture nothing, so they convert to plain function pointers. Their rounding
    // modes differ on purpose of coverage alone: the expected NaN is the same for all.
    Status (*run)(APFloat &, const APFloat &);
  } ops[] = {
      {"add", [](APFloat &a, const APFloat &b) { return a.add(b, APFloat::rmNearestTiesToEven); }},
      {"mul", [](APFloat &a, const APFloat &b) { return a.multiply(b, APFloat::rmTowardZero); }},
      {"div", [](APFloat &a, const APFloat &b) { return a.divide(b, APFloat::rmTowardNegative); }},
      {"mod", [](APFloat &a, const APFloat &b) { return a.mod(b); }},
      {"fma",
       [](APFloat &a, const APFloat &b) {
         // b is both the multiplier and the addend, so in the second half of the loop the
         // signalling NaN arrives through two operands at once and must still give one quiet copy.
         return a.fusedMultiplyAdd(b, b, APFloat::rmNearestTiesToEven);
       }},
  };
  for (const Op &op : ops) {
    APFloat x = snan;
    EXPECT_EQ(op.run(x, one), Status::opInvalidOp) << op.name;
    EXPECT_EQ(uint32_t(lowBits(x)), 0xffc01234u) << op.name;
    // The NaN is now the right operand. The destination starts as +1, so the minus sign and the
    // payload in the result can have come only from snan.
    APFloat y = one;
    EXPECT_EQ(op.run(y, snan), Status::opInvalidOp) << op.name;
    EXPECT_EQ(uint32_t(lowBits(y)), 0xffc01234u) << op.name;
  }
  APFloat r = snan;
  EXPECT_EQ(r.roundToIntegral(APFloat::rmTowardPositive), Status::opInvalidOp);
  EXPECT_EQ(uint32_t(lowBits(r)), 0xffc01234u);
  // With two NaNs the first one wins; a quiet one raises nothing.
  APFloat q1 = APFloat::getQNaN(S, false, &payload), q2 = APFloat::getQNaN(S, true);
  APFloat a = q1;
  EXPECT_EQ(a.add(q2, APFloat::rmNearestTiesToEven), Status::opOK);
  EXPECT_TRUE(a.bitwiseIsEqual(q1));
  // Invalid operations without NaN operands give the default NaN.
  APFloat z(0.0f);
  z.divide(APFloat(0.0f), APFloat::rmNearestTiesToEven);
  EXPECT_EQ(uint32_t(lowBits(z)), 0x7fc00000u);
  // Conversions keep the top of the payload.
  APFloat d = APFloat::getSNaN(APFloat::IEEEdouble(), false);
  // Bit 51, the quiet bit, is clear; bits 50 and 0 are set. Narrowing drops the low 29 fraction
  // bits, so bit 50 moves to bit 21 (0x00200000) and bit 0 is lost. Quieting adds 0x00400000,
  // which gives 0x7fe00000.
  uint64_t bits = 0x7ff4000000000001ull;
  d = APFloat(std::bit_cast<double>(bits));
  bool loses;
  EXPECT_EQ(d.convert(S, APFloat::rmNearestTiesToEven, &loses), Status::opInvalidOp);
  EXPECT_EQ(uint32_t(lowBits(d)), 0x7fe00000u);
}

TEST(APFloatNaNRule, MakeNaNInTheEightBitFormats) {
  struct Row {
    const oskel::fltSemantics *sem;
    // pos and neg are the patterns expected for a NaN of either sign. The FNUZ formats have a
    // single NaN, so asking for a negative one has to give 0x80 again.
    uint64_t pos, neg;
  } rows[] = {
      {&APFloat::Float8E5M2(), 0x7e, 0xfe},
      {&APFloat::Float8E4M3FN(), 0x7f, 0xff},
      {&APFloat::Float8E5M2FNUZ(), 0x80, 0x80},
      {&APFloat::Float8E4M3FNUZ(), 0x80, 0x80},
  };
  for (const Row &r : rows) {
    APFloat p(*r.sem), n(*r.sem);
    p.makeNaN(false, false, nullptr);
    n.makeNaN(false, true, nullptr);
    EXPECT_EQ(lowBits(p), r.pos) << r.sem->name;
    EXPECT_EQ(lowBits(n), r.neg) << r.sem->name;
    EXPECT_TRUE(APFloat(*r.sem, APInt(8, r.neg)).isNaN());
  }
}

TEST(APFloatSmallFormats, SaturateWhereThereIsNoInfinity) {
  struct Row {
    const oskel::fltSemantics *sem;
    // Follows from the top finite pattern. Float8E4M3FN gives all ones to NaN, which leaves 1.75 *
    // 2^8 = 448, while Float6E2M3FN uses every pattern for numbers and reaches 1.875 * 2^2 = 7.5.
    double largest;
  } rows[] = {
      {&APFloat::Float8E4M3FN(), 448},   {&APFloat::Float8E5M2FNUZ(), 57344},
      {&APFloat::Float8E4M3FNUZ(), 240}, {&APFloat::Float6E2M3FN(), 7.5},
      {&APFloat::Float6E3M2FN(), 28},    {&APFloat::Float4E2M1FN(), 6},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.sem->name);
    APFloat big = APFloat::getLargest(*r.sem);
    EXPECT_EQ(big.convertToDouble(), r.largest);
    APFloat x = big;
    // Doubling the largest value, 448 + 448 for Float8E4M3FN, must report the overflow and still
    // leave the largest value behind.
    EXPECT_EQ(x.add(big, APFloat::rmNearestTiesToEven), Status::opOverflow | Status::opInexact);
    EXPECT_TRUE(x.bitwiseIsEqual(big));
    APFloat one = APFloat::getOne(*r.sem);
    APFloat d = one;
    EXPECT_EQ(d.divide(APFloat::getZero(*r.sem), APFloat::rmNearestTiesToEven),
              Status::opDivByZero);
    EXPECT_TRUE(d.bitwiseIsEqual(big));
    EXPECT_TRUE(APFloat::getInf(*r.sem, true).bitwiseIsEqual(APFloat::getLargest(*r.sem, true)));
    APFloat text(*r.sem);
    // ok() says only that the text was parsed; the overflow shows in the value. 1e10 is above
    // every largest value in the table.
    ASSERT_TRUE(text.convertFromString("1e10", APFloat::rmNearestTiesToEven).ok());
    EXPECT_TRUE(text.bitwiseIsEqual(big));
    if (!APFloatBase::semanticsHasNaN(*r.sem)) {
      APFloat z = APFloat::getZero(*r.sem);
      // Without a NaN the status is the sole sign that 0/0 was invalid, so a caller that ignores
      // it sees an ordinary zero.
      EXPECT_EQ(z.divide(APFloat::getZero(*r.sem), APFloat::rmNearestTiesToEven),
                Status::opInvalidOp);
      EXPECT_TRUE(z.isZero());
    }
    if (!APFloatBase::semanticsHasSignedZero(*r.sem)) {
      APFloat nz = APFloat::getZero(*r.sem);
      nz.changeSign();
      EXPECT_FALSE(nz.isNegative());
      // -1 * 0 would be -0 elsewhere. In these formats the pattern with just the sign bit is the
      // NaN, so a product that kept the sign would turn into one; the result must be all zero
      // bits.
      APFloat prod = APFloat::getOne(*r.sem, true);
      prod.multiply(APFloat::getZero(*r.sem), APFloat::rmNearestTiesToEven);
      EXPECT_EQ(lowBits(prod), 0u);
    }
  }
}

TEST(APFloatConversions, ToIntegerEdges) {
  // The range is judged after rounding. -2147483648.5 toward zero becomes the 32-bit minimum and
  // is merely inexact; toward negative it becomes -2147483649 and is invalid. 255.5 ties to even
  // is 256, too large for 8 bits, so it saturates to 255. A NaN gives 0.
  struct Row {
    double in;
    unsigned width;
    bool isSigned;
    RoundingMode rm;
    // Compared for widths up to 64 only; the 128-bit row is checked against 2^100 instead.
    int64_t out;
    Status st;
  } rows[] = {
      {2147483647.0, 32, true, RoundingMode::TowardZero, 2147483647, Status::opOK},
      {2147483648.0, 32, true, RoundingMode::TowardZero, 2147483647, Status::opInvalidOp},
      {-2147483648.0, 32, true, RoundingMode::TowardZero, -2147483648LL, Status::opOK},
      {-2147483648.5, 32, true, RoundingMode::TowardZero, -2147483648LL, Status::opInexact},
      {-2147483648.5, 32, true, RoundingMode::TowardNegative, -2147483648LL, Status::opInvalidOp},
      {-0.5, 8, false, RoundingMode::TowardZero, 0, Status::opInexact},
      {-1.0, 8, false, RoundingMode::TowardZero, 0, Status::opInvalidOp},
      {255.5, 8, false, RoundingMode::NearestTiesToEven, 255, Status::opInvalidOp},
      {254.5, 8, false, RoundingMode::NearestTiesToEven, 254, Status::opInexact},
      {NAN, 16, true, RoundingMode::TowardZero, 0, Status::opInvalidOp},
      {-INFINITY, 16, true, RoundingMode::TowardZero, -32768, Status::opInvalidOp},
      {0x1p100, 128, false, RoundingMode::TowardZero, 0, Status::opOK},
  };
  for (const Row &r : rows) {
    APInt v(r.width, 0);
    bool exact;
    Status st = APFloat(r.in).convertToInteger(v, r.isSigned, r.rm, &exact);
    EXPECT_EQ(st, r.st) << r.in;
    // The extension has to follow the signedness: an unsigned 8-bit 255 read with sign extension
    // would come out as -1.
    if (r.width <= 64)
      EXPECT_EQ(r.isSigned ? v.getSExtValue() : int64_t(v.getZExtValue()), r.out) << r.in;
    else
      EXPECT_EQ(v, APInt::getOneBitSet(128, 100));
  }
}

TEST(APFloatConversions, WideIntegersRoundOnce) {
  // 2^999 + 1 in 1000 bits: the top and bottom bits are set, with far more zeros between them than
  // a double can hold.
  APInt big = APInt::getOneBitSet(1000, 999) + APInt(1000, 1);
  APFloat d(APFloat::IEEEdouble());
  EXPECT_EQ(d.convertFromAPInt(big, false, APFloat::rmNearestTiesToEven), Status::opInexact);
  EXPECT_EQ(d.convertToDouble(), std::ldexp(1.0, 999));
  EXPECT_EQ(d.convertFromAPInt(big, false, APFloat::rmTowardPositive), Status::opInexact);
  // Rounding up must notice the lone 1 that lies 999 places below the leading bit. Code that
  // looked just at the bits next to the cut would return 2^999.
  EXPECT_EQ(d.convertToDouble(), std::nextafter(std::ldexp(1.0, 999), INFINITY));
  // Read as signed, the same bits are a negative number.
  EXPECT_EQ(d.convertFromAPInt(big, true, APFloat::rmNearestTiesToEven), Status::opInexact);
  // Two's complement takes 2^1000 away: 2^999 + 1 - 2^1000 = -2^999 + 1, and the nearest double to
  // that is -2^999.
  EXPECT_EQ(d.convertToDouble(), -std::ldexp(1.0, 999));
  EXPECT_EQ(
      d.convertFromAPInt(APInt::getOneBitSet(1100, 1024), false, APFloat::rmNearestTiesToEven),
      Status::opOverflow | Status::opInexact);
  EXPECT_TRUE(d.isInfinity());
  // A 1-bit integer 1 read as signed is -1.
  EXPECT_EQ(d.convertFromAPInt(APInt(1, 1), true, APFloat::rmNearestTiesToEven), Status::opOK);
  EXPECT_EQ(d.convertToDouble(), -1.0);
  APFloat f(APFloat::IEEEsingle());
  // 2^24 + 1 needs 25 significant bits and single has 24, so even this narrow integer has to
  // round.
  EXPECT_EQ(f.convertFromAPInt(APInt(32, (1u << 24) + 1), true, APFloat::rmNearestTiesToEven),
            Status::opInexact);
}

TEST(APFloatArithmetic, ModAndRemainderMatchTheHost) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 200000; ++i) {
    // rng() >> 11 is a 53-bit integer and converts exactly. The scale runs from 2^-153 to 2^46 for
    // both operands, so the quotient can approach 2^252 and the reduction has to work far beyond
    // one significand's width.
    double a = std::ldexp(double(rng() >> 11), int(rng() % 200) - 100 - 53);
    // Setting the low bit keeps b away from zero, where both operations would give NaN.
    double b = std::ldexp(double((rng() >> 11) | 1), int(rng() % 200) - 100 - 53);
    if (rng() & 1)
      a = -a;
    if (rng() & 1)
      b = -b;
    APFloat x(a), y(a);
    // mod cuts the quotient toward zero and remainder rounds it to the nearest integer: for 5 and
    // 3 they give 2 and -1. Both results are exact, so the host can be matched bit for bit,
    // including the sign of a zero.
    x.mod(APFloat(b));
    y.remainder(APFloat(b));
    ASSERT_EQ(lowBits(x), std::bit_cast<uint64_t>(std::fmod(a, b))) << a << " " << b;
    ASSERT_EQ(lowBits(y), std::bit_cast<uint64_t>(std::remainder(a, b))) << a << " " << b;
  }
}

TEST(APFloatArithmetic, QuadFusedMultiplyAddIsSingleRounding) {
  // (1 + 2^-112)(1 - 2^-112) - 1 = -2^-224, lost entirely by a separate multiply.
  APFloat e = scalbn(APFloat::getOne(Quad), -112, APFloat::rmNearestTiesToEven);
  // Quad has 113 significant bits, so 2^-112 is the ulp of 1 and both operands are exact. A
  // rounding here would spoil the identity being tested.
  APFloat a = APFloat::getOne(Quad) + e, b = APFloat::getOne(Quad) - e;
  APFloat r = a;
  EXPECT_EQ(r.fusedMultiplyAdd(b, APFloat::getOne(Quad, true), APFloat::rmNearestTiesToEven),
            Status::opOK);
  EXPECT_TRUE(
      r.bitwiseIsEqual(scalbn(APFloat::getOne(Quad, true), -224, APFloat::rmNearestTiesToEven)));
  APFloat sep = a * b;
  sep.subtract(APFloat::getOne(Quad), APFloat::rmNearestTiesToEven);
  EXPECT_TRUE(sep.isZero());
  // Exact cancellation gives +0, or -0 when rounding toward negative.
  APFloat c = APFloat::getOne(Quad);
  c.fusedMultiplyAdd(APFloat::getOne(Quad), APFloat::getOne(Quad, true), APFloat::rmTowardNegative);
  EXPECT_TRUE(c.isNegZero());
}

TEST(APFloatCompare, OrderAndEquality) {
  APFloat nan = APFloat::getNaN(APFloat::IEEEdouble()), pz(0.0), nz(-0.0), one(1.0),
          inf{double(INFINITY)};
  EXPECT_EQ(nan.compare(nan), APFloat::cmpUnordered);
  EXPECT_EQ(pz.compare(nz), APFloat::cmpEqual);
  EXPECT_FALSE(pz.bitwiseIsEqual(nz));
  EXPECT_EQ(one.compare(inf), APFloat::cmpLessThan);
  EXPECT_EQ((-inf).compare(-one), APFloat::cmpLessThan);
  EXPECT_EQ(APFloat(-2.0).compare(-one), APFloat::cmpLessThan);
  EXPECT_EQ(hash_value(APFloat(1.5)), hash_value(APFloat(1.5)));
  // Hashing follows bitwiseIsEqual() and not compare(): the two zeros compare equal yet hash
  // apart, so a hashed container of these values needs the bitwise test as its equality.
  EXPECT_NE(hash_value(pz), hash_value(nz));
  // The format takes part in the hash, so the same number in double and in single gives different
  // keys.
  EXPECT_NE(hash_value(APFloat(1.0)), hash_value(APFloat(1.0f)));
}

TEST(APFloatArithmetic, NextAndExponentHelpers) {
  APFloat s = APFloat::getSmallest(APFloat::IEEEdouble());
  APFloat z = s;
  // The argument true steps down and false steps up. From the smallest positive value the walk
  // goes to +0 and then straight to the smallest negative one, without stopping at -0.
  z.next(true);
  EXPECT_TRUE(z.isPosZero());
  z.next(true);
  EXPECT_TRUE(z.bitwiseIsEqual(APFloat::getSmallest(APFloat::IEEEdouble(), true)));
  APFloat l = APFloat::getLargest(APFloat::IEEEdouble());
  l.next(false);
  EXPECT_TRUE(l.isPosInfinity());
  EXPECT_EQ(ilogb(APFloat(8.0)), 3);
  // The exponent is that of the value, 2^-1074, and not the -1022 that the subnormals of this
  // format share.
  EXPECT_EQ(ilogb(s), -1074);
  int e;
  // frexp returns a fraction in [0.5, 1), so 12 is 0.75 * 2^4; ilogb counts from [1, 2) and would
  // give 3 for the same number.
  APFloat m = frexp(APFloat(12.0), e, APFloat::rmNearestTiesToEven);
  EXPECT_EQ(e, 4);
  EXPECT_EQ(m.convertToDouble(), 0.75);
  EXPECT_EQ(scalbn(APFloat(1.0), 2000, APFloat::rmNearestTiesToEven).isInfinity(), true);
}

} // namespace

namespace {

TEST(APFloatArithmetic, OperandsOfAnotherFormatAreConvertedFirst) {
  APFloat d(0.1);
  d.add(APFloat(0.1f), APFloat::rmNearestTiesToEven);
  // 0.1f widened to double is not 0.1, so the sum shows whether the operand kept its own value.
  // Storing to a volatile double drops any extra precision the host may carry in registers.
  volatile double hostSum = 0.1 + double(0.1f);
  EXPECT_EQ(d.convertToDouble(), hostSum);
  APFloat q = APFloat::getOne(APFloat::IEEEquad());
  q.multiply(APFloat(3.0), APFloat::rmNearestTiesToEven);
  EXPECT_EQ(q.convertToDouble(), 3.0);
  APFloat dd = APFloat::getOne(APFloat::PPCDoubleDouble());
  // The multiplier is a single and the addend a double, so two different formats have to be
  // converted in one call: 1 * 2 + 0.5.
  dd.fusedMultiplyAdd(APFloat(2.0f), APFloat(0.5), APFloat::rmNearestTiesToEven);
  EXPECT_EQ(dd.convertToDouble(), 2.5);
}

} // namespace

namespace {

// Double-double values whose low part is not below half an ulp of the high part have no
// shortest text of their own; the others read back exactly.
bool canonicalPair(const APFloat &v) {
  if (&v.getSemantics() != &APFloat::PPCDoubleDouble())
    return true;
  // The low word of the pattern is the high double, as in the boundary table above.
  double hi = std::bit_cast<double>(lowBits(v)), lo = std::bit_cast<double>(highBits(v));
  // For a normal hi, 2^-54 * |hi| is below half an ulp: with hi = 1 the bound is 2^-54 and half an
  // ulp is 2^-53. The second test requires that adding lo rounds back to hi, which also covers the
  // closer spacing just below a power of two.
  return lo == 0 || (std::fabs(lo) <= std::ldexp(std::fabs(hi), -54) && hi + lo == hi);
}

// Random bit patterns of every format (NaN encodings, x87 patterns the hardware never makes,
// non-canonical double-doubles) through every operation: defined results, text that reads back,
// and NaN-free formats that never produce a NaN. The sanitizer build checks the rest.
TEST(APFloatRobustness, EveryPatternThroughEveryOperation) {
  std::mt19937_64 rng(2024);
  int rounds = kSanitized ? 300 : 2000;
  // Text of the wide formats at extreme exponents takes big-number work; fewer rounds there.
  for (int i = 0; i <= APFloatBase::S_MaxSemantics; ++i) {
    const oskel::fltSemantics &sem = APFloatBase::EnumToSemantics(APFloatBase::Semantics(i));
    SCOPED_TRACE(sem.name);
    // Formats wider than 64 bits get 200 rounds, or 30 under a sanitizer.
    int n = sem.sizeInBits > 64 ? rounds / 10 : rounds;
    for (int k = 0; k < n; ++k) {
      APFloat a = fromBits(sem, rng(), rng()), b = fromBits(sem, rng(), rng()),
              c = fromBits(sem, rng(), rng());
      // Random patterns of the wide formats practically never hit zero, so every fourth round
      // forces it to reach division, mod and remainder by zero.
      if (k % 4 == 0)
        b = APFloat::getZero(sem, rng() & 1);
      RoundingMode rm = kAllModes[rng() % 5];
      // The operations work in place, so each gets its own copy of a. The array size must match
      // the indices used below.
      APFloat r[] = {a, a, a, a, a, a, a, a, a};
      r[0].add(b, rm);
      r[1].subtract(b, rm);
      r[2].multiply(b, rm);
      r[3].divide(b, rm);
      r[4].fusedMultiplyAdd(b, c, rm);
      r[5].mod(b);
      r[6].remainder(b);
      r[7].roundToIntegral(rm);
      r[8].next(rng() & 1);
      for (const APFloat &x : r) {
        EXPECT_FALSE(!APFloatBase::semanticsHasNaN(sem) && x.isNaN());
        EXPECT_FALSE(!APFloatBase::semanticsHasInf(sem) && x.isInfinity());
      }
      for (int j = 0; j <= APFloatBase::S_MaxSemantics; ++j) {
        // convert() changes its object, so each target format starts from a fresh copy and never
        // from an already narrowed value.
        APFloat t = a;
        bool loses;
        t.convert(APFloatBase::EnumToSemantics(APFloatBase::Semantics(j)), rm, &loses);
      }
      // Widths of 1 to 130 bits cover the one-bit integer and both sides of the 64-bit and 128-bit
      // word boundaries.
      APInt iv(1 + unsigned(rng() % 130), 0);
      bool exact;
      a.convertToInteger(iv, rng() & 1, rm, &exact);
      (void)a.convertToHexString(unsigned(rng() % 40));
      (void)a.toScientificString(unsigned(rng() % 40));
      (void)hash_value(a);
      (void)a.compare(b);
      if (a.isFinite() && canonicalPair(a)) {
        APFloat back(sem);
        std::string text = a.toString();
        ASSERT_TRUE(back.convertFromString(text, APFloat::rmNearestTiesToEven).ok()) << text;
        // compare() and not the bits, because one value can have two patterns: an x87
        // pseudo-denormal equals the smallest normal but is encoded differently.
        EXPECT_EQ(back.compare(a), APFloat::cmpEqual) << text;
      }
    }
  }
}

} // namespace
