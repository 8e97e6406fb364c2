// Costs of the IR core: looking up existing uniqued types and attributes, and creating, walking
// and erasing many one-operand operations that carry a properties record.
#include "TestOps.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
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
  ~Fixture() { container->destroy(); }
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
