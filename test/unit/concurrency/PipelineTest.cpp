// Parse, verify, fold and print on eight threads. The reference answer of every golden case is
// computed first on one thread in a context of its own; each thread then runs different cases
// in turn, in a context per thread or all in one shared context, and must give the same text
// and the same outcome.
#include "Driver.h"

#include <vorn/Diagnostics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vorn;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3;

struct Outcome {
  bool ok = false;
  std::string output;
  std::string failure;
  bool operator==(const Outcome &) const = default;
};

struct Input {
  std::string name;
  std::string text;
  driver::RunOptions options;
  Outcome reference;
};

Outcome runOnce(VORNContext &context, const Input &input) {
  SourceMgr sources;
  const SourceBuffer &buffer = sources.addBuffer(input.name, input.text);
  Outcome outcome;
  outcome.ok = oskel::succeeded(
      driver::runBuffer(buffer, context, input.options, outcome.output, outcome.failure));
  return outcome;
}

// Every case of every golden file (each runs from its "// case:" line to the next), folded or
// only verified, with the re-parse check.
std::vector<Input> loadInputs() {
  std::vector<Input> inputs;
  for (const char *area : {"fold", "asm", "verify", "core", "arith", "ub", "fn"}) {
    std::filesystem::path dir = std::filesystem::path(VORN_TEST_IR_DIR) / area;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".vorn")
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto &file : files) {
      std::ifstream in(file);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::vector<std::size_t> starts;
      for (std::size_t at = text.find("// case:"); at != std::string::npos;
           at = text.find("// case:", at + 1))
        if (at == 0 || text[at - 1] == '\n')
          starts.push_back(at);
      starts.push_back(text.size());
      for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        Input input;
        input.name = std::string(area) + "/" + file.filename().string() + "#" + std::to_string(i);
        input.text = text.substr(starts[i], starts[i + 1] - starts[i]);
        input.options.fold = std::string(area) == "fold";
        input.options.checkStability = true;
        inputs.push_back(std::move(input));
      }
    }
  }
  for (Input &input : inputs) {
    VORNContext context;
    driver::loadAllDialects(context);
    ScopedDiagnosticHandler quiet(&context, [](Diagnostic &) { return oskel::success(); });
    input.reference = runOnce(context, input);
  }
  return inputs;
}

const std::vector<Input> &inputs() {
  static const std::vector<Input> all = loadInputs();
  return all;
}

TEST(Pipeline, ReferenceRunsCoverFoldsAndFailures) {
  // The threaded runs below compare against these: they must include folds that printed and
  // cases that were refused, or a fault on either path would go unseen.
  int folded = 0, refused = 0;
  for (const Input &input : inputs()) {
    if (input.options.fold && input.reference.ok && !input.reference.output.empty())
      ++folded;
    if (!input.reference.ok)
      ++refused;
  }
  EXPECT_GT(folded, kThreads);
  EXPECT_GT(refused, kThreads);
}

// Runs every case once per round, the cases dealt out over the threads; `contextFor` gives the
// thread's context.
template <typename ContextFor> void runEverywhere(ContextFor contextFor) {
  const std::vector<Input> &all = inputs();
  std::mutex mismatchLock;
  std::vector<std::string> mismatches;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      VORNContext &context = contextFor(t);
      for (int round = 0; round < kRounds; ++round)
        for (std::size_t i = std::size_t(t); i < all.size(); i += kThreads) {
          const Input &input = all[(i + std::size_t(round)) % all.size()];
          if (runOnce(context, input) == input.reference)
            continue;
          std::lock_guard<std::mutex> lock(mismatchLock);
          mismatches.push_back(input.name);
        }
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " runs differ, first " << mismatches[0];
}

TEST(Pipeline, ContextPerThreadGivesTheSingleThreadedAnswers) {
  std::vector<std::unique_ptr<VORNContext>> contexts;
  std::vector<std::unique_ptr<ScopedDiagnosticHandler>> handlers;
  for (int t = 0; t < kThreads; ++t) {
    contexts.push_back(std::make_unique<VORNContext>());
    driver::loadAllDialects(*contexts.back());
    handlers.push_back(std::make_unique<ScopedDiagnosticHandler>(
        contexts.back().get(), [](Diagnostic &) { return oskel::success(); }));
  }
  runEverywhere([&](int t) -> VORNContext & { return *contexts[std::size_t(t)]; });
}

TEST(Pipeline, SharedContextGivesTheSingleThreadedAnswers) {
  VORNContext context;
  driver::loadAllDialects(context);
  std::atomic<int> errors{0};
  ScopedDiagnosticHandler count(&context, [&](Diagnostic &diag) {
    if (diag.getSeverity() == DiagnosticSeverity::Error)
      ++errors;
    return oskel::success();
  });
  runEverywhere([&](int) -> VORNContext & { return context; });
  // Every case runs once per round; a failing reference run reports an error each time.
  int failingRuns = 0;
  for (const Input &input : inputs())
    if (!input.reference.ok && input.reference.failure.empty())
      ++failingRuns;
  EXPECT_GE(errors.load(), failingRuns * kRounds);
}

} // namespace
