// The element rules that compute with the host library: each against the host function called
// here, bit for bit, over a million seeded inputs and the special values, in single and double
// precision; every other format declines.
#include "ElementRules.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using oskel::APFloat;
using oskel::APFloatBase;
using oskel::APInt;
using namespace vorn::math::rules;

// The rule under test, as the fold table states it: its APFloat form and its native forms.
struct Subject {
  std::optional<APFloat> (*apply)(const APFloat &);
  std::optional<float> (*single)(float);
  std::optional<double> (*dbl)(double);
};
// The two-operand rules are checked through their APFloat form alone, so there is no native
// pointer to compare.
struct Subject2 {
  std::optional<APFloat> (*apply)(const APFloat &, const APFloat &);
};

// Each MATH_FOLD_LIBM row of the included table expands to one map entry, keyed by the class name
// as a string. The lambdas capture nothing, which lets them convert to plain function pointers.
// Callers compare an iterator from one call with end() from another, so this must keep returning a
// reference to the same static map.
const std::map<std::string, Subject> &unarySubjects() {
  static const std::map<std::string, Subject> table = {
#define MATH_FOLD_LIBM(Class, SingleFn, DoubleFn, G)                                               \
  {#Class,                                                                                         \
   {[](const APFloat &x) { return LibmRule<&::SingleFn, &::DoubleFn, Guard::G>()(x); },            \
    [](float x) { return LibmRule<&::SingleFn, &::DoubleFn, Guard::G>::native(x); },               \
    [](double x) { return LibmRule<&::SingleFn, &::DoubleFn, Guard::G>::native(x); }}},
#include "FoldRules.def"
  };
  return table;
}

// The same expansion for the MATH_FOLD_LIBM2 rows, which take two operands; the static map is
// again built on the first call.
const std::map<std::string, Subject2> &binarySubjects() {
  static const std::map<std::string, Subject2> table = {
#define MATH_FOLD_LIBM2(Class, SingleFn, DoubleFn, G)                                              \
  {#Class, {[](const APFloat &x, const APFloat &y) {                                               \
     return LibmRule2<&::SingleFn, &::DoubleFn, Guard::G>()(x, y);                                 \
   }}},
#include "FoldRules.def"
  };
  return table;
}

// What the test expects of each operation, written independently of the fold table.
enum class Expect { Plain, NegativeDeclines, ReciprocalRoot, Log1pDomain };

// The op string must match a key of unarySubjects() exactly, since the tests look the rule up by
// it.
struct UnaryCase {
  const char *op;
  float (*single)(float);
  double (*dbl)(double);
  Expect expect;
};

// The typed pointer members pick the right overload where a name such as ::acos has several.
// RsqrtOp lists the plain square root because expected() does the division itself.
const UnaryCase kUnary[] = {
    {"AcosOp", ::acosf, ::acos, Expect::Plain},
    {"AcoshOp", ::acoshf, ::acosh, Expect::Plain},
    {"AsinOp", ::asinf, ::asin, Expect::Plain},
    {"AsinhOp", ::asinhf, ::asinh, Expect::Plain},
    {"AtanOp", ::atanf, ::atan, Expect::Plain},
    {"AtanhOp", ::atanhf, ::atanh, Expect::Plain},
    {"CbrtOp", ::cbrtf, ::cbrt, Expect::Plain},
    {"CosOp", ::cosf, ::cos, Expect::Plain},
    {"CoshOp", ::coshf, ::cosh, Expect::Plain},
    {"ErfOp", ::erff, ::erf, Expect::Plain},
    {"ErfcOp", ::erfcf, ::erfc, Expect::Plain},
    {"ExpOp", ::expf, ::exp, Expect::Plain},
    {"Exp2Op", ::exp2f, ::exp2, Expect::Plain},
    {"ExpM1Op", ::expm1f, ::expm1, Expect::Plain},
    {"LogOp", ::logf, ::log, Expect::NegativeDeclines},
    {"Log10Op", ::log10f, ::log10, Expect::NegativeDeclines},
    {"Log1pOp", ::log1pf, ::log1p, Expect::Log1pDomain},
    {"Log2Op", ::log2f, ::log2, Expect::NegativeDeclines},
    {"RoundOp", ::roundf, ::round, Expect::Plain},
    {"RsqrtOp", ::sqrtf, ::sqrt, Expect::ReciprocalRoot},
    {"SinOp", ::sinf, ::sin, Expect::Plain},
    {"SinhOp", ::sinhf, ::sinh, Expect::Plain},
    {"SqrtOp", ::sqrtf, ::sqrt, Expect::NegativeDeclines},
    {"TanOp", ::tanf, ::tan, Expect::Plain},
    {"TanhOp", ::tanhf, ::tanh, Expect::Plain},
    {"TruncOp", ::truncf, ::trunc, Expect::Plain},
};

