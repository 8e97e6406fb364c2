// The exact float rules (absolute value, sign transfer, ceiling, floor, round-to-even) and the
// category tests, over every bit pattern of the formats of 16 bits and fewer, against a reference
// that decodes the patterns itself and computes in single precision (exact after widening).
// NaN rule: an exact operation hands a NaN back quiet with its payload; the sign operations keep
// quietness too.
#include "ElementRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using oskel::APFloat;
using oskel::APFloatBase;
using oskel::APInt;
using namespace vorn::math::rules;

// Where a format keeps its NaNs. IEEE: exponent all ones with a non-zero mantissa, a zero mantissa
// there being infinity. AllOnes: exponent and mantissa both all ones, in either sign, and no
// infinity. NegativeZero: the one pattern with nothing but the sign bit set, so there is no -0 and
// no infinity. None: every pattern is a finite number.
enum class NaNs { IEEE, AllOnes, NegativeZero, None };

// A small format as the test reads it: field widths, bias and where its NaNs are.
struct Format {
  const char *name;
  const oskel::fltSemantics &(*sem)();
  unsigned expBits, manBits;
  int bias;
  NaNs nans;
  unsigned width() const { return 1 + expBits + manBits; }
  // The masks follow from the field widths, with the mantissa lowest and the sign on top. For
  // f8E4M3FN (4 exponent and 3 mantissa bits) they are 0x80, 0x78 and 0x07.
  uint32_t signMask() const { return 1u << (expBits + manBits); }
  uint32_t expMask() const { return ((1u << expBits) - 1) << manBits; }
  uint32_t manMask() const { return (1u << manBits) - 1; }
};

// The tests sweep 2^width patterns per row. The widest row is tf32 with 1 + 8 + 10 = 19 bits, or
// 524288 patterns. A wrong width or bias here makes the reference wrong, not the rule under test.
const Format kFormats[] = {
    {"f16", &APFloatBase::IEEEhalf, 5, 10, 15, NaNs::IEEE},
    {"bf16", &APFloatBase::BFloat, 8, 7, 127, NaNs::IEEE},
    {"tf32", &APFloatBase::FloatTF32, 8, 10, 127, NaNs::IEEE},
    {"f8E5M2", &APFloatBase::Float8E5M2, 5, 2, 15, NaNs::IEEE},
    {"f8E4M3FN", &APFloatBase::Float8E4M3FN, 4, 3, 7, NaNs::AllOnes},
    {"f8E5M2FNUZ", &APFloatBase::Float8E5M2FNUZ, 5, 2, 16, NaNs::NegativeZero},
    {"f8E4M3FNUZ", &APFloatBase::Float8E4M3FNUZ, 4, 3, 8, NaNs::NegativeZero},
    {"f6E2M3FN", &APFloatBase::Float6E2M3FN, 2, 3, 1, NaNs::None},
    {"f6E3M2FN", &APFloatBase::Float6E3M2FN, 3, 2, 3, NaNs::None},
    {"f4E2M1FN", &APFloatBase::Float4E2M1FN, 2, 1, 1, NaNs::None},
};

// What one pattern means. At most one of the four flags is set, and a normal number sets none of
// them.
struct Decoded {
  bool nan = false, inf = false, subnormal = false, zero = false;
  float value = 0; // exact; meaningless for NaN
};

// Takes the special patterns out first, then computes mantissa times a power of two. Example: f16
// 0xC100 has e = 16 and m = 256, so the magnitude is (256 + 1024) * 2^(16 - 15 - 10) = 2.5 and the
// sign makes it -2.5.
Decoded decode(const Format &f, uint32_t bits) {
  Decoded d;
  bool neg = bits & f.signMask();
  uint32_t e = (bits & f.expMask()) >> f.manBits, m = bits & f.manMask();
  bool expAllOnes = e == (1u << f.expBits) - 1;
  switch (f.nans) {
  case NaNs::IEEE:
    if (expAllOnes) {
      (m ? d.nan : d.inf) = true;
      d.value = neg ? -INFINITY : INFINITY;
      return d;
    }
    break;
  case NaNs::AllOnes:
    // The other patterns with a full exponent are ordinary numbers here: 0x7E in f8E4M3FN is 14 *
    // 2^(15 - 7 - 3) = 448.
    if (expAllOnes && m == f.manMask()) {
      d.nan = true;
      return d;
    }
    break;
  case NaNs::NegativeZero:
    // This has to be caught before the general path, which would read the pattern as -0.
    if (bits == f.signMask()) {
      d.nan = true;
      return d;
    }
    break;
  case NaNs::None:
    break;
  }
  // Exponent field 0 has no hidden bit and scales as field 1 does, so pattern 1 of f6E2M3FN is 1 *
  // 2^(1 - 1 - 3) = 0.125. The formats in the table have at most 11 significant bits and no wider
  // exponent than single precision, so the result is exact.
  float mag = e == 0 ? std::ldexp(float(m), 1 - f.bias - int(f.manBits))
                     : std::ldexp(float(m | (1u << f.manBits)), int(e) - f.bias - int(f.manBits));
  d.zero = e == 0 && m == 0;
  d.subnormal = e == 0 && m != 0;
  // Negation, unlike a subtraction from zero, turns a zero magnitude into -0, which the bitwise
  // comparisons rely on.
  d.value = neg ? -mag : mag;
  return d;
}

