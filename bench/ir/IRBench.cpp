// Costs of the IR core: looking up existing uniqued types and attributes, making file locations
// the way a parser does (consecutive lines) and in scattered orders, and creating, walking and
// erasing many one-operand operations that carry a properties record.
#include "TestOps.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {
// Bytes requested from the global allocator, so a benchmark can report heap bytes per operation.
std::atomic<std::size_t> RequestedBytes{0};

void *countedAllocate(std::size_t size) {
  RequestedBytes.fetch_add(size, std::memory_order_relaxed);
  if (void *block = std::malloc(size ? size : 1))
    return block;
  // Without exceptions the only honest answer to exhaustion is to stop.
  std::abort();
}
} // namespace

void *operator new(std::size_t size) { return countedAllocate(size); }
void *operator new[](std::size_t size) { return countedAllocate(size); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }

using namespace vorn;
using namespace testir;

namespace {

void BM_LookupExistingIntegerType(benchmark::State &state) {
  VORNContext context;
  IntegerType::get(&context, 32);
  for (auto _ : state)
    benchmark::DoNotOptimize(IntegerType::get(&context, 32));
}
BENCHMARK(BM_LookupExistingIntegerType);

void BM_LookupExistingVectorType(benchmark::State &state) {
  VORNContext context;
  Type f32 = Float32Type::get(&context);
  int64_t shape[] = {4, 8};
  VectorType::get(shape, f32);
  for (auto _ : state)
    benchmark::DoNotOptimize(VectorType::get(shape, f32));
}
BENCHMARK(BM_LookupExistingVectorType);

void BM_LookupExistingIntegerAttr(benchmark::State &state) {
  VORNContext context;
  Type i32 = IntegerType::get(&context, 32);
  IntegerAttr::get(i32, 42);
  for (auto _ : state)
    benchmark::DoNotOptimize(IntegerAttr::get(i32, 42));
}
BENCHMARK(BM_LookupExistingIntegerAttr);

void BM_LookupExistingFloatAttr(benchmark::State &state) {
  VORNContext context;
  Type f32 = Float32Type::get(&context);
  oskel::APFloat value(1.25f);
  FloatAttr::get(f32, value);
  for (auto _ : state)
    benchmark::DoNotOptimize(FloatAttr::get(f32, value));
}
BENCHMARK(BM_LookupExistingFloatAttr);

void BM_LookupExistingStringAttr(benchmark::State &state) {
  VORNContext context;
  StringAttr::get(&context, "fastmath");
  for (auto _ : state)
    benchmark::DoNotOptimize(StringAttr::get(&context, "fastmath"));
}
BENCHMARK(BM_LookupExistingStringAttr);

// Positions of `count` locations: consecutive lines at one column, as a parser of one operation
// per line makes them; the same lines shuffled; every location on one line at growing columns;
// or whole runs of 16 consecutive lines at scattered line numbers and columns.
enum class LocationOrder { Consecutive, Shuffled, OneLine, ScatteredRuns };
std::vector<std::pair<unsigned, unsigned>> locationKeys(LocationOrder order, std::size_t count) {
  std::vector<std::pair<unsigned, unsigned>> keys;
  std::mt19937 random(7);
  for (std::size_t i = 0; i < count; ++i) {
    switch (order) {
    case LocationOrder::Consecutive:
    case LocationOrder::Shuffled:
      keys.emplace_back(unsigned(i + 2), 3u);
      break;
    case LocationOrder::OneLine:
      keys.emplace_back(1u, unsigned(1 + 37 * i));
      break;
    case LocationOrder::ScatteredRuns:
      if (i % 16 == 0)
        keys.emplace_back(unsigned(random() & ~15u), unsigned(random() % 64));
      else
        keys.emplace_back(keys.back().first + 1, keys.back().second);
      break;
    }
  }
  if (order == LocationOrder::Shuffled)
    std::shuffle(keys.begin(), keys.end(), random);
  return keys;
}

// Makes `range(0)` new locations in a fresh context per iteration.
void BM_MakeLocations(benchmark::State &state, LocationOrder order) {
  std::size_t count = std::size_t(state.range(0));
  std::vector<std::pair<unsigned, unsigned>> keys = locationKeys(order, count);
  for (auto _ : state) {
    state.PauseTiming();
    auto context = std::make_unique<VORNContext>();
    StringAttr file = StringAttr::get(context.get(), "chain.vorn");
    state.ResumeTiming();
    for (const auto &[line, column] : keys)
      benchmark::DoNotOptimize(FileLineColLoc::get(file, line, column));
    state.PauseTiming();
    context.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["ns_per_loc"] = benchmark::Counter(
      double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_MakeLocations, consecutive, LocationOrder::Consecutive)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MakeLocations, shuffled, LocationOrder::Shuffled)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MakeLocations, one_line, LocationOrder::OneLine)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MakeLocations, scattered_runs, LocationOrder::ScatteredRuns)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// Looks up locations that exist already, consecutively, as a second reader of the same file does.
