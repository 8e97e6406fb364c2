// Fuzz target of the bytecode reader. Input that starts with the bytecode magic is read as is: an
// error diagnostic or a module, which prints, and which writes and reads back to the same text.
// Any other input is parsed as text; a verified module is written, read back and must print the
// same, and the written bytes cut short where the input says must be refused with a diagnostic.
#include "FuzzSupport.h"

#include <vorn/Verifier.h>
#include <vorn/bytecode/Bytecode.h>

#include <functional>

namespace {

using namespace vorn;

PrinterOptions genericForm() {
  PrinterOptions options;
  options.generic = true;
  return options;
}

// Writes `module`, reads it back and requires the same generic text.
void writeAndReadBack(fuzz::FuzzContext &fc, Operation *module) {
  std::string bytes;
  if (oskel::failed(writeBytecode(module, bytes))) {
    if (fc.errors == 0)
      fuzz::fail("writing bytecode failed without an error diagnostic");
    return;
  }
  OwningOpRef back = readBytecode(bytes, &fc.context);
  if (!back)
    fuzz::fail("written bytecode does not read back", printToString(module, genericForm()));
  std::string before = printToString(module, genericForm());
  std::string after = printToString(back.get(), genericForm());
  if (before != after)
    fuzz::fail("bytecode read back prints differently", before + "\n----\n" + after);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::FuzzContext fc;
  std::string_view input = fuzz::asText(data, size);
  if (isBytecode(input)) {
    OwningOpRef module = readBytecode(input, &fc.context);
    if (!module) {
      if (fc.errors == 0)
        fuzz::fail("the bytecode read failed without an error diagnostic");
      return 0;
    }
    (void)printToString(module.get(), genericForm());
    if (oskel::failed(verify(module.get()))) {
      if (fc.errors == 0)
        fuzz::fail("verification failed without an error diagnostic");
      return 0;
    }
    writeAndReadBack(fc, module.get());
    return 0;
  }
  OwningOpRef module = parseSourceString(input, &fc.context, fc.sources);
  if (!module || oskel::failed(verify(module.get())))
    return 0;
  writeAndReadBack(fc, module.get());
  std::string bytes;
  if (oskel::failed(writeBytecode(module.get(), bytes)) || bytes.size() < 2)
    return 0;
  // A cut that depends on the input, never the whole file.
  std::size_t cut = std::hash<std::string_view>()(input) % (bytes.size() - 1) + 1;
  unsigned errorsBefore = fc.errors;
  OwningOpRef truncated = readBytecode(std::string_view(bytes).substr(0, cut), &fc.context);
  if (truncated)
    fuzz::fail("bytecode cut short was read as a module");
  if (fc.errors == errorsBefore)
    fuzz::fail("bytecode cut short was refused without an error diagnostic");
  return 0;
}
