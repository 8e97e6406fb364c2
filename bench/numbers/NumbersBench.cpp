// APFloat against the host on the same arrays: roundToIntegral, changeSign and the category
// tests on single and double values, and shortest decimal text of doubles both ways. Each
// APFloat benchmark has a Host twin; the ratio of their times is the figure of interest.
#include <oskel/APFloat.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using oskel::APFloat;
using oskel::RoundingMode;

namespace {

// Length of every input array and the item count per iteration. At this length the doubles take 32
// KiB and the floats 16 KiB.
constexpr size_t kN = 4096;

// The generator is seeded anew in each call, so a Host benchmark and its APFloat twin get the same
// values for a given T.
template <typename T> std::vector<T> values() {
  std::mt19937_64 rng(1);
  std::vector<T> v(kN);
  for (T &x : v) {
    // Mostly ordinary magnitudes with fractions, some large, a few specials.
    switch (rng() % 8) {
    // A whole number below 100000 scaled by a power of two up to 2^79, at most about 6.0e28, which
    // also fits a float. These have no fraction to round away.
    case 0:
      x = T(std::ldexp(double(rng() % 100000), int(rng() % 80)));
      break;
    // Any bit pattern can come up, NaNs, infinities and subnormals included. The bit cast needs an
    // integer exactly as wide as T, so the draw is first narrowed to 32 bits for float.
    case 1:
      x = std::bit_cast<T>(std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>(rng()));
      break;
    // Six draws in eight land here, giving -1000 to 999.999 in steps of 0.001: a remainder of
    // 1234567 becomes 234567 / 1000 = 234.567.
    default:
      x = T((double(rng() % 2000000) - 1000000.0) / 1000.0);
    }
  }
  return v;
}

template <typename T> std::vector<APFloat> apvalues() {
  std::vector<APFloat> out;
  for (T x : values<T>())
    out.emplace_back(x);
  return out;
}

template <typename T> void HostFloor(benchmark::State &state) {
  std::vector<T> in = values<T>(), out(kN);
  for (auto _ : state) {
    for (size_t i = 0; i < kN; ++i)
      out[i] = std::floor(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

// The output starts as a copy of the input, so its elements exist before timing begins.
template <typename T> void APFloatFloor(benchmark::State &state) {
  std::vector<APFloat> in = apvalues<T>(), out = in;
  for (auto _ : state) {
    for (size_t i = 0; i < kN; ++i) {
      // Rounding works in place, so each pass must start from the unrounded value; otherwise every
      // pass after the first would round whole numbers. This copy is part of the measured time.
      // Rounding toward negative is floor: -2.5 gives -3.
      out[i] = in[i];
      out[i].roundToIntegral(RoundingMode::TowardNegative);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

// Sign flips in place over the array.
template <typename T> void HostNegate(benchmark::State &state) {
  // The signs alternate from one iteration to the next, which does not change the work, so the
  // array needs no restoring.
  std::vector<T> v = values<T>();
  for (auto _ : state) {
    for (size_t i = 0; i < kN; ++i)
      v[i] = -v[i];
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

// The same loop kept scalar, one negation instruction per value.
template <typename T>
__attribute__((optimize("no-tree-vectorize"))) void HostNegateScalar(benchmark::State &state) {
  // Compare this one with APFloatChangeSign to see the cost per value without the gain of vector
  // instructions in HostNegate.
  std::vector<T> v = values<T>();
  for (auto _ : state) {
    for (size_t i = 0; i < kN; ++i)
      v[i] = -v[i];
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

template <typename T> void APFloatChangeSign(benchmark::State &state) {
  std::vector<APFloat> v = apvalues<T>();
  for (auto _ : state) {
    for (size_t i = 0; i < kN; ++i)
      v[i].changeSign();
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

// Counts NaNs, infinities, normals and subnormals: four category tests per value.
template <typename T> void HostCategories(benchmark::State &state) {
  std::vector<T> in = values<T>();
  for (auto _ : state) {
    size_t n = 0;
    // The tests do not overlap, so a value adds at most one to the sum; zeros add nothing.
    for (size_t i = 0; i < kN; ++i)
      n += std::isnan(in[i]) + std::isinf(in[i]) + std::isnormal(in[i]) +
           (std::fpclassify(in[i]) == FP_SUBNORMAL);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

template <typename T> void APFloatCategories(benchmark::State &state) {
  std::vector<APFloat> in = apvalues<T>();
  for (auto _ : state) {
    size_t n = 0;
    for (size_t i = 0; i < kN; ++i)
      n += in[i].isNaN() + in[i].isInfinity() + in[i].isNormal() + in[i].isDenormal();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

// Random bit patterns spread the values over the whole exponent range, so many texts are long and
// carry an exponent. Infinities and NaNs, about one pattern in 2048, are drawn again.
std::vector<double> textValues() {
  std::mt19937_64 rng(2);
  std::vector<double> v(kN);
  for (double &x : v) {
    do
      x = std::bit_cast<double>(rng());
    while (!std::isfinite(x));
  }
  return v;
}

void HostToChars(benchmark::State &state) {
  std::vector<double> in = textValues();
  std::string out;
  char buf[64];
  for (auto _ : state) {
    for (double d : in) {
      // Without a format or precision, to_chars writes the shortest text that reads back as the
      // same double. That is at most 24 characters, as in -2.2250738585072014e-308, so the buffer
      // cannot run out and the error code is not needed.
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      out.assign(buf, r.ptr);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

void APFloatToString(benchmark::State &state) {
  std::vector<APFloat> in;
  for (double d : textValues())
    in.emplace_back(d);
  std::string out;
  for (auto _ : state) {
    for (const APFloat &v : in) {
      // Clearing keeps the string's storage, so later conversions can reuse it, as assign does in
      // the host twin.
      out.clear();
      v.toString(out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

// The host writes the texts for both parsing benchmarks, so the two parsers read the same strings.
std::vector<std::string> textInputs() {
  std::vector<std::string> out;
  char buf[64];
  for (double d : textValues()) {
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.emplace_back(buf, r.ptr);
  }
  return out;
}

void HostFromChars(benchmark::State &state) {
  std::vector<std::string> in = textInputs();
  for (auto _ : state) {
    for (const std::string &s : in) {
      double d;
      std::from_chars(s.data(), s.data() + s.size(), d);
      benchmark::DoNotOptimize(d);
    }
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

void APFloatFromString(benchmark::State &state) {
  std::vector<std::string> in = textInputs();
  // The initial double gives the value its format, and the same object then receives every parsed
  // text. Ties to even is the rounding from_chars uses as well.
  APFloat v(0.0);
  for (auto _ : state) {
    for (const std::string &s : in) {
      auto r = v.convertFromString(s, RoundingMode::NearestTiesToEven);
      benchmark::DoNotOptimize(r);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

} // namespace

// Benchmarks run and report in the order registered, so keeping twins together puts the times to
// be compared on neighbouring rows.
BENCHMARK(HostFloor<float>);
BENCHMARK(APFloatFloor<float>);
BENCHMARK(HostFloor<double>);
BENCHMARK(APFloatFloor<double>);
BENCHMARK(HostNegate<float>);
BENCHMARK(HostNegateScalar<float>);
BENCHMARK(APFloatChangeSign<float>);
BENCHMARK(HostNegate<double>);
BENCHMARK(HostNegateScalar<double>);
BENCHMARK(APFloatChangeSign<double>);
BENCHMARK(HostCategories<float>);
BENCHMARK(APFloatCategories<float>);
BENCHMARK(HostCategories<double>);
BENCHMARK(APFloatCategories<double>);
BENCHMARK(HostToChars);
BENCHMARK(APFloatToString);
BENCHMARK(HostFromChars);
BENCHMARK(APFloatFromString);
