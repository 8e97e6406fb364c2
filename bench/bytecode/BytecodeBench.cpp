// Bytecode against text on a chain of one-operand math operations (the chain of the text
// benchmarks, 100k and 1M operations): read bytecode vs parse text, write bytecode vs print
// text. Each run reports the text and bytecode sizes as counters. Destroying the IR read is
// left out of the reading times: it is the same work after either reader.
#include "Driver.h"

#include <vorn/bytecode/Bytecode.h>

#include "../common/ChainText.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using vorn::bench::makeChain;

struct Chain {
  vorn::VORNContext context;
  std::string text;
  std::string bytes;
  vorn::OwningOpRef module;
  explicit Chain(int n) : text(makeChain(n)) {
    vorn::driver::loadAllDialects(context);
    vorn::SourceMgr sources;
    module = vorn::parseSourceString(text, &context, sources, "chain.vorn");
    if (module)
      (void)vorn::writeBytecode(module.get(), bytes);
  }
  void report(benchmark::State &state, int n) const {
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["text_bytes"] = double(text.size());
    state.counters["bytecode_bytes"] = double(bytes.size());
  }
};

void BM_ParseText(benchmark::State &state) {
  int n = int(state.range(0));
  Chain chain(n);
  for (auto _ : state) {
    vorn::SourceMgr sources;
    vorn::OwningOpRef module = vorn::parseSourceString(chain.text, &chain.context, sources, "c");
    if (!module)
      return state.SkipWithError("parse failed");
    state.PauseTiming();
    module.reset();
    state.ResumeTiming();
  }
  chain.report(state, n);
}

void BM_ReadBytecode(benchmark::State &state) {
  int n = int(state.range(0));
  Chain chain(n);
  for (auto _ : state) {
    vorn::OwningOpRef module = vorn::readBytecode(chain.bytes, &chain.context);
    if (!module)
      return state.SkipWithError("read failed");
    state.PauseTiming();
    module.reset();
    state.ResumeTiming();
  }
  chain.report(state, n);
}

// Reading into a context that holds none of the file's locations yet, as the tool does: every
// location is made, not found.
void BM_ReadBytecodeFreshContext(benchmark::State &state) {
  int n = int(state.range(0));
  Chain chain(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto context = std::make_unique<vorn::VORNContext>();
    vorn::driver::loadAllDialects(*context);
    state.ResumeTiming();
    vorn::OwningOpRef module = vorn::readBytecode(chain.bytes, context.get());
    if (!module)
      return state.SkipWithError("read failed");
    state.PauseTiming();
    module.reset();
    context.reset();
    state.ResumeTiming();
  }
  chain.report(state, n);
}

void BM_PrintText(benchmark::State &state) {
  int n = int(state.range(0));
  Chain chain(n);
  for (auto _ : state) {
    std::string out = vorn::printToString(chain.module.get());
    benchmark::DoNotOptimize(out.data());
  }
  chain.report(state, n);
}

void BM_WriteBytecode(benchmark::State &state) {
  int n = int(state.range(0));
  Chain chain(n);
  for (auto _ : state) {
    std::string out;
    if (oskel::failed(vorn::writeBytecode(chain.module.get(), out)))
      return state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.data());
  }
  chain.report(state, n);
}

// The floor under both readers: looking up the chain's distinct locations (one per operation,
// already in the context), as each reader must.
void BM_LocationLookups(benchmark::State &state) {
  int n = int(state.range(0));
  Chain chain(n);
  vorn::StringAttr file = vorn::StringAttr::get(&chain.context, "c");
  for (int i = 0; i < n; ++i)
    (void)vorn::FileLineColLoc::get(file, unsigned(i + 2), 3);
  for (auto _ : state)
    for (int i = 0; i < n; ++i)
      benchmark::DoNotOptimize(vorn::FileLineColLoc::get(file, unsigned(i + 2), 3));
  chain.report(state, n);
}

} // namespace

BENCHMARK(BM_LocationLookups)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytecode)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytecodeFreshContext)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBytecode)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