template <typename T> std::optional<T> expected(const UnaryCase &c, T x) {
  auto fn = [&](T v) -> T {
    // The branch is settled at compile time, so single precision calls the float function directly
    // and is never rounded from a double result.
    if constexpr (std::is_same_v<T, float>)
      return c.single(v);
    else
      return c.dbl(v);
  };
  switch (c.expect) {
  case Expect::Plain:
    return fn(x);
  case Expect::NegativeDeclines:
    // The sign bit is tested instead of x < 0, so -0.0 and NaNs with the sign set decline as well.
    if (std::signbit(x))
      return std::nullopt;
    return fn(x);
  case Expect::ReciprocalRoot:
    if (std::signbit(x))
      return std::nullopt;
    // The root is rounded to T before the division rounds again, and a bitwise match needs the
    // same two steps. An input of +0 gives infinity, and 4 gives 0.5.
    return T(1) / fn(x);
  case Expect::Log1pDomain:
    // The sign is taken after adding one. For x = -1 the sum is +0, so the function is called and
    // gives -infinity; the next float below -1 leaves about -1.2e-7 and declines.
    if (std::signbit(x + T(1)))
      return std::nullopt;
    return fn(x);
  }
  // Every enumerator returns above, so this is reached only by a value outside the enumeration.
  return std::nullopt;
}

// std::bit_cast needs source and target of equal size, hence an unsigned integer chosen per
// precision.
template <typename T> using Bits = std::conditional_t<std::is_same_v<T, float>, uint32_t, uint64_t>;

template <typename T> std::vector<T> specialValues() {
  using L = std::numeric_limits<T>;
  // Both signs of zero, infinity and NaN come first, then the edges of the subnormal and normal
  // ranges. The neighbours of -1 fall on either side of the log1p domain limit, and -0.0 probes
  // guards that look at the sign bit.
  std::vector<T> v = {T(0),
                      -T(0),
                      L::infinity(),
                      -L::infinity(),
                      L::quiet_NaN(),
                      -L::quiet_NaN(),
                      L::signaling_NaN(),
                      -L::signaling_NaN(),
                      L::denorm_min(),
                      -L::denorm_min(),
                      L::min() - L::denorm_min(),
                      L::min(),
                      -L::min(),
                      L::max(),
                      -L::max(),
                      T(1),
                      T(-1),
                      std::nextafter(T(-1), T(-2)),
                      std::nextafter(T(-1), T(0)),
                      T(0.5),
                      T(-0.5),
                      T(2),
                      T(4),
                      T(-4),
                      L::epsilon(),
                      -L::epsilon()};
  // A NaN with a payload of its own, both signs.
  Bits<T> nanBits = std::bit_cast<Bits<T>>(L::quiet_NaN()) | 0x5;
  // Payload bits survive only if they are carried through unchanged, which the bitwise comparison
  // in the checks can see.
  v.push_back(std::bit_cast<T>(nanBits));
  v.push_back(-std::bit_cast<T>(nanBits));
  return v;
}

