// The fuzz targets' context, diagnostic counter and failure report.
#include "FuzzSupport.h"

#include "Driver.h"

#include <cstdio>
#include <cstdlib>

namespace vorn::fuzz {

FuzzContext::FuzzContext() {
  driver::loadAllDialects(context);
  // The handler captures this object's address, so the object must stay in place while registered.
  // Warnings and notes leave the count unchanged.
  handler = context.getDiagEngine().registerHandler([this](Diagnostic &diag) {
    if (diag.getSeverity() == DiagnosticSeverity::Error)
      ++errors;
    return oskel::success();
  });
}

// The destructor body runs before the members are destroyed, so the engine still exists here.
FuzzContext::~FuzzContext() { context.getDiagEngine().eraseHandler(handler); }

void fail(const char *what, std::string_view detail) {
  std::fprintf(stderr, "fuzz finding: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

} // namespace vorn::fuzz
