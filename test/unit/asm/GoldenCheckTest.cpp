// Matching golden case outcomes against annotations and output blocks.
#include "GoldenCheck.h"

#include <gtest/gtest.h>

#include <map>

using namespace vorn::golden;

namespace {

File parse(std::string_view text) {
  // A refused text is recorded as a test failure but does not stop the test; the caller then goes
  // on with whatever the parse left in `f`.
  File f;
  std::string error;
  EXPECT_TRUE(parseFile(text, f, error)) << error;
  return f;
}

// A runner that answers from a table keyed by case name.
CaseRunner fixed(std::map<std::string, CaseOutcome> outcomes) {
  // The table is captured by value because the runner is called after `fixed` has returned. A case
  // name that is not in it gets a default-constructed outcome.
  return [outcomes](const Case &c, const std::string &, const File &) {
    auto it = outcomes.find(c.name);
    return it == outcomes.end() ? CaseOutcome{} : it->second;
  };
}

constexpr std::string_view kFile = "// RUN: roundtrip\n"
                                   "// case: ok\n"
                                   "x\n"
                                   "// >>> output\n"
                                   "// X\n"
                                   "// <<<\n"
                                   "// case: bad\n"
                                   "y // error: no y\n";

TEST(GoldenCheck, PassesWhenEverythingMatches) {
  File f = parse(kFile);
  // An outcome lists the diagnostics, the printed text or `nullopt` if there is none, and a fault
  // message. The number after the line plays no part in matching: 3 here and 1 in the next test
  // both satisfy the annotation.
  CheckResult r =
      checkFile("t.vorn", f,
                fixed({{"ok", {{}, std::string("X\n"), ""}},
                       {"bad", {{{Severity::Error, 8, 3, "no y"}}, std::nullopt, ""}}}));
  EXPECT_TRUE(r.passed) << r.report;
  EXPECT_EQ(r.report, "");
  EXPECT_EQ(r.outputs[0], std::string("X\n"));
}

TEST(GoldenCheck, OutputMismatchShowsDiff) {
  File f = parse(kFile);
  CheckResult r =
      checkFile("t.vorn", f,
                fixed({{"ok", {{}, std::string("Y\n"), ""}},
                       {"bad", {{{Severity::Error, 8, 1, "no y"}}, std::nullopt, ""}}}));
  EXPECT_FALSE(r.passed);
  // The mismatch is reported at the line that opens the block, and for a changed line the actual
  // text comes before the expected one.
  EXPECT_EQ(r.report, "t.vorn:4: case 'ok': output differs (- expected, + actual):\n+Y\n-X\n");
  EXPECT_EQ(r.outputs[0], std::string("Y\n"));
}

TEST(GoldenCheck, MissingAndUnexpectedDiagnostics) {
  File f = parse(kFile);
  CheckResult r =
      checkFile("t.vorn", f,
                fixed({{"ok", {{{Severity::Warning, 3, 1, "odd"}}, std::string("X\n"), ""}},
                       {"bad", {{{Severity::Error, 7, 1, "no y"}}, std::nullopt, ""}}}));
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.report, "t.vorn:3: case 'ok': unexpected warning: odd\n"
                      "t.vorn:7: case 'bad': unexpected error: no y (expected at line 8)\n"
                      "t.vorn:8: case 'bad': expected error was not produced: no y\n");
}

TEST(GoldenCheck, SeverityAndTextMustBothMatch) {
  // Without a case line the single case has an empty name, hence the empty key in the outcome
  // table.
  File f = parse("// RUN: verify\nz // error: exact text\n");
  EXPECT_FALSE(
      checkFile("f", f, fixed({{"", {{{Severity::Note, 2, 1, "exact text"}}, {}, ""}}})).passed);
  // A leading part of the expected text is not enough; the whole message has to be equal.
  EXPECT_FALSE(
      checkFile("f", f, fixed({{"", {{{Severity::Error, 2, 1, "exact tex"}}, {}, ""}}})).passed);
  EXPECT_TRUE(
      checkFile("f", f, fixed({{"", {{{Severity::Error, 2, 1, "exact text"}}, {}, ""}}})).passed);
}

TEST(GoldenCheck, EachExpectationMatchesOnce) {
  File f = parse("// RUN: verify\nz // error: twice\n");
  ActualDiagnostic d{Severity::Error, 2, 1, "twice"};
  // The first diagnostic uses up the only annotation, so its identical twin is left over and
  // reported. An unnamed case is reported without the "case" part.
  CheckResult r = checkFile("f", f, fixed({{"", {{d, d}, {}, ""}}}));
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.report, "f:2: unexpected error: twice\n");
}

TEST(GoldenCheck, FailedCaseWithOutputBlockFails) {
  File f = parse("// RUN: roundtrip\nq // error: e\n// >>> output\n// q\n// <<<\n");
  CheckResult r = checkFile("f", f, fixed({{"", {{{Severity::Error, 2, 1, "e"}}, {}, ""}}}));
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.report, "f:3: the case failed, so its output block cannot match\n");
}

TEST(GoldenCheck, RunFaultIsReported) {
  File f = parse("// RUN: roundtrip\n// case: c\nq\n");
  // A fault fails the case even though text was printed and no diagnostic came; it is reported at
  // the case's first line.
  CheckResult r =
      checkFile("f", f, fixed({{"c", {{}, std::string("q\n"), "printed text does not parse"}}}));
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.report, "f:2: case 'c': printed text does not parse\n");
}

TEST(GoldenCheck, UpdateCollectsOutputOfPrintingCasesOnly) {
  File f = parse("// RUN: roundtrip\n// case: a\nq\n");
  // The case has no output block yet, but its text is collected all the same. In verify mode
  // below, the text is dropped even though the runner supplied it.
  EXPECT_EQ(checkFile("f", f, fixed({{"a", {{}, std::string("Q\n"), ""}}})).outputs[0],
            std::string("Q\n"));
  File v = parse("// RUN: verify\n// case: a\nq\n");
  EXPECT_FALSE(checkFile("f", v, fixed({{"a", {{}, std::string("Q\n"), ""}}})).outputs[0]);
}

} // namespace
