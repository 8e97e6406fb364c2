// Matching the outcome of each golden case against its annotations and output block.
#include "GoldenCheck.h"

namespace vorn::golden {
namespace {

std::string caseLabel(const std::string &path, unsigned line, const Case &c) {
  std::string out = path + ":" + std::to_string(line) + ": ";
  if (!c.name.empty())
    out += "case '" + c.name + "': ";
  return out;
}

bool printsOutput(Mode mode) { return mode != Mode::Verify; }

} // namespace

// Runs the cases in file order and keeps going after a failure, so one report covers the whole
// file. An entry of `outputs` stays empty when its case has no text to write back.
CheckResult checkFile(const std::string &path, const File &file, const CaseRunner &run) {
  CheckResult result;
  result.outputs.resize(file.cases.size());
  auto fail = [&](std::string text) {
    result.passed = false;
    result.report += text;
    if (text.empty() || text.back() != '\n')
      result.report += '\n';
  };
  for (size_t ci = 0; ci < file.cases.size(); ++ci) {
    const Case &c = file.cases[ci];
    CaseOutcome outcome = run(c, file.caseSource(c), file);
    if (!outcome.failure.empty())
      fail(caseLabel(path, c.firstLine, c) + outcome.failure);

    // Each annotation can match one diagnostic only: the same error reported twice on a line needs
    // two annotations, or the second counts as unexpected.
    std::vector<bool> used(c.expected.size(), false);
    bool sawError = false;
    for (const ActualDiagnostic &d : outcome.diagnostics) {
      sawError |= d.severity == Severity::Error;
      bool matched = false;
      for (size_t i = 0; i < c.expected.size() && !matched; ++i) {
        const Expectation &e = c.expected[i];
        if (!used[i] && e.severity == d.severity && e.line == d.line && e.text == d.message)
          used[i] = matched = true;
      }
      if (!matched) {
        std::string text = caseLabel(path, d.line ? d.line : c.firstLine, c) + "unexpected " +
                           std::string(severityName(d.severity)) + ": " + d.message;
        // A near miss (right text, other line) is the usual slip; say where it was expected.
        for (const Expectation &e : c.expected)
          if (e.text == d.message && e.line != d.line)
            text += " (expected at line " + std::to_string(e.line) + ")";
        fail(text);
      }
    }
    for (size_t i = 0; i < c.expected.size(); ++i)
      if (!used[i])
        fail(caseLabel(path, c.expected[i].annotationLine, c) + "expected " +
             std::string(severityName(c.expected[i].severity)) +
             " was not produced: " + c.expected[i].text);

    // An error, even an expected one, rules out an output block. Leaving before the comparison
    // also keeps `outputs[ci]` empty, so no text is offered for this case.
    if (sawError) {
      if (c.output)
        fail(caseLabel(path, c.output->beginLine, c) +
             "the case failed, so its output block cannot match");
      continue;
    }
    if (!outcome.output) {
      if (c.output)
        fail(caseLabel(path, c.output->beginLine, c) + "no output was printed");
      continue;
    }
    // The new text is recorded before the comparison, so a case whose output differs still carries
    // the text that would replace its block.
    if (c.output) {
      result.outputs[ci] = *outcome.output;
      if (*outcome.output != c.output->text)
        fail(caseLabel(path, c.output->beginLine, c) + "output differs (- expected, + actual):\n" +
             lineDiff(c.output->text, *outcome.output));
    } else if (printsOutput(file.mode)) {
      // A missing block is no failure in a printing mode; the text is only kept so that a block
      // can be inserted.
      result.outputs[ci] = *outcome.output;
    }
  }
  return result;
}

} // namespace vorn::golden