uint32_t patternOf(const APFloat &x) { return uint32_t(x.bitcastToAPInt().getZExtValue()); }

APFloat make(const Format &f, uint32_t bits) { return APFloat(f.sem(), APInt(f.width(), bits)); }

// What an exact rounding gives back for a NaN pattern: the same NaN, quiet.
uint32_t quietNaN(const Format &f, uint32_t bits) {
  // The top mantissa bit marks a quiet NaN in the IEEE layouts, so f16 0x7C01 becomes 0x7E01. In
  // the other layouts a NaN has no signalling form and its pattern stays as it is.
  return f.nans == NaNs::IEEE ? bits | (1u << (f.manBits - 1)) : bits;
}

float largest(const Format &f) {
  // Walks down from the highest positive pattern and stops at the first finite one, so the loop
  // needs no lower bound. For f16 it passes the NaNs and infinity from 0x7FFF to 0x7C00 and stops
  // at 0x7BFF, which is 65504.
  for (uint32_t b = f.signMask() - 1;; --b) {
    Decoded d = decode(f, b);
    if (!d.nan && !d.inf)
      return d.value;
  }
}

// A reference result of single precision in the format: formats without -0 give +0, and formats
// without infinity saturate at their largest value (ceil(7.5) in E2M3 has no 8 to give).
float inFormat(const Format &f, float v) {
  // The comparison holds for -0 as well, which is the case it is here for.
  if (v == 0 && f.nans == NaNs::NegativeZero)
    return 0.0f;
  // copysign keeps the direction: floor(-7.5) in f6E2M3FN is -8 by the reference and becomes -7.5.
  if (f.nans == NaNs::None && std::fabs(v) > largest(f))
    return std::copysign(largest(f), v);
  return v;
}

std::string hex(uint32_t v) {
  std::ostringstream os;
  os << "0x" << std::hex << v;
  return os.str();
}

// The result of an exact rule on a value of the format: either a NaN pattern that must match
// exactly, or a value that must match the single-precision reference bit for bit (sign of zero
// included).
void expectResult(const Format &f, uint32_t in, const std::optional<APFloat> &got, bool wantNaN,
                  uint32_t nanPattern, float value, const char *what) {
  // A failed ASSERT leaves this helper but not the test that called it, so the callers look at
  // HasFailure() after their calls.
  ASSERT_TRUE(got) << what << " declined " << f.name << " " << hex(in);
  ASSERT_EQ(&got->getSemantics(), &f.sem()) << what;
  uint32_t out = patternOf(*got);
  if (wantNaN) {
    EXPECT_EQ(out, nanPattern) << what << " " << f.name << " " << hex(in);
    return;
  }
  Decoded d = decode(f, out);
  EXPECT_FALSE(d.nan) << what << " " << f.name << " " << hex(in);
  // Compared as bits because == would take +0 and -0 for equal.
  EXPECT_EQ(std::bit_cast<uint32_t>(d.value), std::bit_cast<uint32_t>(inFormat(f, value)))
      << what << " " << f.name << " " << hex(in) << " gave " << hex(out);
}

class SmallFormat : public ::testing::TestWithParam<Format> {};

TEST_P(SmallFormat, RoundingRulesOnEveryPattern) {
  const Format &f = GetParam();
  for (uint32_t b = 0; b < (1u << f.width()); ++b) {
    Decoded d = decode(f, b);
    APFloat x = make(f, b);
    expectResult(f, b, Ceil()(x), d.nan, quietNaN(f, b), std::ceil(d.value), "ceil");
    expectResult(f, b, Floor()(x), d.nan, quietNaN(f, b), std::floor(d.value), "floor");
    // nearbyint follows the host's rounding mode. The reference is round-to-even only while that
    // mode is the default, where 2.5 gives 2 and 3.5 gives 4.
    expectResult(f, b, RoundEven()(x), d.nan, quietNaN(f, b), std::nearbyint(d.value), "roundeven");
    // Stops at the first bad pattern, so that one broken rule does not report thousands of
    // failures.
    if (HasFailure())
      return;
  }
}

