// Checking one golden file against what running its cases produced: expected diagnostics
// matched one to one, output blocks compared, failures worded with file, line and case.
// The IR work itself is behind `CaseRunner`, so this part knows nothing of the IR.
#pragma once

#include "GoldenFile.h"

#include <functional>

namespace vorn::golden {

struct ActualDiagnostic {
  Severity severity = Severity::Error;
  unsigned line = 0; // 1-based; 0 when the diagnostic has no position in the case
  unsigned column = 0;
  std::string message;
};

struct CaseOutcome {
  std::vector<ActualDiagnostic> diagnostics;
  std::optional<std::string> output; // the printed text, when the mode prints and no error arose
  std::string failure;               // a fault of the run that no annotation can expect
};

// Runs one case: its name, its source (the file with other cases blanked), the file's settings.
using CaseRunner =
    std::function<CaseOutcome(const Case &c, const std::string &source, const File &file)>;

struct CheckResult {
  bool passed = true;
  std::string report;                              // one paragraph per failure
  std::vector<std::optional<std::string>> outputs; // per case, for --update
};

// Checks every case of `file` (named `path` in the report).
CheckResult checkFile(const std::string &path, const File &file, const CaseRunner &run);

} // namespace vorn::golden
