// Fuzz target of the text round trip: whatever parses prints in the generic form, and that text
// parses back and prints identically; whatever also verifies does the same in the custom forms,
// and the text read back verifies again.
#include "FuzzSupport.h"

#include <vorn/Verifier.h>

namespace {

using namespace vorn;

// Prints `module`, parses the text back and requires the same text from the second module.
// Returns whether the re-read module verifies.
bool roundTrip(fuzz::FuzzContext &fc, Operation *module, const PrinterOptions &options,
               const char *form) {
  std::string first = printToString(module, options);
  OwningOpRef again =
      parseSourceString(first, &fc.context, fc.sources, std::string("printed ") + form);
  if (!again)
    fuzz::fail("the printed text does not parse", first);
  std::string second = printToString(again.get(), options);
  if (second != first)
    fuzz::fail("the re-parsed text prints differently", first + "\n----\n" + second);
  return oskel::succeeded(verify(again.get()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::FuzzContext fc;
  OwningOpRef module = parseSourceString(fuzz::asText(data, size), &fc.context, fc.sources);
  if (!module)
    return 0;
  bool verified = oskel::succeeded(verify(module.get()));
  PrinterOptions generic;
  generic.generic = true;
  bool genericVerifies = roundTrip(fc, module.get(), generic, "generic");
  if (!verified)
    return 0;
  if (!genericVerifies)
    fuzz::fail("the generic text of a verified module does not verify",
               printToString(module.get(), generic));
  if (!roundTrip(fc, module.get(), PrinterOptions{}, "custom"))
    fuzz::fail("the custom text of a verified module does not verify", printToString(module.get()));
  return 0;
}
