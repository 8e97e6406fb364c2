// vorn-ir-runner FILE [--update]: runs the cases of one golden IR file in-process and checks their
// diagnostics and output; --update rewrites the file's output blocks with what was printed.
#include "Driver.h"
#include "GoldenCheck.h"

#include <vorn/Diagnostics.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace vorn;
using namespace vorn::golden;

namespace {

// Parses the golden file named on the command line, then gives checkFile a callback that runs one
// case through the driver and returns what happened as a CaseOutcome. Diagnostics reach that
// outcome while the driver runs, through a handler sharing it with runCase; printed output is
// added only after a successful run. The check's result then feeds both the optional rewrite of
// the file and the exit status: 0 for a pass, 1 for a failed check or a file that cannot be opened
// or parsed, 2 for bad arguments.
Severity severityOf(DiagnosticSeverity s) {
  switch (s) {
  case DiagnosticSeverity::Warning:
    return Severity::Warning;
  case DiagnosticSeverity::Note:
  case DiagnosticSeverity::Remark:
    return Severity::Note;
  case DiagnosticSeverity::Error:
    break;
  }
  return Severity::Error;
}

CaseOutcome runCase(const std::string &path, const Case &, const std::string &source,
                    const File &file) {
  CaseOutcome outcome;
  // Made anew on each call, so loaded dialects and the permission for unregistered ones do not
  // carry over from one case to the next.
  VORNContext context;
  driver::loadAllDialects(context);
  if (file.allowUnregistered)
    context.allowUnregisteredDialects();
  // Captures the outcome by reference and is declared after it and the context, so it is destroyed
  // before both.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    auto record = [&](const Diagnostic &d) {
      ActualDiagnostic a;
      a.severity = severityOf(d.getSeverity());
      a.message = d.str();
      // Only a location that is itself a file position in this very file sets line and column; for
      // others they keep their defaults.
      if (auto fl = oskel::dyn_cast<FileLineColLoc>(LocationAttr(d.getLocation())))
        if (fl.getFilename().getValue() == oskel::StringRef(path)) {
          a.line = fl.getLine();
          a.column = fl.getColumn();
        }
      outcome.diagnostics.push_back(std::move(a));
    };
    // Notes follow the diagnostic they belong to as entries of their own, which keeps the list
    // flat.
    record(diag);
    for (const auto &note : diag.getNotes())
      record(*note);
    return oskel::success();
  });
  driver::RunOptions options;
  options.parser.allowUnregistered = file.allowUnregistered;
  switch (file.mode) {
  case Mode::Roundtrip:
    options.checkStability = true;
    break;
  case Mode::Verify:
    options.print = false;
    break;
  case Mode::Fold:
    options.fold = true;
    options.checkStability = true;
    break;
  case Mode::Generic:
    options.printer.generic = true;
    options.checkStability = true;
    break;
  case Mode::Bytecode:
    options.bytecodeRoundTrip = true;
    break;
  }
  SourceMgr sources;
  const SourceBuffer &buffer = sources.addBuffer(path, source);
  std::string output, failure;
  bool ok = oskel::succeeded(driver::runBuffer(buffer, context, options, output, failure));
  outcome.failure = failure;
  // A failure must be explained by a diagnostic or a fault of its own.
  if (!ok && failure.empty() && outcome.diagnostics.empty())
    outcome.failure = "the case failed without reporting a diagnostic";
  // A failed run's partial output is dropped, and a Verify case has none to give.
  if (ok && options.print)
    outcome.output = output;
  return outcome;
}

} // namespace

int main(int argc, char **argv) {
  std::string path;
  bool update = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--update")
      update = true;
    else if (path.empty())
      path = arg;
    else {
      std::fputs("usage: vorn-ir-runner FILE [--update]\n", stderr);
      return 2;
    }
  }
  if (path.empty()) {
    std::fputs("usage: vorn-ir-runner FILE [--update]\n", stderr);
    return 2;
  }
  // Binary mode here and for the write below leaves line ends alone, so the comparison with the
  // rewritten text is byte for byte.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open the file\n", path.c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  File file;
  std::string error;
  if (!parseFile(text.str(), file, error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  CheckResult result =
      checkFile(path, file, [&](const Case &c, const std::string &source, const File &f) {
        return runCase(path, c, source, f);
      });
  if (update) {
    std::string rewritten = rewriteOutputs(file, result.outputs);
    // Blocks that are already up to date leave the file untouched. The exit status still reflects
    // the check made before the rewrite.
    if (rewritten != text.str()) {
      std::ofstream out(path, std::ios::binary);
      out << rewritten;
      std::fprintf(stderr, "%s: output blocks updated\n", path.c_str());
    }
  }
  if (!result.passed) {
    std::fputs(result.report.c_str(), stderr);
    return 1;
  }
  return 0;
}
