// Folding a million-element dense constant through the math fold hooks, side by side with a
// plain loop over the same values calling the same host function (or the hardware operation);
// dense folds of formats without a host type; and splat folds of growing size, which must take
// constant time.
#include "math_dialect/MathDialect.h"

#include <vorn/Block.h>
#include <vorn/Builders.h>
#include <vorn/BuiltinAttributes.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Context.h>
#include <vorn/Operation.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using oskel::APFloat;
using namespace vorn;

// Both the inputs and the item counts use this, so fold and host times compare per element. A
// dense Folder must be given this count too: its shape comes from the count argument, its values
// from inputs().
constexpr int64_t kCount = 1'000'000;

// Each T has its own vector, filled on the first call and then shared, so foldDense and hostLoop
// read identical values. The fixed seed repeats them from run to run. The range from 0.001 to 20
// keeps sqrt away from negative input and exp finite in single precision: exp(20) is about 4.9e8.
template <typename T> const std::vector<T> &inputs() {
  static const std::vector<T> values = [] {
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<T> d(T(0.001), T(20));
    std::vector<T> v(kCount);
    for (T &x : v)
      x = d(gen);
    return v;
  }();
  return values;
}

// One operation with its constant operand, ready to be folded again and again. The context is
// declared first and therefore destroyed last, after the block and everything else made from it.
struct Folder {
  VORNContext ctx;
  Block block;
  Operation *op = nullptr;
  Attribute constant;

  // The unnamed T parameter only carries the type: a constructor template cannot be given explicit
  // template arguments, so callers pass T() and let it be deduced.
  template <typename T> Folder(const char *name, T, int64_t count, bool splat) {
    ctx.loadDialects<math::MathDialect>();
    Builder b(&ctx);
    Type element = sizeof(T) == 4 ? Type(b.getF32Type()) : Type(b.getF64Type());
    ShapedType type = RankedTensorType::get({count}, element);
    std::vector<APFloat> values;
    // A splat hands over one value whatever the count is, so a billion-element tensor still needs
    // a single APFloat here. The dense case needs one value per element.
    if (splat)
      values.push_back(APFloat(inputs<T>()[0]));
    else
      for (T x : inputs<T>())
        values.push_back(APFloat(x));
    constant = DenseElementsAttr::get(type, values);
    OperationState state(UnknownLoc::get(&ctx), name);
    // The operand is a block argument, which no operation defines, so the constant reaches the
    // fold hook only through the list that fold() passes.
    state.addOperands(Value(block.addArgument(type, UnknownLoc::get(&ctx))));
    state.addTypes(Type(type));
    op = Operation::create(state);
  }
  // The operation still uses the block argument, so it must go before the members are destroyed
  // and the block with them.
  ~Folder() { op->erase(); }
  // Takes one constant per operand, hence the list of one. Both containers are made anew in each
  // call, so their small cost is part of the measured time, and the folded result is dropped on
  // return.
  bool fold() {
    oskel::SmallVector<OpFoldResult> results;
    std::vector<Attribute> constants = {constant};
    return oskel::succeeded(op->fold(constants, results));
  }
};

template <typename T> void foldDense(benchmark::State &state, const char *name) {
  Folder f(name, T(), kCount, /*splat=*/false);
  for (auto _ : state)
    if (!f.fold())
      state.SkipWithError("the fold declined");
  state.SetItemsProcessed(state.iterations() * kCount);
}

// Fn is a template argument, so each instantiation calls a function known at compile time, which
// lets the compiler inline the hardware operations. The output is allocated once, outside the
// timing; DoNotOptimize and ClobberMemory together keep the stores from being removed.
template <typename T, T (*Fn)(T)> void hostLoop(benchmark::State &state) {
  const std::vector<T> &in = inputs<T>();
  std::vector<T> out(in.size());
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i)
      out[i] = Fn(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// Two overloads under one name let FOLD_PAIR take the same argument for both formats:
// hostLoop<float, hwAbs> selects the float version by its parameter type.
float hwAbs(float x) { return std::fabs(x); }
double hwAbs(double x) { return std::fabs(x); }
float hwCeil(float x) { return std::ceil(x); }
double hwCeil(double x) { return std::ceil(x); }
float hwFloor(float x) { return std::floor(x); }
double hwFloor(double x) { return std::floor(x); }

// Each operation folded over the million values in both formats, beside the host loop.
#define FOLD_PAIR(Op, SingleFn, DoubleFn)                                                          \
  const bool registered_##Op = [] {                                                                \
    benchmark::RegisterBenchmark("fold/" #Op "_f32", [](benchmark::State &s) {                     \
      foldDense<float>(s, "math." #Op);                                                            \
    })->Unit(benchmark::kMillisecond);                                                             \
    benchmark::RegisterBenchmark("host/" #Op "_f32", [](benchmark::State &s) {                     \
      hostLoop<float, SingleFn>(s);                                                                \
    })->Unit(benchmark::kMillisecond);                                                             \
    benchmark::RegisterBenchmark("fold/" #Op "_f64", [](benchmark::State &s) {                     \
      foldDense<double>(s, "math." #Op);                                                           \
    })->Unit(benchmark::kMillisecond);                                                             \
    benchmark::RegisterBenchmark("host/" #Op "_f64", [](benchmark::State &s) {                     \
      hostLoop<double, DoubleFn>(s);                                                               \
    })->Unit(benchmark::kMillisecond);                                                             \
    return true;                                                                                   \
  }();

