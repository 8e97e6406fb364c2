// Loading the dialects and running parse, verify, fold and print on one buffer.
#include "Driver.h"

#include <vorn/Fold.h>
#include <vorn/Verifier.h>
#include <vorn/arith/ArithDialect.h>
#include <vorn/fn/FnDialect.h>
#include <vorn/ub/UBDialect.h>
#ifdef VORN_HAVE_MATH_DIALECT
#include <math_dialect/MathDialect.h>
#endif
#ifdef VORN_HAVE_BYTECODE
#include <vorn/bytecode/Bytecode.h>
#endif

namespace vorn::driver {
namespace {
// Takes one buffer through reading, verifying, optional folding, an optional bytecode round trip
// and printing, stopping at the first step that fails. hooks() holds the one process-wide table of
// bytecode functions, filled at first use when bytecode is built in and otherwise null until
// registerBytecodeHooks replaces it. runBuffer consults that table to tell bytecode from text and
// to make the round trip. It loads no dialects itself, so loadAllDialects has to be called on the
// context beforehand.
BytecodeHooks &hooks() {
#ifdef VORN_HAVE_BYTECODE
  static BytecodeHooks instance{
      &isBytecode,
      [](std::string_view buffer, VORNContext *context) { return readBytecode(buffer, context); },
      [](Operation *op, oskel::raw_ostream &os) { return writeBytecode(op, os); }};
#else
  static BytecodeHooks instance;
#endif
  return instance;
}
} // namespace

void loadAllDialects(VORNContext &context) {
  context.loadDialects<arith::ArithDialect, ub::UBDialect, fn::FnDialect>();
#ifdef VORN_HAVE_MATH_DIALECT
  context.loadDialects<math::MathDialect>();
#endif
}

// Replaces the whole table, so a field left null in h removes that hook, a built-in one included.
void registerBytecodeHooks(const BytecodeHooks &h) { hooks() = h; }
const BytecodeHooks &getBytecodeHooks() { return hooks(); }

oskel::LogicalResult runBuffer(const SourceBuffer &buffer, VORNContext &context,
                               const RunOptions &options, std::string &output, std::string &failure,
                               OwningOpRef *keep) {
  OwningOpRef module;
  // The destructor runs on every return, so a caller with keep also receives a module that failed
  // to verify. It is declared after module and therefore destroyed first, while module is still
  // valid. If there is no module, *keep stays as it was.
  struct Handover {
    OwningOpRef &module;
    OwningOpRef *keep;
    ~Handover() {
      if (keep && module)
        *keep = std::move(module);
    }
  } handover{module, keep};
  const BytecodeHooks &bc = hooks();
  // With a hook missing, the condition ends early and the buffer goes to the text parser whatever
  // it holds.
  if (bc.isBytecode && bc.read && bc.isBytecode(buffer.getContents()))
    module = bc.read(buffer.getContents(), &context);
  else
    module = parseSourceBuffer(buffer, &context, options.parser);
  if (!module)
    return oskel::failure();
  if (options.verify && oskel::failed(verify(module.get())))
    return oskel::failure();
  if (options.fold) {
    applyFolding(module.get());
    // The input already passed when verification is on, so a failure here comes from folding and
    // gets its own text.
    if (options.verify && oskel::failed(verify(module.get()))) {
      failure = "the folded IR does not verify";
      return oskel::failure();
    }
  }
  if (options.bytecodeRoundTrip) {
    if (!bc.write || !bc.read) {
      failure = "no bytecode writer and reader are registered";
      return oskel::failure();
    }
    std::string bytes;
    {
      oskel::raw_string_ostream os(bytes);
      if (oskel::failed(bc.write(module.get(), os))) {
        failure = "writing bytecode failed";
        return oskel::failure();
      }
      os.flush();
    }
    // Printed before module is overwritten by the copy read back, which the later steps then work
    // on.
    std::string direct = printToString(module.get(), options.printer);
    module = bc.read(bytes, &context);
    if (!module) {
      failure = "reading back the written bytecode failed";
      return oskel::failure();
    }
    std::string back = printToString(module.get(), options.printer);
    if (back != direct) {
      failure = "bytecode round trip changed the IR:\n" + back;
      return oskel::failure();
    }
  }
  if (!options.print)
    return oskel::success();
  // The stability check needs the text in output, so it rules out streaming.
  if (options.printStream && !options.checkStability) {
    printOperation(module.get(), *options.printStream, options.printer);
    return oskel::success();
  }
  {
    // The printed text is about as long as the input: room made once spares the string's
    // doublings, each of which holds the old and the new copy at the same time.
    output.clear();
    // An input of 80000 bytes reserves 80000 + 10000 + 4096 = 94096.
    output.reserve(buffer.getContents().size() + buffer.getContents().size() / 8 + 4096);
    oskel::raw_string_ostream os(output);
    printOperation(module.get(), os, options.printer);
    os.flush();
  }
  if (options.checkStability) {
    SourceMgr again;
    const SourceBuffer &printed = again.addBuffer(buffer.getName() + " (printed)", output);
    OwningOpRef reread = parseSourceBuffer(printed, &context, options.parser);
    if (!reread) {
      failure = "the printed text does not parse";
      return oskel::failure();
    }
    if (options.verify && oskel::failed(verify(reread.get()))) {
      failure = "the printed text does not verify";
      return oskel::failure();
    }
    std::string second = printToString(reread.get(), options.printer);
    // Both texts were printed with the same printer options, so they can be compared byte for
    // byte.
    if (second != output) {
      failure = "printing the re-parsed text gives different text:\n" + second;
      return oskel::failure();
    }
  }
  return oskel::success();
}

} // namespace vorn::driver