void BM_LookupExistingLocations(benchmark::State &state) {
  constexpr std::size_t kCount = 1000000;
  VORNContext context;
  StringAttr file = StringAttr::get(&context, "chain.vorn");
  for (std::size_t i = 0; i < kCount; ++i)
    FileLineColLoc::get(file, unsigned(i + 2), 3);
  for (auto _ : state)
    for (std::size_t i = 0; i < kCount; ++i)
      benchmark::DoNotOptimize(FileLineColLoc::get(file, unsigned(i + 2), 3));
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["ns_per_loc"] = benchmark::Counter(
      double(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LookupExistingLocations)->Unit(benchmark::kMillisecond);

// A container with one block holding a constant, ready for `count` add_one operations.
struct Fixture {
  VORNContext context;
  Location loc;
  Operation *container;
  Block *body;
  Value input;
  Fixture() : loc(UnknownLoc::get(&context)) {
    context.getOrLoadDialect<TestDialect>();
    OperationState state(loc, ContainerOp::getOperationName());
    state.addRegion();
    container = Operation::create(state);
    body = &container->getRegion(0).emplaceBlock();
    OpBuilder builder(&context);
    builder.setInsertionPointToEnd(body);
    Type i32 = builder.getI32Type();
    input = builder.create<ConstOp>(loc, builder.getIntegerAttr(i32, 1), i32)->getResult(0);
  }
  ~Fixture() {
    if (container)
      container->destroy();
  }
  // Destroys the container with everything in it, as a tool does with a module at the end.
  void destroyAll() {
    container->destroy();
    container = nullptr;
  }
  void fill(std::size_t count) {
    OpBuilder builder(&context);
    builder.setInsertionPointToEnd(body);
    for (std::size_t i = 0; i < count; ++i)
      builder.create<AddOneOp>(loc, input);
  }
  void eraseAdds() {
    while (&body->back() != input.getDefiningOp())
      body->back().erase();
  }
};

constexpr std::size_t kOps = 1000000;

void BM_CreateOneOperandOps(benchmark::State &state) {
  Fixture fixture;
  std::size_t heapPerOp = 0;
  for (auto _ : state) {
    std::size_t before = RequestedBytes.load(std::memory_order_relaxed);
    fixture.fill(kOps);
    heapPerOp = (RequestedBytes.load(std::memory_order_relaxed) - before) / kOps;
    state.PauseTiming();
    fixture.eraseAdds();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kOps);
  state.counters["heap_bytes_per_op"] = double(heapPerOp);
  state.counters["ns_per_op"] = benchmark::Counter(
      double(kOps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreateOneOperandOps)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EraseOneOperandOps(benchmark::State &state) {
  Fixture fixture;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.fill(kOps);
    state.ResumeTiming();
    fixture.eraseAdds();
  }
  state.SetItemsProcessed(state.iterations() * kOps);
  state.counters["ns_per_op"] = benchmark::Counter(
      double(kOps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EraseOneOperandOps)->Unit(benchmark::kMillisecond)->Iterations(3);

// Destroying a whole region of operations at once, each using the one before it.
void BM_DestroyRegionOfChainedOps(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto fixture = std::make_unique<Fixture>();
    OpBuilder builder(&fixture->context);
    builder.setInsertionPointToEnd(fixture->body);
    Value last = fixture->input;
    for (std::size_t i = 0; i < kOps; ++i)
      last = builder.create<AddOneOp>(fixture->loc, last)->getResult(0);
    state.ResumeTiming();
    fixture->destroyAll();
    state.PauseTiming();
    fixture.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kOps);
  state.counters["ns_per_op"] = benchmark::Counter(
      double(kOps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DestroyRegionOfChainedOps)->Unit(benchmark::kMillisecond)->Iterations(3);

// The resident memory of the process in bytes, read from the system's status file (zero where
// there is none), so that a benchmark can report what its objects really take, allocator
// overhead included.
std::size_t residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "VmRSS:") {
      std::size_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
  return 0;
}

// Resident bytes per operation of a fresh chain of one-operand operations, and per file location
// of consecutive lines, each in a context of its own. Run each alone (--benchmark_filter): memory
// that earlier cases freed stays resident and would be reused uncounted.
void BM_ResidentBytesPerChainedOp(benchmark::State &state) {
  double perOp = 0;
  for (auto _ : state) {
    Fixture fixture;
    OpBuilder builder(&fixture.context);
    builder.setInsertionPointToEnd(fixture.body);
    Value last = fixture.input;
    std::size_t before = residentBytes();
    for (std::size_t i = 0; i < kOps; ++i)
      last = builder.create<AddOneOp>(fixture.loc, last)->getResult(0);
    perOp = double(residentBytes() - before) / double(kOps);
  }
  state.counters["resident_bytes_per_op"] = perOp;
}
BENCHMARK(BM_ResidentBytesPerChainedOp)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ResidentBytesPerLocation(benchmark::State &state) {
  double perLoc = 0;
  for (auto _ : state) {
    VORNContext context;
    StringAttr file = StringAttr::get(&context, "chain.vorn");
    std::size_t before = residentBytes();
    for (std::size_t i = 0; i < kOps; ++i)
      benchmark::DoNotOptimize(FileLineColLoc::get(file, unsigned(i + 2), 3));
    perLoc = double(residentBytes() - before) / double(kOps);
  }
  state.counters["resident_bytes_per_loc"] = perLoc;
}
BENCHMARK(BM_ResidentBytesPerLocation)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WalkOneOperandOps(benchmark::State &state) {
  Fixture fixture;
  fixture.fill(kOps);
  for (auto _ : state) {
    std::size_t seen = 0;
    fixture.container->walk([&](Operation *op) { seen += op->getNumOperands(); });
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * kOps);
  state.counters["ns_per_op"] = benchmark::Counter(
      double(kOps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkOneOperandOps)->Unit(benchmark::kMillisecond);

void BM_VerifyOneOperandOps(benchmark::State &state) {
  Fixture fixture;
  fixture.fill(kOps / 10);
  for (auto _ : state)
    benchmark::DoNotOptimize(verify(fixture.container));
  state.SetItemsProcessed(state.iterations() * (kOps / 10));
}
BENCHMARK(BM_VerifyOneOperandOps)->Unit(benchmark::kMillisecond);

} // namespace