// A million inputs: half raw bit patterns (every category and magnitude), half in [-8, 8] where
// most functions are defined.
template <typename T> std::vector<T> seededValues(uint64_t seed) {
  std::mt19937_64 gen(seed);
  // The 28 special values lead the list, so they are tested in every run whatever the seed.
  std::vector<T> v = specialValues<T>();
  std::uniform_real_distribution<T> moderate(T(-8), T(8));
  // Each round adds two values, and 28 is even, so the list ends at exactly one million entries.
  // checkBinary relies on two such lists having equal length.
  while (v.size() < 1'000'000) {
    // For float the cast keeps the low 32 bits of the draw, so any encoding can appear, including
    // NaNs and subnormals.
    v.push_back(std::bit_cast<T>(Bits<T>(gen())));
    v.push_back(moderate(gen));
  }
  return v;
}

// Widening a float's 32 bits with zeros makes the result comparable with getZExtValue(). Comparing
// bits tells -0.0 from +0.0 and lets a NaN match itself, neither of which == would do.
template <typename T> uint64_t bitsOf(T x) { return std::bit_cast<Bits<T>>(x); }

template <typename T> std::string show(T x) {
  char buf[64];
  // Hexadecimal floating point shows the value without decimal rounding, and the raw bits tell
  // NaNs apart.
  std::snprintf(buf, sizeof buf, "%a (0x%llx)", double(x), (unsigned long long)bitsOf(x));
  return buf;
}

class LibmUnaryRule : public ::testing::TestWithParam<UnaryCase> {};

// Three answers must agree for each input: the expectation built from the host function, the rule
// applied to an APFloat, and the rule's native form.
template <typename T> void checkUnary(const UnaryCase &c, const Subject &s, uint64_t seed) {
  unsigned failures = 0;
  for (T x : seededValues<T>(seed)) {
    std::optional<T> want = expected(c, x);
    std::optional<APFloat> got = s.apply(APFloat(x));
    std::optional<T> native;
    if constexpr (std::is_same_v<T, float>)
      native = s.single(x);
    else
      native = s.dbl(x);
    // Declining has to agree first, because the block below dereferences all three optionals.
    bool ok = want.has_value() == got.has_value() && want.has_value() == native.has_value();
    if (ok && want) {
      // Each format has a single semantics object, so comparing addresses proves the result kept
      // the input's format. Without this, equal bits in another format could pass.
      ok = &got->getSemantics() == &APFloat(T(0)).getSemantics() &&
           got->bitcastToAPInt().getZExtValue() == bitsOf(*want) &&
           bitsOf(*native) == bitsOf(*want);
    }
    // Only the first five mismatches are printed, but all are counted, so a broad failure stays
    // readable and the final check still reports its size.
    if (!ok && ++failures <= 5)
      ADD_FAILURE() << c.op << " of " << show(x) << ": expected "
                    << (want ? show(*want) : std::string("decline")) << ", got "
                    << (got ? show<T>(std::is_same_v<T, float> ? T(got->convertToFloat())
                                                               : T(got->convertToDouble()))
                            : std::string("decline"));
  }
  EXPECT_EQ(failures, 0u);
}

TEST_P(LibmUnaryRule, SingleMatchesHostFunction) {
  const UnaryCase &c = GetParam();
  auto it = unarySubjects().find(c.op);
  // Must be fatal, since the next line dereferences the iterator.
  ASSERT_NE(it, unarySubjects().end()) << c.op << " has no host-library rule";
  checkUnary<float>(c, it->second, 0x5eed0001);
}

TEST_P(LibmUnaryRule, DoubleMatchesHostFunction) {
  const UnaryCase &c = GetParam();
  auto it = unarySubjects().find(c.op);
  ASSERT_NE(it, unarySubjects().end()) << c.op << " has no host-library rule";
  checkUnary<double>(c, it->second, 0x5eed0002);
}

