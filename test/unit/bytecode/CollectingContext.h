// A context with every dialect loaded whose diagnostics are kept as text, for the bytecode tests.
#pragma once

#include "Driver.h"

#include <memory>
#include <string>
#include <vector>

struct CollectingContext {
  vorn::VORNContext context;
  std::vector<std::string> diagnostics;
  std::unique_ptr<vorn::ScopedDiagnosticHandler> handler;

  explicit CollectingContext(bool allowUnregistered) {
    vorn::driver::loadAllDialects(context);
    if (allowUnregistered)
      context.allowUnregisteredDialects();
    handler =
        std::make_unique<vorn::ScopedDiagnosticHandler>(&context, [this](vorn::Diagnostic &d) {
          diagnostics.push_back(d.str());
          return oskel::success();
        });
  }
};
