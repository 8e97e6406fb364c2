// Shared pieces of the fuzz targets: a context with every dialect loaded, a diagnostic counter,
// and the check that stops a run when an invariant of the library breaks.
#pragma once

#include <vorn/Context.h>
#include <vorn/Diagnostics.h>
#include <vorn/asm/AsmText.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::fuzz {

// A fresh context per input, so that no input depends on what an earlier one uniqued.
struct FuzzContext {
  FuzzContext();
  ~FuzzContext();
  FuzzContext(const FuzzContext &) = delete;
  FuzzContext &operator=(const FuzzContext &) = delete;

  VORNContext context;
  SourceMgr sources;
  // Errors reported through the context's engine since construction.
  unsigned errors = 0;
  DiagnosticEngine::HandlerID handler = 0;
};

// Stops the run (a finding) with `what` on standard error.
[[noreturn]] void fail(const char *what, std::string_view detail = {});

inline std::string_view asText(const std::uint8_t *data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char *>(data), size);
}

} // namespace vorn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