// Each use defines a constant whose initializer registers four benchmarks before main runs: here
// fold/sin_f32, host/sin_f32, fold/sin_f64 and host/sin_f64. The operation name is also part of
// the constant's name, so an operation can be listed only once.
FOLD_PAIR(sin, ::sinf, ::sin)
FOLD_PAIR(exp, ::expf, ::exp)
FOLD_PAIR(sqrt, ::sqrtf, ::sqrt)
FOLD_PAIR(absf, hwAbs, hwAbs)
FOLD_PAIR(ceil, hwCeil, hwCeil)
FOLD_PAIR(floor, hwFloor, hwFloor)

// Formats without a host type take the general path, value by value: half-precision floats and
// 32-bit integers, per element.
struct GeneralFolder {
  VORNContext ctx;
  Block block;
  Operation *op = nullptr;
  Attribute constant;

  // The flag must suit the named operation: true gives i32 elements, as math.ctpop needs, and
  // false gives f16 for the float operations.
  GeneralFolder(const char *name, bool integer) {
    ctx.loadDialects<math::MathDialect>();
    Builder b(&ctx);
    Type element = integer ? Type(b.getI32Type()) : Type(b.getF16Type());
    ShapedType type = RankedTensorType::get({kCount}, element);
    std::mt19937_64 gen(7);
    if (integer) {
      std::vector<oskel::APInt> values;
      for (int64_t i = 0; i < kCount; ++i)
        values.push_back(oskel::APInt(32, gen()));
      constant = DenseElementsAttr::get(type, values);
    } else {
      std::vector<APFloat> values;
      // Random 16-bit patterns are taken as encodings, so unlike inputs() these include negatives,
      // subnormals, infinities and NaNs. One exponent pattern in 32 means infinity or NaN, about
      // 31,000 of the million values.
      for (int64_t i = 0; i < kCount; ++i)
        values.push_back(APFloat(APFloat::IEEEhalf(), oskel::APInt(16, gen())));
      constant = DenseElementsAttr::get(type, values);
    }
    OperationState state(UnknownLoc::get(&ctx), name);
    state.addOperands(Value(block.addArgument(type, UnknownLoc::get(&ctx))));
    state.addTypes(Type(type));
    op = Operation::create(state);
  }
  ~GeneralFolder() { op->erase(); }
};

void foldGeneral(benchmark::State &state, const char *name, bool integer) {
  GeneralFolder f(name, integer);
  for (auto _ : state) {
    oskel::SmallVector<OpFoldResult> results;
    std::vector<Attribute> constants = {f.constant};
    if (oskel::failed(f.op->fold(constants, results)))
      state.SkipWithError("the fold declined");
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
const bool registeredGeneral = [] {
  benchmark::RegisterBenchmark("fold/absf_f16", [](benchmark::State &s) {
    foldGeneral(s, "math.absf", false);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("fold/ceil_f16", [](benchmark::State &s) {
    foldGeneral(s, "math.ceil", false);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("fold/ctpop_i32", [](benchmark::State &s) {
    foldGeneral(s, "math.ctpop", true);
  })->Unit(benchmark::kMillisecond);
  return true;
}();

// Reports no item rate, because the time of one fold is itself the figure: it should stay level as
// the count grows. Building the Folder is outside the loop and not timed.
void foldSplat(benchmark::State &state) {
  Folder f("math.sin", float(), state.range(0), /*splat=*/true);
  for (auto _ : state)
    if (!f.fold())
      state.SkipWithError("the fold declined");
}
// Runs with counts of 1, 1000, 1,000,000 and 1,000,000,000.
BENCHMARK(foldSplat)->RangeMultiplier(1000)->Range(1, 1'000'000'000);

} // namespace