TEST_P(SmallFormat, AbsoluteValueOnEveryPattern) {
  const Format &f = GetParam();
  for (uint32_t b = 0; b < (1u << f.width()); ++b) {
    Decoded d = decode(f, b);
    // The sign bit of a NaN goes; the single NaN of the formats without -0 has none to lose.
    uint32_t nanPattern = f.nans == NaNs::NegativeZero ? b : b & ~f.signMask();
    expectResult(f, b, AbsF()(make(f, b)), d.nan, nanPattern, std::fabs(d.value), "absf");
    if (HasFailure())
      return;
  }
}

TEST_P(SmallFormat, CopySignOnEveryPatternAndSign) {
  const Format &f = GetParam();
  std::vector<uint32_t> signs;
  // Up to 8 bits the full square of patterns is cheap, at most 256 * 256 = 65536 pairs. For the
  // wider formats that would be billions, so a few sign sources stand for the rest.
  if (f.width() <= 8) {
    for (uint32_t b = 0; b < (1u << f.width()); ++b)
      signs.push_back(b);
  } else {
    // Zeros, ones, infinities and NaNs of both signs carry the sign for the 16-bit formats.
    uint32_t one = uint32_t(f.bias) << f.manBits;
    // For f16 these are 0, 0x3C00, infinity 0x7C00, the signalling NaN 0x7C01 and the quiet NaN
    // 0x7FFF, each also with the sign bit: ten sources. The formats that get here all use the IEEE
    // layout, so expMask() is infinity in them.
    for (uint32_t b : {0u, one, f.expMask(), f.expMask() | 1u, f.expMask() | f.manMask()})
      signs.insert(signs.end(), {b, b | f.signMask()});
  }
  for (uint32_t b = 0; b < (1u << f.width()); ++b) {
    Decoded d = decode(f, b);
    for (uint32_t s : signs) {
      // The one NaN of the formats without -0 has no sign to give.
      if (f.nans == NaNs::NegativeZero && s == f.signMask())
        continue;
      bool neg = s & f.signMask();
      // A NaN takes the new sign and keeps its other bits, with no quieting: f16 0x7C01 with a
      // negative source gives 0xFC01.
      uint32_t nanPattern =
          f.nans == NaNs::NegativeZero ? b : (b & ~f.signMask()) | (s & f.signMask());
      expectResult(f, b, CopySign()(make(f, b), make(f, s)), d.nan, nanPattern,
                   std::copysign(d.value, neg ? -1.0f : 1.0f), "copysign");
      if (HasFailure())
        return;
    }
  }
}

TEST_P(SmallFormat, CategoryTestsOnEveryPattern) {
  const Format &f = GetParam();
  for (uint32_t b = 0; b < (1u << f.width()); ++b) {
    Decoded d = decode(f, b);
    APFloat x = make(f, b);
    EXPECT_EQ(IsNaN::test(x), d.nan) << f.name << " " << hex(b);
    EXPECT_EQ(IsInf::test(x), d.inf) << f.name << " " << hex(b);
    EXPECT_EQ(IsFinite::test(x), !d.nan && !d.inf) << f.name << " " << hex(b);
    // Normal means finite with a non-zero exponent field, so zeros and subnormals are finite but
    // not normal.
    EXPECT_EQ(IsNormal::test(x), !d.nan && !d.inf && !d.zero && !d.subnormal)
        << f.name << " " << hex(b);
    if (HasFailure())
      return;
  }
}

// The row's name becomes the suffix of the test's name, so names in the table must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, SmallFormat, ::testing::ValuesIn(kFormats),
                         [](const auto &info) { return std::string(info.param.name); });

