// Reading and rewriting golden IR test files: the RUN line, cases, expected diagnostics and
// expected output blocks, plus the line diff shown on a mismatch. Plain text work only; running
// the IR is the runner's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::golden {

enum class Mode { Roundtrip, Verify, Fold, Generic, Bytecode };

// Name of a mode as written on the RUN line; nullopt for an unknown word.
std::optional<Mode> modeFromName(std::string_view name);
std::string_view modeName(Mode mode);

enum class Severity { Error, Warning, Note };
std::string_view severityName(Severity severity);

// One `// error: text` annotation: the diagnostic it expects and where that must point.
struct Expectation {
  Severity severity = Severity::Error;
  unsigned line = 0;           // 1-based line the diagnostic must point to
  unsigned annotationLine = 0; // 1-based line the annotation stands on
  std::string text;
};

// An expected output block; `beginLine`/`endLine` are the 1-based lines of its markers.
struct OutputBlock {
  unsigned beginLine = 0;
  unsigned endLine = 0;
  std::string text; // the lines between the markers, comment prefix removed, each ending in '\n'
};

struct Case {
  std::string name;
  unsigned firstLine = 1; // 1-based, inclusive
  unsigned lastLine = 0;  // 1-based, inclusive
  std::vector<Expectation> expected;
  std::optional<OutputBlock> output;
};

struct File {
  Mode mode = Mode::Roundtrip;
  bool allowUnregistered = false;
  std::vector<std::string> lines; // without line ends
  std::vector<Case> cases;

  // The file up to the case's last non-blank line, with every line before the case blank, so
  // that positions in the case are the file's own line numbers.
  std::string caseSource(const Case &c) const;
};

// Reads a golden file. On malformed structure (no RUN line, unknown mode, unclosed or stray output
// markers, a bad annotation) returns false with "line N: reason" in `error`.
bool parseFile(std::string_view text, File &out, std::string &error);

// The file's text with each case's output block replaced by `outputs[i]` when that is set; a case
// without a block gets one appended after its last non-blank line. Every other line is kept.
std::string rewriteOutputs(const File &file,
                           const std::vector<std::optional<std::string>> &outputs);

// A unified-style line diff ("-" expected, "+" actual, " " common). Inputs of more than a few
// thousand lines fall back to reporting the first differing line.
std::string lineDiff(std::string_view expected, std::string_view actual);

} // namespace vorn::golden