// Includes half, quad, extended and small formats, none of which is the host's float or double as
// far as these rules are concerned.
const oskel::fltSemantics *const kOtherFormats[] = {
    &APFloatBase::IEEEhalf(),        &APFloatBase::BFloat(),
    &APFloatBase::IEEEquad(),        &APFloatBase::x87DoubleExtended(),
    &APFloatBase::FloatTF32(),       &APFloatBase::Float8E5M2(),
    &APFloatBase::Float8E4M3FN(),    &APFloatBase::Float4E2M1FN(),
    &APFloatBase::PPCDoubleDouble(),
};

TEST_P(LibmUnaryRule, OtherFormatsDecline) {
  const UnaryCase &c = GetParam();
  auto it = unarySubjects().find(c.op);
  ASSERT_NE(it, unarySubjects().end());
  for (const oskel::fltSemantics *sem : kOtherFormats) {
    // The positive values pass the sign guards, so for them a decline has to come from the format.
    // Negative one may be declined by either test.
    for (APFloat x : {APFloat::getOne(*sem), APFloat::getZero(*sem), APFloat::getOne(*sem, true),
                      APFloat::getLargest(*sem)})
      EXPECT_FALSE(it->second.apply(x))
          << c.op << " folded a value of " << APFloatBase::semanticsName(*sem);
  }
}

// Names each instance after its operation, so a failure reads as AcosOp and not as an index. The
// names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Ops, LibmUnaryRule, ::testing::ValuesIn(kUnary),
                         [](const auto &info) { return std::string(info.param.op); });

// The parameterized tests start from kUnary and look into the table; this goes the other way, so
// together they require the two sets of names to match.
TEST(LibmRuleTable, EveryHostLibraryRowIsTested) {
  // A row added to the table without an expectation here would go unchecked.
  for (const auto &[name, subject] : unarySubjects()) {
    bool found = false;
    for (const UnaryCase &c : kUnary)
      found |= name == c.op;
    EXPECT_TRUE(found) << name;
  }
}

