// Every bit pattern of the formats of 19 bits and fewer, against a reference decoder written
// from the formats' definitions and computed through single precision (exact after widening):
// categories, changeSign, conversion to single and back, rounding to integral in every
// direction, shortest text and exact decimal text in both directions, and ties between neighbours.
#include "NumbersTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace numtest;

namespace {

enum class Kind { IEEE, FN, FNUZ, FiniteOnly };

struct SmallFormat {
  const char *name;
  const oskel::fltSemantics &(*sem)();
  int ebits, mbits, bias;
  Kind kind;
};

const SmallFormat kFormats[] = {
    {"half", APFloat::IEEEhalf, 5, 10, 15, Kind::IEEE},
    {"bfloat", APFloat::BFloat, 8, 7, 127, Kind::IEEE},
    {"tf32", APFloat::FloatTF32, 8, 10, 127, Kind::IEEE},
    {"e5m2", APFloat::Float8E5M2, 5, 2, 15, Kind::IEEE},
    {"e4m3fn", APFloat::Float8E4M3FN, 4, 3, 7, Kind::FN},
    {"e5m2fnuz", APFloat::Float8E5M2FNUZ, 5, 2, 16, Kind::FNUZ},
    {"e4m3fnuz", APFloat::Float8E4M3FNUZ, 4, 3, 8, Kind::FNUZ},
    {"e2m3fn", APFloat::Float6E2M3FN, 2, 3, 1, Kind::FiniteOnly},
    {"e3m2fn", APFloat::Float6E3M2FN, 3, 2, 3, Kind::FiniteOnly},
    {"e2m1fn", APFloat::Float4E2M1FN, 2, 1, 1, Kind::FiniteOnly},
};

// What a pattern means, decoded from the format's definition alone.
struct Decoded {
  bool nan = false, inf = false, negative = false;
  float value = 0; // finite values, signed (zero keeps its sign)
};

Decoded decode(const SmallFormat &f, uint32_t p) {
  Decoded d;
  uint32_t bits = 1 + f.ebits + f.mbits;
  d.negative = (p >> (bits - 1)) & 1;
  uint32_t e = (p >> f.mbits) & ((1u << f.ebits) - 1), m = p & ((1u << f.mbits) - 1);
  uint32_t eMax = (1u << f.ebits) - 1, mMax = (1u << f.mbits) - 1;
  switch (f.kind) {
  case Kind::IEEE:
    if (e == eMax) {
      (m ? d.nan : d.inf) = true;
      return d;
    }
    break;
  case Kind::FN:
    if (e == eMax && m == mMax) {
      d.nan = true;
      return d;
    }
    break;
  case Kind::FNUZ:
    if (d.negative && e == 0 && m == 0) {
      d.nan = true;
      d.negative = false;
      return d;
    }
    break;
  case Kind::FiniteOnly:
    break;
  }
  float mag = e == 0 ? std::ldexp(float(m), 1 - f.bias - f.mbits)
                     : std::ldexp(float(m + (1u << f.mbits)), int(e) - f.bias - f.mbits);
  d.value = d.negative ? -mag : mag;
  return d;
}

bool quietBitSet(const SmallFormat &f, uint32_t p) { return (p >> (f.mbits - 1)) & 1; }

// Every pattern of the formats of 16 bits and fewer; the 19-bit TF32 in full only in optimised
// builds. Sanitizer builds read every 5th pattern of the 16-bit formats.
uint32_t patternStep(uint32_t count) {
  if (count > 65536)
    return kOptimized ? 1 : kSanitized ? 41 : 7;
  if (count > 4096)
    return kSanitized ? 5 : 1;
  return 1;
}

class EveryPattern : public ::testing::TestWithParam<SmallFormat> {};

TEST_P(EveryPattern, CategoriesSignAndSingleRoundTrip) {
  const SmallFormat &f = GetParam();
  const oskel::fltSemantics &sem = f.sem();
  uint32_t count = 1u << (1 + f.ebits + f.mbits), sign = count >> 1;
  for (uint32_t p = 0; p < count; p += patternStep(count)) {
    SCOPED_TRACE(::testing::Message() << f.name << " pattern 0x" << std::hex << p);
    Decoded d = decode(f, p);
    APFloat v = fromBits(sem, p);
    ASSERT_EQ(lowBits(v), p);
    ASSERT_EQ(v.isNaN(), d.nan);
    ASSERT_EQ(v.isInfinity(), d.inf);
    ASSERT_EQ(v.isNegative(), d.negative);
    if (!d.nan && !d.inf) {
      int cls = std::fpclassify(d.value);
      bool subnormal = (p & (sign - 1)) >> f.mbits == 0 && d.value != 0;
      ASSERT_EQ(v.isZero(), cls == FP_ZERO);
      ASSERT_EQ(v.isDenormal(), subnormal);
      ASSERT_EQ(v.isNormal(), cls != FP_ZERO && !subnormal);
      ASSERT_TRUE(v.isFinite());
    }
    ASSERT_EQ(v.isSignaling(), f.kind == Kind::IEEE && d.nan && !quietBitSet(f, p));
    // changeSign flips the sign bit; FNUZ's zero and NaN have no sign to flip.
    APFloat n = v;
    n.changeSign();
    bool unsignedPattern = f.kind == Kind::FNUZ && (p & (sign - 1)) == 0;
    ASSERT_EQ(lowBits(n), unsignedPattern ? p : (p ^ sign));
    // Widening to single is exact.
    bool loses;
    APFloat s = v;
    Status st = s.convert(APFloat::IEEEsingle(), APFloat::rmNearestTiesToEven, &loses);
    if (d.nan) {
      ASSERT_TRUE(s.isNaN());
      ASSERT_EQ(s.isNegative(), d.negative);
      ASSERT_EQ(st, v.isSignaling() ? Status::opInvalidOp : Status::opOK);
      continue;
    }
    if (d.inf) {
      ASSERT_TRUE(s.isInfinity());
      ASSERT_EQ(s.isNegative(), d.negative);
    } else {
      ASSERT_EQ(uint32_t(lowBits(s)), std::bit_cast<uint32_t>(d.value));
      ASSERT_EQ(st, Status::opOK);
      ASSERT_FALSE(loses);
    }
    // And back, exactly, in every direction.
    for (RoundingMode rm : kAllModes) {
      APFloat b = s;
      ASSERT_EQ(b.convert(sem, rm, &loses), Status::opOK);
      ASSERT_EQ(lowBits(b), p);
    }
  }
}

TEST_P(EveryPattern, RoundToIntegralThroughSingle) {
  const SmallFormat &f = GetParam();
  const oskel::fltSemantics &sem = f.sem();
  uint32_t count = 1u << (1 + f.ebits + f.mbits);
  for (uint32_t p = 0; p < count; p += patternStep(count)) {
    Decoded d = decode(f, p);
    for (RoundingMode rm : kAllModes) {
      SCOPED_TRACE(::testing::Message()
                   << f.name << " pattern 0x" << std::hex << p << " mode " << int(rm));
      APFloat v = fromBits(sem, p);
      Status st = v.roundToIntegral(rm);
      if (d.nan) {
        // The NaN rule: quiet, payload and sign kept; invalid only for a signalling one.
        ASSERT_TRUE(v.isNaN());
        uint32_t q = f.kind == Kind::IEEE ? (p | (1u << (f.mbits - 1))) : p;
        ASSERT_EQ(lowBits(v), q);
        ASSERT_EQ(st,
                  f.kind == Kind::IEEE && !quietBitSet(f, p) ? Status::opInvalidOp : Status::opOK);
        continue;
      }
      if (d.inf) {
        ASSERT_EQ(lowBits(v), p);
        continue;
      }
      float want = hostRound(d.value, rm);
      bool loses;
      APFloat largest = APFloat::getLargest(sem, d.negative);
      if (std::fabs(want) > std::fabs(largest.convertToFloat())) {
        // An integral value beyond a finite-only format's range saturates, as overflow does.
        ASSERT_TRUE(v.bitwiseIsEqual(largest));
        ASSERT_EQ(st, Status::opOverflow | Status::opInexact);
        continue;
      }
      APFloat s = v;
      s.convert(APFloat::IEEEsingle(), APFloat::rmNearestTiesToEven, &loses);
      float got = s.convertToFloat();
      if (f.kind == Kind::FNUZ && want == 0)
        ASSERT_EQ(lowBits(v), 0u);
      else
        ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << d.value;
      ASSERT_EQ(st, want == d.value ? Status::opOK : Status::opInexact);
    }
  }
}

// Shortest text reads back; the exact decimal value of every pattern reads to that pattern;
// the exact midpoint of two neighbours rounds per mode, and a hair above it rounds up.
TEST_P(EveryPattern, TextInBothDirections) {
  const SmallFormat &f = GetParam();
  const oskel::fltSemantics &sem = f.sem();
  uint32_t count = 1u << (1 + f.ebits + f.mbits), sign = count >> 1;
  uint32_t step = patternStep(count);
  char buf[512];
  for (uint32_t p = 0; p < count; p += step) {
    SCOPED_TRACE(::testing::Message() << f.name << " pattern 0x" << std::hex << p);
    Decoded d = decode(f, p);
    if (d.nan || d.inf)
      continue;
    APFloat v = fromBits(sem, p);
    std::string text = v.toString();
    APFloat back(sem);
    auto r = back.convertFromString(text, APFloat::rmNearestTiesToEven);
    ASSERT_TRUE(r.ok()) << text;
    uint32_t expect = (f.kind == Kind::FNUZ && d.value == 0) ? 0 : p;
    ASSERT_EQ(lowBits(back), expect) << text;
    std::snprintf(buf, sizeof buf, "%.200g", double(d.value));
    for (RoundingMode rm : kAllModes) {
      auto e = back.convertFromString(buf, rm);
      ASSERT_TRUE(e.ok()) << buf;
      ASSERT_EQ(*e, Status::opOK) << buf;
      ASSERT_EQ(lowBits(back), expect) << buf;
    }
    // Midpoint between this positive finite value and the next one up.
    if (d.negative || p + 1 >= sign)
      continue;
    Decoded up = decode(f, p + 1);
    if (up.nan || up.inf)
      continue;
    double mid = (double(d.value) + double(up.value)) / 2;
    std::snprintf(buf, sizeof buf, "%.200g", mid);
    struct Row {
      RoundingMode rm;
      uint32_t want;
    } rows[] = {{RoundingMode::NearestTiesToEven, (p & 1) ? p + 1 : p},
                {RoundingMode::NearestTiesToAway, p + 1},
                {RoundingMode::TowardZero, p},
                {RoundingMode::TowardPositive, p + 1},
                {RoundingMode::TowardNegative, p}};
    for (const Row &row : rows) {
      auto e = back.convertFromString(buf, row.rm);
      ASSERT_TRUE(e.ok());
      ASSERT_EQ(lowBits(back), row.want) << buf << " mode " << int(row.rm);
      ASSERT_TRUE(*e & Status::opInexact);
    }
    // A hair above the midpoint: one more nonzero digit at the end of the mantissa.
    std::string above = buf;
    size_t ePos = above.find('e');
    std::string mant = above.substr(0, ePos),
                expo = ePos == std::string::npos ? "" : above.substr(ePos);
    above = mant + (mant.find('.') == std::string::npos ? ".0001" : "0001") + expo;
    ASSERT_TRUE(back.convertFromString(above, APFloat::rmNearestTiesToEven).ok());
    ASSERT_EQ(lowBits(back), p + 1) << above;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryPattern, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<SmallFormat> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
