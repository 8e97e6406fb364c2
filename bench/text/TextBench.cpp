// Parse, verify and print of a chain of one-operand operations at 10k, 100k and 1M operations,
// reported per operation, so that the three sizes show whether time grows linearly. The text is
// the one gen_chain.py writes for the side-by-side comparison with wat2wasm and wasm2wat.
#include "Driver.h"

#include <vorn/Verifier.h>

#include "../common/ChainText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using vorn::bench::makeChain;

void runPhases(benchmark::State &state, bool doVerify, bool doPrint) {
  int n = int(state.range(0));
  std::string text = makeChain(n);
  vorn::VORNContext context;
  vorn::driver::loadAllDialects(context);
  for (auto _ : state) {
    vorn::SourceMgr sources;
    vorn::OwningOpRef module = vorn::parseSourceString(text, &context, sources, "chain.vorn");
    if (!module) {
      state.SkipWithError("parse failed");
      return;
    }
    if (doVerify && oskel::failed(vorn::verify(module.get()))) {
      state.SkipWithError("verify failed");
      return;
    }
    if (doPrint) {
      std::string out = vorn::printToString(module.get());
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void BM_Parse(benchmark::State &state) { runPhases(state, false, false); }

// Parsing alone: destroying the module is left out of the time.
void BM_ParseOnly(benchmark::State &state) {
  int n = int(state.range(0));
  std::string text = makeChain(n);
  vorn::VORNContext context;
  vorn::driver::loadAllDialects(context);
  for (auto _ : state) {
    vorn::SourceMgr sources;
    vorn::OwningOpRef module = vorn::parseSourceString(text, &context, sources, "chain.vorn");
    if (!module) {
      state.SkipWithError("parse failed");
      return;
    }
    state.PauseTiming();
    module.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
void BM_ParseVerifyPrint(benchmark::State &state) { runPhases(state, true, true); }

void BM_Print(benchmark::State &state) {
  int n = int(state.range(0));
  std::string text = makeChain(n);
  vorn::VORNContext context;
  vorn::driver::loadAllDialects(context);
  vorn::SourceMgr sources;
  vorn::OwningOpRef module = vorn::parseSourceString(text, &context, sources, "chain.vorn");
  for (auto _ : state) {
    std::string out = vorn::printToString(module.get());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_Parse)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseVerifyPrint)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

} // namespace
