// Single and double arithmetic and conversions against the host FPU, in each rounding direction,
// on seeded random operands chosen to reach cancellation, ties, subnormals, overflow and NaNs.
#include "NumbersTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace numtest;

namespace {

// Compile-time opaque: keeps the host operation where the test puts it, after fesetround.
template <typename T> T opaque(T v) {
  // The empty asm claims to read and rewrite v in memory, so the compiler must treat the value as
  // unknown and can neither fold the operation nor reuse an earlier result.
  asm volatile("" : "+m"(v));
  return v;
}

template <typename T> struct Traits;
template <> struct Traits<float> {
  using Bits = uint32_t;
  static const oskel::fltSemantics &sem() { return APFloat::IEEEsingle(); }
  // mant counts the stored fraction bits without the implicit leading one, so the sign bit sits at
  // mant + expBits: 23 + 8 = 31 here, 52 + 11 = 63 for double.
  static constexpr int mant = 23, expBits = 8;
};
template <> struct Traits<double> {
  using Bits = uint64_t;
  static const oskel::fltSemantics &sem() { return APFloat::IEEEdouble(); }
  static constexpr int mant = 52, expBits = 11;
};

template <typename T> T fromRaw(typename Traits<T>::Bits b) { return std::bit_cast<T>(b); }

// Operands: uniform bit patterns (NaNs, infinities, subnormals included), values near 1,
// subnormals, and the edges of the range.
template <typename T> T randomOperand(std::mt19937_64 &rng) {
  using B = typename Traits<T>::Bits;
  constexpr int M = Traits<T>::mant, E = Traits<T>::expBits;
  B sign = B(rng() & 1) << (M + E);
  B frac = B(rng()) & ((B(1) << M) - 1);
  switch (rng() % 8) {
  case 0:
  case 1:
    // For single, an exponent field of all ones turns up about once in 256 uniform patterns.
    return fromRaw<T>(B(rng()));
  case 2:
  case 3: {
    B bias = (B(1) << (E - 1)) - 1;
    // The exponent field lands between bias - 20 and bias + 20, so magnitudes run from 2^-20 to
    // just under 2^21. The bias is at least 127, so the unsigned subtraction cannot wrap.
    B e = bias + B(rng() % 41) - 20;
    return fromRaw<T>(sign | (e << M) | frac);
  }
  case 4:
    // The exponent field stays zero. Shifting the fraction right by 0 to M - 1 places spreads the
    // leading bit over the whole subnormal range; without it nearly all draws would sit near the
    // top.
    return fromRaw<T>(sign | (frac >> (rng() % M)));
  case 5: {
    // The largest finite exponent field is one below all ones, 254 for single. The draw takes 252
    // to 254 or 1 to 3, so results overflow or underflow often.
    B maxE = (B(1) << E) - 2;
    B e = rng() & 1 ? maxE - B(rng() % 3) : B(1 + rng() % 3);
    return fromRaw<T>(sign | (e << M) | frac);
  }
  case 6: {
    // Few significant bits: exact results and ties are common.
    B e = (B(1) << (E - 1)) - 1 + B(rng() % 8);
    // Clears the low M - 0 to M - 4 fraction bits, which keeps at most the top four. With the
    // implicit one that makes at most five significant bits, so a product needs no more than ten
    // and is exact.
    B f = frac & ~((B(1) << (M - int(rng() % 5))) - 1);
    return fromRaw<T>(sign | (e << M) | f);
  }
  default: {
    const T specials[] = {T(0),
                          -T(0),
                          std::numeric_limits<T>::infinity(),
                          -std::numeric_limits<T>::infinity(),
                          std::numeric_limits<T>::max(),
                          std::numeric_limits<T>::min(),
                          std::numeric_limits<T>::denorm_min(),
                          T(1),
                          T(-1),
                          std::numeric_limits<T>::quiet_NaN(),
                          std::numeric_limits<T>::signaling_NaN()};
    return specials[rng() % (sizeof(specials) / sizeof(specials[0]))];
  }
  }
}

// A second operand close to the first, so sums cancel and products meet their bounds.
template <typename T> T nearOperand(T a, std::mt19937_64 &rng) {
  using B = typename Traits<T>::Bits;
  B b = std::bit_cast<B>(a);
  switch (rng() % 4) {
  case 0:
    // Flipping the top bit gives exactly -a, so a finite a plus this operand cancels to zero.
    return fromRaw<T>(b ^ (B(1) << (sizeof(B) * 8 - 1)));
  case 1:
    // The negated pattern moved by -2 to +2 steps: for a = 1.0f it lies within two of 0xbf800000.
    // The sum then loses nearly all its leading bits.
    return fromRaw<T>((b ^ (B(1) << (sizeof(B) * 8 - 1))) + B(rng() % 5) - 2);
  case 2:
    // Same sign, up to 999 steps further from zero, so here it is subtraction that cancels. Close
    // to the top of the range the step can run into infinity or the NaN patterns.
    return fromRaw<T>(b + B(rng() % 1000));
  default:
    return randomOperand<T>(rng);
  }
}

enum class Op { Add, Sub, Mul, Div, Fma };

// Runs op in whatever rounding direction the caller has set. Both the operands and the result pass
// through opaque, so the operation happens at run time between the caller's fenv calls. c is read
// for Fma alone.
template <typename T> T hostOp(Op op, T a, T b, T c) {
  switch (op) {
  case Op::Add:
    return opaque(opaque(a) + opaque(b));
  case Op::Sub:
    return opaque(opaque(a) - opaque(b));
  case Op::Mul:
    return opaque(opaque(a) * opaque(b));
  case Op::Div:
    return opaque(opaque(a) / opaque(b));
  case Op::Fma:
    return opaque(std::fma(opaque(a), opaque(b), opaque(c)));
  }
  return T(0);
}

template <typename T>
Status softOp(Op op, APFloat &x, const APFloat &y, const APFloat &z, RoundingMode rm) {
  switch (op) {
  case Op::Add:
    return x.add(y, rm);
  case Op::Sub:
    return x.subtract(y, rm);
  case Op::Mul:
    return x.multiply(y, rm);
  case Op::Div:
    return x.divide(y, rm);
  case Op::Fma:
    return x.fusedMultiplyAdd(y, z, rm);
  }
  return Status::opOK;
}

// The sanitizer setting is tested first, so a build that is both sanitized and optimised takes the
// small count. runArithmetic applies the count once per rounding mode.
int caseCount() { return kSanitized ? 20000 : kOptimized ? 1000000 : 100000; }

struct OpCase {
  Op op;
  const char *name;
};

class HardwareArithmetic : public ::testing::TestWithParam<OpCase> {};

// The seed fixes the operand sequence, so a reported failure can be replayed. The failure limit is
// kept per mode: a broken direction stops early and the remaining ones still run.
template <typename T> void runArithmetic(Op op, uint64_t seed) {
  using B = typename Traits<T>::Bits;
  std::mt19937_64 rng(seed);
  for (const HostMode &mode : kHostModes) {
    int failures = 0;
    for (int i = 0; i < caseCount() && failures < 5; ++i) {
      T a = randomOperand<T>(rng), b = rng() & 1 ? nearOperand<T>(a, rng) : randomOperand<T>(rng);
      // Half the time c is the negated, already rounded product, so a fused a * b + c leaves just
      // the rounding error of that product. Multiplying and adding in two roundings would give
      // zero there.
      T c = rng() & 1 ? -hostOp(Op::Mul, a, b, T(0)) : randomOperand<T>(rng);
      std::fesetround(mode.fenv);
      // Must come after the operands are drawn, because the multiplication that prepares c can
      // raise flags of its own.
      std::feclearexcept(FE_ALL_EXCEPT);
      T want = hostOp(op, a, b, c);
      int flags = std::fetestexcept(FE_ALL_EXCEPT);
      // Back to nearest before any APFloat work, so the software path and the next draw of c do
      // not run in the tested direction.
      std::fesetround(FE_TONEAREST);
      APFloat x(a), y(b), z(c);
      Status st = softOp<T>(op, x, y, z, mode.rm);
      bool anyNaN = std::isnan(a) || std::isnan(b) || (op == Op::Fma && std::isnan(c));
      // Comparing patterns instead of values tells +0 from -0, which == would not.
      B got = B(lowBits(x)), exp = std::bit_cast<B>(want);
      if (std::isnan(want)) {
        // Which NaN comes back is the NaN rule's business, tested on its own.
        if (!x.isNaN()) {
          ADD_FAILURE() << mode.name << " expected NaN for " << std::hexfloat << a << " " << b
                        << " " << c;
          ++failures;
        }
      } else if (got != exp) {
        ADD_FAILURE() << mode.name << " " << std::hexfloat << a << " op " << b << " (" << c
                      << "): got " << x.convertToDouble() << " want " << double(want);
        ++failures;
      }
      // With a NaN operand the fma flags are not compared: IEEE 754 leaves it to the
      // implementation whether zero times infinity plus a quiet NaN raises invalid. The result
      // itself has been checked above.
      if (!(anyNaN && op == Op::Fma) && unsigned(st) != statusFromFenv(flags)) {
        ADD_FAILURE() << mode.name << " flags for " << std::hexfloat << a << " op " << b << " ("
                      << c << "): got " << statusText(st) << " want "
                      << statusText(statusFromFenv(flags));
        ++failures;
      }
    }
  }
}

TEST_P(HardwareArithmetic, SingleMatchesHost) {
  // Adding the operation's number gives each one its own sequence, 1000 for Add up to 1004 for
  // Fma; the double test starts at 2000.
  runArithmetic<float>(GetParam().op, 1000 + int(GetParam().op));
}
TEST_P(HardwareArithmetic, DoubleMatchesHost) {
  runArithmetic<double>(GetParam().op, 2000 + int(GetParam().op));
}

INSTANTIATE_TEST_SUITE_P(Ops, HardwareArithmetic,
                         ::testing::Values(OpCase{Op::Add, "add"}, OpCase{Op::Sub, "sub"},
                                           OpCase{Op::Mul, "mul"}, OpCase{Op::Div, "div"},
                                           OpCase{Op::Fma, "fma"}),
                         [](const ::testing::TestParamInfo<OpCase> &info) {
                           return std::string(info.param.name);
                         });

// roundToIntegral against the host's rounding and against the general path (the same value
// widened to quad): the same result, and the same status, inexact exactly when the value moved.
// NaNs come back quiet with sign and payload, invalid only when signalling.
template <typename T> void runRoundToIntegral(uint64_t seed) {
  using B = typename Traits<T>::Bits;
  // The top fraction bit marks a quiet NaN: 0x00400000 for single. Setting it turns 0x7fa00000
  // into 0x7fe00000 and leaves the other bits alone.
  constexpr B quietBit = B(1) << (Traits<T>::mant - 1);
  std::mt19937_64 rng(seed);
  // A tenth of the usual count, since each operand is rounded in all the modes and again through
  // quad.
  for (int i = 0; i < caseCount() / 10; ++i) {
    T a = randomOperand<T>(rng);
    B bits = std::bit_cast<B>(a);
    for (RoundingMode rm : kAllModes) {
      APFloat x(a);
      Status st = x.roundToIntegral(rm);
      if (std::isnan(a)) {
        ASSERT_EQ(B(lowBits(x)), bits | quietBit) << std::hex << bits;
        ASSERT_EQ(st, bits & quietBit ? Status::opOK : Status::opInvalidOp) << std::hex << bits;
        continue;
      }
      T want = hostRound(a, rm);
      ASSERT_EQ(B(lowBits(x)), std::bit_cast<B>(want)) << std::hexfloat << a << " mode " << int(rm);
      // An infinity equals its own rounding and must report opOK. For -0.5 rounded up, want is -0
      // and differs from a, so the status is inexact.
      ASSERT_EQ(st, want == a ? Status::opOK : Status::opInexact)
          << std::hexfloat << a << " mode " << int(rm);
      APFloat wide(a);
      bool loses;
      wide.convert(APFloat::IEEEquad(), APFloat::rmNearestTiesToEven, &loses);
      ASSERT_EQ(wide.roundToIntegral(rm), st) << std::hexfloat << a << " mode " << int(rm);
      // Narrowing cannot round: below 2^24 every integer fits single, and from there on a single
      // is already integral, so its rounding is itself. The same holds for double at 2^53.
      wide.convert(Traits<T>::sem(), APFloat::rmNearestTiesToEven, &loses);
      ASSERT_TRUE(wide.bitwiseIsEqual(x)) << std::hexfloat << a << " mode " << int(rm);
    }
  }
}

TEST(HardwareRounding, SingleToIntegral) { runRoundToIntegral<float>(3000); }
TEST(HardwareRounding, DoubleToIntegral) { runRoundToIntegral<double>(3001); }

TEST(HardwareConversions, DoubleToSingleAndBack) {
  std::mt19937_64 rng(77);
  for (const HostMode &mode : kHostModes) {
    for (int i = 0; i < caseCount(); ++i) {
      double d = randomOperand<double>(rng);
      // rng() >> 12 fills the 52 fraction bits under the exponent of 1.0, giving a value in [1,
      // 2). Scaling by 2^-150 to 2^149 crosses both ends of single's range, which a uniform double
      // seldom comes near.
      if (rng() % 3 == 0)
        d = std::ldexp(std::bit_cast<double>((rng() >> 12) | 0x3ff0000000000000ull),
                       int(rng() % 300) - 150);
      std::fesetround(mode.fenv);
      std::feclearexcept(FE_ALL_EXCEPT);
      float want = opaque(float(opaque(d)));
      int flags = std::fetestexcept(FE_ALL_EXCEPT);
      std::fesetround(FE_TONEAREST);
      APFloat x(d);
      bool loses;
      Status st = x.convert(APFloat::IEEEsingle(), mode.rm, &loses);
      if (std::isnan(want)) {
        ASSERT_TRUE(x.isNaN());
        // The host keeps the top payload bits and sign, and quiets: so does the NaN rule.
        ASSERT_EQ(uint32_t(lowBits(x)), std::bit_cast<uint32_t>(want)) << std::hexfloat << d;
      } else {
        ASSERT_EQ(uint32_t(lowBits(x)), std::bit_cast<uint32_t>(want))
            << mode.name << " " << std::hexfloat << d;
      }
      ASSERT_EQ(unsigned(st), statusFromFenv(flags)) << mode.name << " " << std::hexfloat << d;
      APFloat back(want);
      back.convert(APFloat::IEEEdouble(), mode.rm, &loses);
      // Widening is exact, so the rounding mode passed above cannot affect this comparison.
      ASSERT_EQ(lowBits(back), std::bit_cast<uint64_t>(double(want)));
    }
  }
}

TEST(HardwareConversions, IntegersToFloats) {
  std::mt19937_64 rng(78);
  for (const HostMode &mode : kHostModes) {
    for (int i = 0; i < caseCount(); ++i) {
      // The random shift varies the bit length from 64 down to 1, so short integers that convert
      // exactly occur beside long ones that must round.
      uint64_t u = rng() >> (rng() % 64);
      int64_t s = int64_t(rng()) >> (rng() % 64);
      std::fesetround(mode.fenv);
      double ud = opaque(double(opaque(u))), sd = opaque(double(opaque(s)));
      float uf = opaque(float(opaque(u))), sf = opaque(float(opaque(s)));
      std::fesetround(FE_TONEAREST);
      APFloat a(APFloat::IEEEdouble()), b(APFloat::IEEEdouble()), c(APFloat::IEEEsingle()),
          e(APFloat::IEEEsingle());
      a.convertFromAPInt(APInt(64, u), false, mode.rm);
      // The APInt carries the two's complement bits alone; the true argument is what makes them a
      // negative number.
      b.convertFromAPInt(APInt(64, uint64_t(s)), true, mode.rm);
      c.convertFromAPInt(APInt(64, u), false, mode.rm);
      e.convertFromAPInt(APInt(64, uint64_t(s)), true, mode.rm);
      ASSERT_EQ(lowBits(a), std::bit_cast<uint64_t>(ud)) << mode.name << " u " << u;
      ASSERT_EQ(lowBits(b), std::bit_cast<uint64_t>(sd)) << mode.name << " s " << s;
      ASSERT_EQ(uint32_t(lowBits(c)), std::bit_cast<uint32_t>(uf)) << mode.name << " u " << u;
      ASSERT_EQ(uint32_t(lowBits(e)), std::bit_cast<uint32_t>(sf)) << mode.name << " s " << s;
    }
  }
}

TEST(HardwareConversions, FloatsToIntegers) {
  std::mt19937_64 rng(79);
  for (const HostMode &mode : kHostModes) {
    for (int i = 0; i < caseCount(); ++i) {
      // Magnitudes run from 2^-8 to below 2^62, so each rounded value fits a long long, and both
      // pure fractions and large integral values occur.
      double d = std::ldexp(std::bit_cast<double>((rng() >> 12) | 0x3ff0000000000000ull),
                            int(rng() % 70) - 8);
      if (rng() & 1)
        d = -d;
      std::fesetround(mode.fenv);
      std::feclearexcept(FE_ALL_EXCEPT);
      // llrint follows the current rounding direction, where a cast would truncate, so it has to
      // run before the mode is restored.
      long long want = std::llrint(opaque(d));
      bool invalid = std::fetestexcept(FE_INVALID);
      std::fesetround(FE_TONEAREST);
      APInt got(64, 0);
      bool exact;
      Status st = APFloat(d).convertToInteger(got, true, mode.rm, &exact);
      if (invalid) {
        ASSERT_TRUE(st & Status::opInvalidOp) << d;
        continue;
      }
      ASSERT_EQ(got.getSExtValue(), want) << mode.name << " " << std::hexfloat << d;
      // double(want) is exact: from 2^53 up d is already integral, and below that the integer fits
      // 53 bits. For d = -0.5 rounded to 0 the two differ, so exact must be false.
      ASSERT_EQ(exact, double(want) == d) << d;
    }
  }
}

} // namespace