// Edge values named by the rules' contract, in the formats where they read naturally.
TEST(ExactRules, NamedValues) {
  auto f32 = [](const std::optional<APFloat> &r) { return r->convertToFloat(); };
  EXPECT_EQ(std::bit_cast<uint32_t>(f32(AbsF()(APFloat(-0.0f)))), 0u);
  EXPECT_EQ(f32(CopySign()(APFloat(3.0f), APFloat(-0.0f))), -3.0f);
  EXPECT_EQ(f32(CopySign()(APFloat(-3.0f), APFloat(std::nanf("")))), 3.0f);
  // Rounding a negative fraction up to zero keeps the sign, so the result is -0 and only its bits
  // can show that.
  EXPECT_EQ(std::bit_cast<uint32_t>(f32(Ceil()(APFloat(-0.5f)))), 0x80000000u);
  EXPECT_EQ(f32(Ceil()(APFloat(1.2f))), 2.0f);
  EXPECT_EQ(f32(Ceil()(APFloat(INFINITY))), INFINITY);
  EXPECT_EQ(f32(Floor()(APFloat(-0.5f))), -1.0f);
  EXPECT_EQ(std::bit_cast<uint32_t>(f32(Floor()(APFloat(0.7f)))), 0u);
  // Ties go to the even neighbour, in both directions: 2.5 falls to 2 and 3.5 rises to 4.
  for (auto [in, out] : {std::pair{2.5f, 2.0f}, {3.5f, 4.0f}, {-2.5f, -2.0f}, {0.5f, 0.0f}})
    EXPECT_EQ(std::bit_cast<uint32_t>(f32(RoundEven()(APFloat(in)))), std::bit_cast<uint32_t>(out))
        << in;
  APFloat half = APFloat::getOne(APFloatBase::IEEEhalf());
  // -2.5 in f16: sign, exponent 16, fraction .25
  APFloat minus25(APFloatBase::IEEEhalf(), APInt(16, 0xC100));
  std::optional<APFloat> a = AbsF()(minus25);
  ASSERT_TRUE(a);
  EXPECT_EQ(patternOf(*a), 0x4100u);
  EXPECT_EQ(&a->getSemantics(), &half.getSemantics());
  // A NaN with the sign bit set loses only that bit.
  APFloat negNaN(APFloatBase::IEEEsingle(), APInt(32, 0xFFC01234u));
  EXPECT_EQ(patternOf(*AbsF()(negNaN)), 0x7FC01234u);
  APFloat sNaN(APFloatBase::IEEEsingle(), APInt(32, 0xFF801234u));
  EXPECT_EQ(patternOf(*AbsF()(sNaN)), 0x7F801234u) << "the sign operations keep a signalling NaN";
  EXPECT_EQ(patternOf(*Ceil()(sNaN)), 0xFFC01234u) << "rounding quiets a signalling NaN";
}

// All 2^32 single-precision patterns, split over the machine's threads.
template <typename Check> void everySinglePattern(Check check) {
  // hardware_concurrency() may return 0 when the count is unknown, and a pool of no threads would
  // check nothing and pass.
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  // A thread writes to its own slots alone, so no lock is needed. The slots are read after the
  // joins.
  std::vector<uint64_t> failures(threads, 0), firstBad(threads, 0);
  const uint64_t total = uint64_t(1) << 32;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      // Neighbouring ranges share their boundary, so no pattern is lost to the division: three
      // threads split at 1431655765 and 2863311530. The counter has 64 bits because a 32-bit one
      // would wrap before reaching 2^32. The threads call the same check object at once, so it
      // must not change state.
      for (uint64_t b = total * t / threads; b < total * (t + 1) / threads; ++b)
        if (!check(uint32_t(b)) && failures[t]++ == 0)
          firstBad[t] = b;
    });
  for (std::thread &th : pool)
    th.join();
  for (unsigned t = 0; t < threads; ++t)
    EXPECT_EQ(failures[t], 0u) << "first failing pattern " << hex(uint32_t(firstBad[t]));
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The condition is nested under defined(__has_feature) because a preprocessor without that
// operator could not parse its use, even behind a false && on one line.
#define VORN_FOLD_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORN_FOLD_TEST_SANITIZED 1
#endif

// A run-time answer instead of an #if around the tests, so the exhaustive checks are still
// compiled in sanitizer builds and show up there as skipped.
bool sanitized() {
#ifdef VORN_FOLD_TEST_SANITIZED
  return true;
#else
  return false;
#endif
}

// A missing result, or one in another format, is turned into a fixed pattern for the caller to
// compare, so worker threads never dereference an empty optional.
uint32_t bitsOfSingle(const std::optional<APFloat> &r) {
  return r && &r->getSemantics() == &APFloatBase::IEEEsingle()
             ? std::bit_cast<uint32_t>(r->convertToFloat())
             : 0xDEADBEEF;
}

