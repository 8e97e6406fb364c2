// Cost of verifying a parsed chain of one-operand math operations inside a function, per
// operation, at three sizes (so that the figures also show whether verification stays linear),
// and of a chain of two-operand operations whose operands reach back across the block.
#include "Driver.h"

#include <vorn/Verifier.h>

#include "../common/ChainText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using vorn::bench::makeChain;

// Every operation also reads the value defined half way back, so operand order checks cannot
// lean on the operand being the previous operation.
std::string makeBinaryChain(int n) {
  std::string text = "fn.func @chain(%x: f32) -> f32 {\n  %0 = math.atan2 %x, %x : f32\n";
  for (int i = 1; i < n; ++i)
    text += "  %" + std::to_string(i) + " = math.powf %" + std::to_string(i - 1) + ", %" +
            std::to_string(i / 2) + " : f32\n";
  text += "  fn.return %" + std::to_string(n - 1) + " : f32\n}\n";
  return text;
}

void runVerify(benchmark::State &state, const std::string &text) {
  vorn::VORNContext context;
  vorn::driver::loadAllDialects(context);
  vorn::SourceMgr sources;
  vorn::OwningOpRef module = vorn::parseSourceString(text, &context, sources, "chain.vorn");
  if (!module) {
    state.SkipWithError("parse failed");
    return;
  }
  for (auto _ : state)
    if (oskel::failed(vorn::verify(module.get()))) {
      state.SkipWithError("verify failed");
      return;
    }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// As the tool runs it: one verification of a module just parsed, so nothing of it is warm but
// what the parser left behind. Only the verification is timed.
void BM_VerifyFreshUnaryChain(benchmark::State &state) {
  std::string text = makeChain(int(state.range(0)));
  vorn::VORNContext context;
  vorn::driver::loadAllDialects(context);
  for (auto _ : state) {
    state.PauseTiming();
    vorn::SourceMgr sources;
    vorn::OwningOpRef module = vorn::parseSourceString(text, &context, sources, "chain.vorn");
    if (!module) {
      state.SkipWithError("parse failed");
      return;
    }
    state.ResumeTiming();
    bool ok = oskel::succeeded(vorn::verify(module.get()));
    state.PauseTiming();
    module.reset();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("verify failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_VerifyUnaryChain(benchmark::State &state) {
  runVerify(state, makeChain(int(state.range(0))));
}
void BM_VerifyBinaryChain(benchmark::State &state) {
  runVerify(state, makeBinaryChain(int(state.range(0))));
}

BENCHMARK(BM_VerifyUnaryChain)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyFreshUnaryChain)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyBinaryChain)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
