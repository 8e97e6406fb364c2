// The work of the vorn tool and the golden runner, in-process: load every dialect, then parse,
// verify, fold and print one buffer. The bytecode steps are hooks that the bytecode library
// fills in (registerBytecodeHooks), so the text side does not depend on it.
#pragma once

#include <vorn/asm/AsmText.h>

#include <vorn/Context.h>

#include <oskel/LogicalResult.h>
#include <oskel/raw_ostream.h>

#include <string_view>

namespace vorn::driver {

// Loads arith, ub, fn and (when built) the math dialect.
void loadAllDialects(VORNContext &context);

struct BytecodeHooks {
  // Whether a buffer starts with the bytecode magic.
  bool (*isBytecode)(std::string_view buffer) = nullptr;
  // Reads bytecode into a module; null after reporting an error.
  OwningOpRef (*read)(std::string_view buffer, VORNContext *context) = nullptr;
  // Writes the module as bytecode.
  oskel::LogicalResult (*write)(Operation *op, oskel::raw_ostream &os) = nullptr;
};
void registerBytecodeHooks(const BytecodeHooks &hooks);
const BytecodeHooks &getBytecodeHooks();

struct RunOptions {
  bool verify = true;
  bool fold = false;
  bool print = true;
  // Write, read back and print through bytecode (fails when no bytecode hooks are registered).
  bool bytecodeRoundTrip = false;
  // Re-parse the printed text and require the same text again.
  bool checkStability = false;
  // When set (and the text is not re-parsed), the text goes to this stream as it is printed
  // instead of into `output`.
  oskel::raw_ostream *printStream = nullptr;
  ParserOptions parser;
  PrinterOptions printer;
};

// Runs one buffer. Diagnostics go to the context's handlers; `failure` is a fault that is not a
// diagnostic (the printed text does not read back, say), or empty.
// With `keep`, the module is handed over instead of destroyed.
oskel::LogicalResult runBuffer(const SourceBuffer &buffer, VORNContext &context,
                               const RunOptions &options, std::string &output, std::string &failure,
                               OwningOpRef *keep = nullptr);

} // namespace vorn::driver
