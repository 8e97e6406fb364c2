// Every one of the 2^32 single-precision patterns against the host: rounding to integral in all
// directions, changeSign, the category tests and the round trip through double. Rounding to
// integral is also checked through quad, where the software path does the work.
#include "../NumbersTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace numtest;

namespace {

// The NaN rule: rounding returns a signalling NaN quiet with its payload, a quiet one unchanged.
uint32_t quietNaN(uint32_t bits) { return bits | 0x00400000u; }

// Runs check(first, last) over [0, 2^32) on all cores; returns the number of failing patterns.
template <typename F> uint64_t sweep(F check) {
  unsigned n = std::max(1u, std::thread::hardware_concurrency());
  const uint64_t total = uint64_t(1) << 32, chunk = uint64_t(1) << 20;
  std::atomic<uint64_t> next{0}, failures{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < n; ++t)
    threads.emplace_back([&] {
      for (uint64_t start; (start = next.fetch_add(chunk)) < total;)
        failures += check(uint32_t(start), uint32_t(start + chunk - 1));
    });
  for (std::thread &t : threads)
    t.join();
  return failures;
}

#define SKIP_WHEN_SANITIZED()                                                                      \
  if (kSanitized)                                                                                  \
  GTEST_SKIP() << "2^32 cases are too slow under the sanitizers; the release build runs them"

TEST(ExhaustiveF32, RoundToIntegralInEveryDirection) {
  SKIP_WHEN_SANITIZED();
  std::atomic<int> reported{0};
  uint64_t bad = sweep([&](uint32_t first, uint32_t last) {
    uint64_t f = 0;
    for (uint64_t b = first; b <= last; ++b) {
      float x = std::bit_cast<float>(uint32_t(b));
      for (RoundingMode rm : kAllModes) {
        APFloat v(x);
        v.roundToIntegral(rm);
        uint32_t got = uint32_t(lowBits(v));
        uint32_t want =
            std::isnan(x) ? quietNaN(uint32_t(b)) : std::bit_cast<uint32_t>(hostRound(x, rm));
        if (got != want) {
          ++f;
          if (reported++ < 5)
            ADD_FAILURE() << std::hex << "pattern 0x" << b << " mode " << int(rm) << " got 0x"
                          << got << " want 0x" << want;
        }
      }
    }
    return f;
  });
  EXPECT_EQ(bad, 0u);
}

TEST(ExhaustiveF32, SignCategoryAndDoubleRoundTrip) {
  SKIP_WHEN_SANITIZED();
  std::atomic<int> reported{0};
  uint64_t bad = sweep([&](uint32_t first, uint32_t last) {
    uint64_t f = 0;
    for (uint64_t b = first; b <= last; ++b) {
      float x = std::bit_cast<float>(uint32_t(b));
      APFloat v(x);
      int cls = std::fpclassify(x);
      bool ok = v.isNaN() == std::isnan(x) && v.isInfinity() == std::isinf(x) &&
                v.isZero() == (cls == FP_ZERO) && v.isDenormal() == (cls == FP_SUBNORMAL) &&
                v.isNormal() == (cls == FP_NORMAL) && v.isFinite() == std::isfinite(x) &&
                v.isNegative() == std::signbit(x) &&
                v.isSignaling() == (std::isnan(x) && !(uint32_t(b) & 0x00400000u));
      APFloat n = v;
      n.changeSign();
      ok = ok && uint32_t(lowBits(n)) == (uint32_t(b) ^ 0x80000000u);
      // Widening is exact; the host quiets signalling NaNs on the way, and so does the rule.
      volatile float vx = x;
      double hd = double(vx);
      volatile double vd = hd;
      float hf = float(vd);
      bool loses;
      APFloat d = v;
      d.convert(APFloat::IEEEdouble(), APFloat::rmNearestTiesToEven, &loses);
      ok = ok && lowBits(d) == std::bit_cast<uint64_t>(hd);
      d.convert(APFloat::IEEEsingle(), APFloat::rmNearestTiesToEven, &loses);
      ok = ok && uint32_t(lowBits(d)) == std::bit_cast<uint32_t>(hf);
      ok = ok && (std::isnan(x) || d.convertToFloat() == x || (x == 0 && d.isZero()));
      if (!ok) {
        ++f;
        if (reported++ < 5)
          ADD_FAILURE() << std::hex << "pattern 0x" << b;
      }
    }
    return f;
  });
  EXPECT_EQ(bad, 0u);
}

// The software rounding path, reached through quad: one pattern in 256 in each direction, every
// exponent and sign included because the stride is odd in the low bits.
TEST(ExhaustiveF32, RoundToIntegralThroughQuad) {
  SKIP_WHEN_SANITIZED();
  std::atomic<int> reported{0};
  uint64_t bad = sweep([&](uint32_t first, uint32_t last) {
    uint64_t f = 0;
    for (uint64_t b = first + (first >> 20) % 256; b <= last; b += 256) {
      float x = std::bit_cast<float>(uint32_t(b));
      if (std::isnan(x))
        continue;
      for (RoundingMode rm : kAllModes) {
        APFloat v(x);
        bool loses;
        v.convert(APFloat::IEEEquad(), APFloat::rmNearestTiesToEven, &loses);
        v.roundToIntegral(rm);
        v.convert(APFloat::IEEEsingle(), APFloat::rmNearestTiesToEven, &loses);
        uint32_t got = uint32_t(lowBits(v)), want = std::bit_cast<uint32_t>(hostRound(x, rm));
        if (got != want) {
          ++f;
          if (reported++ < 5)
            ADD_FAILURE() << std::hex << "pattern 0x" << b << " mode " << int(rm) << " got 0x"
                          << got;
        }
      }
    }
    return f;
  });
  EXPECT_EQ(bad, 0u);
}

} // namespace