TEST(LibmGuards, BoundaryValues) {
  const auto &s = unarySubjects();
  // Takes a float, so an argument passed through it always tests single precision; the double
  // cases below call apply directly. An unknown name makes at() throw.
  auto folds = [&](const char *op, float x) { return s.at(op).apply(APFloat(x)).has_value(); };
  EXPECT_FALSE(folds("LogOp", -0.0f));
  EXPECT_TRUE(folds("LogOp", 0.0f));
  EXPECT_EQ(s.at("LogOp").apply(APFloat(0.0f))->convertToFloat(), -INFINITY);
  // NaNs are not exempt from the sign guard: the one with the sign bit set declines, while the
  // positive one folds.
  EXPECT_FALSE(folds("LogOp", -std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(folds("LogOp", std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(folds("SqrtOp", -0.0f));
  EXPECT_TRUE(std::signbit(s.at("SqrtOp").apply(APFloat(0.0f))->convertToFloat()) == false);
  EXPECT_FALSE(folds("SqrtOp", -4.0f));
  EXPECT_FALSE(folds("RsqrtOp", -0.0f));
  EXPECT_EQ(s.at("RsqrtOp").apply(APFloat(0.0f))->convertToFloat(), INFINITY);
  EXPECT_EQ(s.at("RsqrtOp").apply(APFloat(4.0))->convertToDouble(), 0.5);
  // One over infinity must be +0. The bits are compared because -0.0 would also equal zero as a
  // float.
  EXPECT_EQ(std::bit_cast<uint32_t>(s.at("RsqrtOp").apply(APFloat(INFINITY))->convertToFloat()),
            0u);
  EXPECT_EQ(s.at("Log1pOp").apply(APFloat(-1.0f))->convertToFloat(), -INFINITY);
  EXPECT_FALSE(folds("Log1pOp", std::nextafter(-1.0f, -2.0f)));
  EXPECT_FALSE(folds("Log1pOp", -1.5f));
  EXPECT_FALSE(folds("Log1pOp", -INFINITY));
  EXPECT_FALSE(s.at("Log1pOp").apply(APFloat(std::nextafter(-1.0, -2.0))).has_value());
  // Negative zero declines for the logarithm and the root but folds here, because -0.0 + 1 is 1
  // and has a clear sign.
  EXPECT_TRUE(folds("Log1pOp", -0.0f));
  // The sign test precedes the format: a negative f16 also declines, a positive one for format.
  EXPECT_FALSE(s.at("SqrtOp").apply(APFloat::getOne(APFloatBase::IEEEhalf(), true)));
  // Halves round away from zero, so 2.5 gives 3; rounding ties to even would give 2.
  EXPECT_EQ(s.at("RoundOp").apply(APFloat(2.5f))->convertToFloat(), 3.0f);
  EXPECT_EQ(s.at("RoundOp").apply(APFloat(-2.5f))->convertToFloat(), -3.0f);
  EXPECT_EQ(s.at("TruncOp").apply(APFloat(-2.7))->convertToDouble(), -2.0);
}

struct BinaryCase {
  const char *op;
  float (*single)(float, float);
  double (*dbl)(double, double);
  // When set, two zero operands of any sign must give a quiet NaN in place of the host function's
  // answer.
  bool zerosGiveNaN;
};

// Only the arctangent departs from the host for two zeros; the power follows ::pow there as
// elsewhere.
const BinaryCase kBinary[] = {
    {"Atan2Op", ::atan2f, ::atan2, true},
    {"PowFOp", ::powf, ::pow, false},
};

class LibmBinaryRule : public ::testing::TestWithParam<BinaryCase> {};

template <typename T> void checkBinary(const BinaryCase &c, const Subject2 &s, uint64_t seed) {
  // Both lists open with the same special values in the same order, so at first each is paired
  // only with itself. The consecutive seeds make the later operands differ.
  std::vector<T> xs = seededValues<T>(seed), ys = seededValues<T>(seed + 1);
  std::vector<T> specials = specialValues<T>();
  // Every pair of special values, then a million seeded pairs.
  for (T a : specials)
    for (T b : specials) {
      // The cross product adds 28 * 28 = 784 pairs, and pushing to both lists together keeps their
      // indices aligned.
      xs.push_back(a);
      ys.push_back(b);
    }
  unsigned failures = 0;
  for (size_t i = 0; i < xs.size(); ++i) {
    T x = xs[i], y = ys[i];
    T want;
    // Comparison with zero ignores the sign, so this one test covers all four sign combinations.
    if (c.zerosGiveNaN && x == 0 && y == 0)
      want = std::numeric_limits<T>::quiet_NaN();
    else
      want = std::is_same_v<T, float> ? T(c.single(float(x), float(y))) : T(c.dbl(x, y));
    std::optional<APFloat> got = s.apply(APFloat(x), APFloat(y));
    // An empty result counts as a failure here, as no pair in single or double precision is
    // expected to decline.
    bool ok = got && got->bitcastToAPInt().getZExtValue() == bitsOf(want);
    if (!ok && ++failures <= 5)
      ADD_FAILURE() << c.op << "(" << show(x) << ", " << show(y) << "): expected " << show(want);
  }
  EXPECT_EQ(failures, 0u);
}

TEST_P(LibmBinaryRule, SingleMatchesHostFunction) {
  auto it = binarySubjects().find(GetParam().op);
  ASSERT_NE(it, binarySubjects().end());
  checkBinary<float>(GetParam(), it->second, 0x5eed0101);
}

TEST_P(LibmBinaryRule, DoubleMatchesHostFunction) {
  auto it = binarySubjects().find(GetParam().op);
  ASSERT_NE(it, binarySubjects().end());
  checkBinary<double>(GetParam(), it->second, 0x5eed0201);
}

TEST_P(LibmBinaryRule, OtherFormatsDecline) {
  auto it = binarySubjects().find(GetParam().op);
  ASSERT_NE(it, binarySubjects().end());
  for (const oskel::fltSemantics *sem : kOtherFormats) {
    // Ones are used because two zeros would take the arctangent's NaN path, which answers in some
    // of these formats too.
    APFloat one = APFloat::getOne(*sem);
    EXPECT_FALSE(it->second.apply(one, one)) << APFloatBase::semanticsName(*sem);
  }
}

INSTANTIATE_TEST_SUITE_P(Ops, LibmBinaryRule, ::testing::ValuesIn(kBinary),
                         [](const auto &info) { return std::string(info.param.op); });

// The zero pair needs no host function, so its answer is not limited to single and double
// precision.
TEST(Atan2Rule, TwoZerosGiveThePositiveQuietNaNInEveryFormatWithOne) {
  const Subject2 &atan2Rule = binarySubjects().at("Atan2Op");
  for (const oskel::fltSemantics *sem :
       {&APFloatBase::IEEEsingle(), &APFloatBase::IEEEdouble(), &APFloatBase::IEEEhalf(),
        &APFloatBase::BFloat(), &APFloatBase::IEEEquad(), &APFloatBase::x87DoubleExtended(),
        &APFloatBase::Float8E5M2(), &APFloatBase::Float8E4M3FN(), &APFloatBase::Float8E5M2FNUZ()}) {
    for (bool xNeg : {false, true})
      for (bool yNeg : {false, true}) {
        std::optional<APFloat> r =
            atan2Rule.apply(APFloat::getZero(*sem, xNeg), APFloat::getZero(*sem, yNeg));
        ASSERT_TRUE(r) << APFloatBase::semanticsName(*sem);
        APFloat want(*sem);
        // The arguments ask for a NaN that is not signaling, not negative and has no payload.
        // Building it through APFloat gives the encoding proper to each format.
        want.makeNaN(false, false, nullptr);
        EXPECT_TRUE(r->bitwiseIsEqual(want)) << APFloatBase::semanticsName(*sem);
        EXPECT_FALSE(r->isSignaling());
      }
  }
  // The library's own answer for two zeros is a signed zero or multiple of pi, not this NaN.
  EXPECT_FALSE(std::isnan(std::atan2(0.0f, -0.0f)));
  // Non-zero pairs in formats other than single and double decline.
  EXPECT_FALSE(atan2Rule.apply(APFloat::getOne(APFloatBase::IEEEhalf()),
                               APFloat::getOne(APFloatBase::IEEEhalf())));
  // A single zero operand is not the special pair, so the result must match the host bit for bit.
  std::optional<APFloat> r = atan2Rule.apply(APFloat(0.0f), APFloat(1.0f));
  ASSERT_TRUE(r);
  EXPECT_EQ(std::bit_cast<uint32_t>(r->convertToFloat()),
            std::bit_cast<uint32_t>(::atan2f(0.0f, 1.0f)));
}

// These formats can encode zeros but no NaN, so the rule has no value to return and declines.
TEST(Atan2Rule, TwoZerosInAFormatWithoutNaNDecline) {
  const Subject2 &atan2Rule = binarySubjects().at("Atan2Op");
  for (const oskel::fltSemantics *sem :
       {&APFloatBase::Float6E2M3FN(), &APFloatBase::Float6E3M2FN(), &APFloatBase::Float4E2M1FN()})
    EXPECT_FALSE(atan2Rule.apply(APFloat::getZero(*sem), APFloat::getZero(*sem, true)))
        << APFloatBase::semanticsName(*sem);
}

using FPowI = FPowIRule<&::powf, &::pow>;

TEST(FPowIRule, ExponentMustConvertExactly) {
  FPowI rule;
  // 2^24 + 1 = 16777217 needs 25 significant bits and a float holds 24, so it would round to
  // 16777216. A double has 53 bits, and the same exponent folds below.
  APInt big(32, (1u << 24) + 1);
  EXPECT_FALSE(rule(APFloat(2.0f), big)) << "2^24 + 1 is not exact in single precision";
  std::optional<APFloat> d = rule(APFloat(2.0), APInt(64, (1u << 24) + 1));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->convertToDouble(), ::pow(2.0, double((1u << 24) + 1)));
  // A 1-bit exponent of value 1 reads as -1.
  std::optional<APFloat> half = rule(APFloat(2.0f), APInt(1, 1));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->convertToFloat(), 0.5f);
  // The exponent 2 converts exactly, so this decline is due to the half-precision base.
  EXPECT_FALSE(rule(APFloat::getOne(APFloatBase::IEEEhalf()), APInt(32, 2)));
  // 2^128 overflows single precision's range: not an exact conversion.
  EXPECT_FALSE(rule(APFloat(2.0f), APInt::getOneBitSet(130, 128)));
}

// With no bits the exponent can only be zero, so the power is 1.
TEST(FPowIRule, ZeroWidthExponentIsZero) {
  std::optional<APFloat> r = FPowI()(APFloat(3.0f), APInt(0, 0));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->convertToFloat(), ::powf(3.0f, 0.0f));
}

TEST(FPowIRule, SeededAgainstHostPower) {
  std::mt19937_64 gen(0x5eed0301);
  FPowI rule;
  unsigned failures = 0;
  for (int i = 0; i < 200000; ++i) {
    // The four widths take turns by i % 4, so odd iterations use 8 or 64 bits and even ones 1 or
    // 32.
    unsigned width = std::array<unsigned, 4>{1, 8, 32, 64}[i % 4];
    int64_t n = int64_t(gen());
    // Two draws in three are reduced to between -63 and 63, with the remainder keeping the sign.
    // The third stays full size, which supplies exponents that do not convert exactly.
    if (i % 3)
      n %= 64;
    APInt exp(64, uint64_t(n));
    exp = exp.trunc(width);
    // The exponent is read back after truncation because its value may have changed: 3 cut to one
    // bit is 1, which reads as -1.
    int64_t nSigned = exp.getSExtValue();
    float xf = std::bit_cast<float>(uint32_t(gen()));
    double xd = std::bit_cast<double>(uint64_t(gen()));
    // Raw bit patterns often have extreme magnitudes whose powers overflow or vanish. Odd
    // iterations use multiples of 0.75 from -3 to 3 instead, including zero.
    if (i % 2) {
      xf = float(int(gen() % 9) - 4) * 0.75f;
      xd = double(int(gen() % 9) - 4) * 0.75;
    }
    // A round trip through the narrower type shows whether the exponent was rounded. Comparing in
    // long double keeps the 64-bit integer intact where that type has 64 significant bits.
    bool exactF = (long double)(float)nSigned == (long double)nSigned;
    bool exactD = (long double)(double)nSigned == (long double)nSigned;
    std::optional<APFloat> rf = rule(APFloat(xf), exp), rd = rule(APFloat(xd), exp);
    // The two precisions are judged separately: 2^24 + 1 must decline for the float base and fold
    // for the double one.
    bool ok = rf.has_value() == exactF && rd.has_value() == exactD;
    if (ok && rf)
      ok = std::bit_cast<uint32_t>(rf->convertToFloat()) ==
           std::bit_cast<uint32_t>(::powf(xf, float(nSigned)));
    // Runs only if the single-precision check passed, so it cannot overwrite an earlier failure
    // with success.
    if (ok && rd)
      ok = std::bit_cast<uint64_t>(rd->convertToDouble()) ==
           std::bit_cast<uint64_t>(::pow(xd, double(nSigned)));
    if (!ok && ++failures <= 5)
      ADD_FAILURE() << "base " << xf << "/" << xd << " exponent " << nSigned << " width " << width;
  }
  EXPECT_EQ(failures, 0u);
}

} // namespace
