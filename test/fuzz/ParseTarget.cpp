// Fuzz target of the text parser: any input gives either an error diagnostic or a module; a
// module either verifies or gets an error diagnostic; whatever parsed prints.
#include "FuzzSupport.h"

#include <vorn/Verifier.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace vorn;
  fuzz::FuzzContext fc;
  OwningOpRef module = parseSourceString(fuzz::asText(data, size), &fc.context, fc.sources);
  if (!module) {
    // A refusal must say why.
    if (fc.errors == 0)
      fuzz::fail("the parse failed without an error diagnostic");
    return 0;
  }
  if (fc.errors != 0)
    fuzz::fail("the parse reported an error yet returned a module");
  PrinterOptions generic;
  generic.generic = true;
  (void)printToString(module.get(), generic);
  if (oskel::failed(verify(module.get()))) {
    if (fc.errors == 0)
      fuzz::fail("verification failed without an error diagnostic");
    return 0;
  }
  (void)printToString(module.get());
  return 0;
}