// Holds two implementations to one expected pattern: the rule on APFloat and its native float
// version. A NaN is not sent through the host function; the expected pattern is the input with
// quiet bit 0x00400000 set, so sign and payload must survive.
template <typename Rule> void checkRoundingExhaustively(float (*reference)(float)) {
  everySinglePattern([&](uint32_t b) {
    float x = std::bit_cast<float>(b);
    uint32_t want = std::isnan(x) ? b | 0x00400000u : std::bit_cast<uint32_t>(reference(x));
    return bitsOfSingle(Rule()(APFloat(x))) == want &&
           std::bit_cast<uint32_t>(*Rule::native(x)) == want;
  });
}

// The std functions are overloaded, so these wrappers give checkRoundingExhaustively plain
// functions of one signature to point to.
float hostCeil(float x) { return std::ceil(x); }
float hostFloor(float x) { return std::floor(x); }
float hostNearbyint(float x) { return std::nearbyint(x); }

TEST(SingleExhaustive, Ceil) {
  if (sanitized())
    GTEST_SKIP() << "2^32 soft-float roundings are too slow under the sanitizers";
  checkRoundingExhaustively<Ceil>(hostCeil);
}
TEST(SingleExhaustive, Floor) {
  if (sanitized())
    GTEST_SKIP() << "2^32 soft-float roundings are too slow under the sanitizers";
  checkRoundingExhaustively<Floor>(hostFloor);
}
TEST(SingleExhaustive, RoundEven) {
  if (sanitized())
    GTEST_SKIP() << "2^32 soft-float roundings are too slow under the sanitizers";
  checkRoundingExhaustively<RoundEven>(hostNearbyint);
}
TEST(SingleExhaustive, AbsF) {
  if (sanitized())
    GTEST_SKIP() << "2^32 soft-float values are too slow under the sanitizers";
  everySinglePattern([](uint32_t b) {
    float x = std::bit_cast<float>(b);
    // Clearing the sign is the whole expectation, NaNs included: a signalling NaN must not come
    // back quiet.
    uint32_t want = b & 0x7FFFFFFFu;
    return bitsOfSingle(AbsF()(APFloat(x))) == want &&
           std::bit_cast<uint32_t>(*AbsF::native(x)) == want;
  });
}
TEST(SingleExhaustive, CategoryTests) {
  if (sanitized())
    GTEST_SKIP() << "2^32 soft-float values are too slow under the sanitizers";
  everySinglePattern([](uint32_t b) {
    float x = std::bit_cast<float>(b);
    APFloat v(x);
    return IsNaN::test(v) == std::isnan(x) && IsInf::test(v) == std::isinf(x) &&
           IsFinite::test(v) == std::isfinite(x) && IsNormal::test(v) == std::isnormal(x);
  });
}

// Sampled in the wide formats: the sign rules and categories against the bit fields, the
// roundings against the independent IEEE vectors.
struct WideFormat {
  const char *name;
  const oskel::fltSemantics &(*sem)();
  // signBit is the index of the top bit, width - 1 in the rows below.
  unsigned width, signBit;
};
const WideFormat kWide[] = {
    {"f64", &APFloatBase::IEEEdouble, 64, 63},
    {"f80", &APFloatBase::x87DoubleExtended, 80, 79},
    {"f128", &APFloatBase::IEEEquad, 128, 127},
};

class WideFormatRules : public ::testing::TestWithParam<WideFormat> {};

// Random patterns; x87 ones made canonical (integer bit set exactly when the exponent is not 0).
APInt randomBits(std::mt19937_64 &gen, unsigned width) {
  uint64_t words[2] = {gen(), gen()};
  APInt bits(width, 2, words);
  if (width == 80)
    bits.setBitVal(63, bits.extractBitsAsZExtValue(15, 64) != 0);
  return bits;
}

TEST_P(WideFormatRules, SignRulesKeepEverythingButTheSign) {
  const WideFormat &w = GetParam();
  // The seed is fixed, so a failure repeats on the next run, and the width is added to give each
  // format its own sequence.
  std::mt19937_64 gen(0x5eed0401 + w.width);
  for (int i = 0; i < 100000; ++i) {
    APInt bits = randomBits(gen, w.width);
    APFloat x(w.sem(), bits);
    APInt cleared = bits;
    cleared.clearBit(w.signBit);
    // Compared as whole patterns, so NaNs among the random bits must keep their payload and
    // quietness too.
    EXPECT_EQ(AbsF()(x)->bitcastToAPInt(), cleared);
    APInt signSource = randomBits(gen, w.width);
    APInt want = cleared;
    if (signSource.getBit(w.signBit))
      want.setBit(w.signBit);
    EXPECT_EQ(CopySign()(x, APFloat(w.sem(), signSource))->bitcastToAPInt(), want);
    if (HasFailure())
      return;
  }
}

