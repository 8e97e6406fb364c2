// The support library's hot paths against their standard-library counterparts.
#include <oskel/FunctionExtras.h>
#include <oskel/Hashing.h>
#include <oskel/SmallVector.h>
#include <oskel/raw_ostream.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Filling a short list, the common case of operand and result lists.
void BM_SmallVectorFillInline(benchmark::State &state) {
  for (auto _ : state) {
    // Built inside the loop, so construction and destruction are timed too. Eight elements exactly
    // fill the inline capacity of 8.
    oskel::SmallVector<std::uint64_t, 8> v;
    for (std::uint64_t i = 0; i < 8; ++i)
      v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_SmallVectorFillInline);

void BM_StdVectorFillEight(benchmark::State &state) {
  for (auto _ : state) {
    // There is no reserve call, so the reallocations made while growing to eight elements are part
    // of the measured time.
    std::vector<std::uint64_t> v;
    for (std::uint64_t i = 0; i < 8; ++i)
      v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StdVectorFillEight);

void BM_SmallVectorGrow(benchmark::State &state) {
  // Both registered sizes, 64 and 4096, exceed the inline capacity of 8, so every iteration has to
  // outgrow the inline storage.
  const auto n = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    oskel::SmallVector<std::uint64_t, 8> v;
    for (std::uint64_t i = 0; i < n; ++i)
      v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SmallVectorGrow)->Arg(64)->Arg(4096);

int twice(int x) { return 2 * x; }

void BM_UniqueFunctionMakeAndCall(benchmark::State &state) {
  int x = 1;
  for (auto _ : state) {
    oskel::unique_function<int(int)> fn = twice;
    // Feeding the result back into x makes each call depend on the one before. The mask bounds x
    // to 0..255, so doubling cannot overflow: 1, 2, 4, up to 128, then 256 & 0xff gives 0, where x
    // stays.
    benchmark::DoNotOptimize(x = fn(x) & 0xff);
  }
}
BENCHMARK(BM_UniqueFunctionMakeAndCall);

void BM_StdFunctionMakeAndCall(benchmark::State &state) {
  int x = 1;
  for (auto _ : state) {
    std::function<int(int)> fn = twice;
    benchmark::DoNotOptimize(x = fn(x) & 0xff);
  }
}
BENCHMARK(BM_StdFunctionMakeAndCall);

void BM_Xxh3(benchmark::State &state) {
  // Allocated and filled before the loop, so only hashing is timed.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5a);
  for (auto _ : state)
    benchmark::DoNotOptimize(oskel::xxh3_64bits(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Xxh3)->Arg(8)->Arg(64)->Arg(4096);

void BM_HashCombine(benchmark::State &state) {
  int a = 0;
  const void *p = &a;
  for (auto _ : state)
    benchmark::DoNotOptimize(oskel::hash_combine(p, 42u, oskel::StringRef("fastmath")));
}
BENCHMARK(BM_HashCombine);

// Mixed integers and doubles, as a printer of constants writes them.
void BM_RawStringOstreamNumbers(benchmark::State &state) {
  for (auto _ : state) {
    std::string out;
    oskel::raw_string_ostream os(out);
    for (int i = 0; i < 100; ++i)
      os << i * 7919 << ' ' << i * 0.1 << '\n';
    benchmark::DoNotOptimize(out.data());
  }
  // Each iteration writes 100 pairs, hence 200 numbers; the separators are not counted.
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_RawStringOstreamNumbers);

void BM_StdOstringstreamNumbers(benchmark::State &state) {
  for (auto _ : state) {
    std::ostringstream os;
    // Seventeen significant digits let any double round-trip; the default of 6 would shorten the
    // output.
    os.precision(17);
    for (int i = 0; i < 100; ++i)
      os << i * 7919 << ' ' << i * 0.1 << '\n';
    // str() returns a copy, which is timed as well; the temporary lives until the full expression
    // ends, so the pointer stays valid during the call.
    benchmark::DoNotOptimize(os.str().data());
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_StdOstringstreamNumbers);

} // namespace