std::string vectorDir() {
#ifdef VORN_TESTVECTOR_DIR
  return VORN_TESTVECTOR_DIR;
#else
  return "";
#endif
}

// Runs a rule over a file such as f64_roundToInt_max.tv, where mode names the rounding direction.
// A file that cannot be opened skips the test instead of failing it.
template <typename Rule> void checkVectors(const WideFormat &w, const char *mode) {
  std::string prefix = w.width == 64 ? "f64" : w.width == 80 ? "extF80" : "f128";
  std::ifstream in(vectorDir() + "/" + prefix + "_roundToInt_" + mode + ".tv");
  if (!in)
    GTEST_SKIP() << "IEEE vectors not found under " << vectorDir();
  std::string a, r, flags;
  unsigned cases = 0;
  // Each case is three fields: operand and expected result in hexadecimal, then the exception
  // flags, which are read only to get past them.
  while (in >> a >> r >> flags) {
    APFloat x(w.sem(), *APInt::fromString(w.width, a, 16));
    APInt want = *APInt::fromString(w.width, r, 16);
    std::optional<APFloat> got = Rule()(x);
    ASSERT_TRUE(got);
    if (got->isNaN()) {
      // The vectors give the default NaN; the rule keeps the operand's payload, quiet.
      EXPECT_TRUE(x.isNaN()) << a;
      EXPECT_FALSE(got->isSignaling()) << a;
    } else {
      EXPECT_EQ(got->bitcastToAPInt(), want) << prefix << " " << mode << " " << a;
    }
    ++cases;
  }
  // Guards against an empty or cut-off file, with which the loop would end early and the test
  // would pass on almost nothing.
  EXPECT_GT(cases, 100u);
}

// Mode "max" rounds towards plus infinity, which is ceil, and "min" towards minus infinity, which
// is floor.
TEST_P(WideFormatRules, CeilAgainstVectors) { checkVectors<Ceil>(GetParam(), "max"); }
TEST_P(WideFormatRules, FloorAgainstVectors) { checkVectors<Floor>(GetParam(), "min"); }
TEST_P(WideFormatRules, RoundEvenAgainstVectors) {
  checkVectors<RoundEven>(GetParam(), "near_even");
}

TEST_P(WideFormatRules, CategoryTestsOnBoundaries) {
  const oskel::fltSemantics &sem = GetParam().sem();
  struct Row {
    APFloat v;
    bool finite, inf, nan, normal;
  };
  // The rows sit on both sides of each border: the smallest subnormal is finite but not normal,
  // while the smallest normalized value just is. Several rows are negative, as the sign must not
  // matter.
  Row rows[] = {
      {APFloat::getZero(sem, true), true, false, false, false},
      {APFloat::getSmallest(sem), true, false, false, false},
      {APFloat::getSmallestNormalized(sem, true), true, false, false, true},
      {APFloat::getLargest(sem), true, false, false, true},
      {APFloat::getInf(sem, true), false, true, false, false},
      {APFloat::getQNaN(sem, true), false, false, true, false},
      {APFloat::getSNaN(sem), false, false, true, false},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(IsFinite::test(row.v), row.finite) << row.v.toString();
    EXPECT_EQ(IsInf::test(row.v), row.inf) << row.v.toString();
    EXPECT_EQ(IsNaN::test(row.v), row.nan) << row.v.toString();
    EXPECT_EQ(IsNormal::test(row.v), row.normal) << row.v.toString();
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, WideFormatRules, ::testing::ValuesIn(kWide),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ExactRules, DoubleDoubleReadsItsFirstDouble) {
  const oskel::fltSemantics &dd = APFloatBase::PPCDoubleDouble();
  // High double -1.5, low double +2^-60: negative, normal.
  uint64_t words[2] = {std::bit_cast<uint64_t>(-1.5), std::bit_cast<uint64_t>(0x1p-60)};
  APFloat x(dd, APInt(128, 2, words));
  EXPECT_TRUE(x.isNegative());
  std::optional<APFloat> a = AbsF()(x);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->isNegative());
  EXPECT_TRUE(IsNormal::test(x));
  EXPECT_EQ(Floor()(x)->convertToDouble(), -2.0);
}

} // namespace
