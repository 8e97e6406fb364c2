// Golden test file structure: cases, annotations, output blocks, rewriting and diffs.
#include "GoldenFile.h"

#include <gtest/gtest.h>

using namespace vorn::golden;

namespace {

File parseOk(std::string_view text) {
  File f;
  std::string error;
  EXPECT_TRUE(parseFile(text, f, error)) << error;
  return f;
}

std::string parseError(std::string_view text) {
  File f;
  std::string error;
  EXPECT_FALSE(parseFile(text, f, error));
  return error;
}

constexpr std::string_view kTwoCases = "// RUN: roundtrip\n"
                                       "// case: first\n"
                                       "%a = foo\n"
                                       "// >>> output\n"
                                       "// %0 = foo\n"
                                       "//\n"
                                       "// <<<\n"
                                       "\n"
                                       "// case: second\n"
                                       "%b = bar // error: bad bar\n"
                                       "// error@-1: also bad\n"
                                       "\n";

TEST(GoldenFile, CasesAnnotationsAndBlocks) {
  File f = parseOk(kTwoCases);
  EXPECT_EQ(f.mode, Mode::Roundtrip);
  ASSERT_EQ(f.cases.size(), 2u);
  EXPECT_EQ(f.cases[0].name, "first");
  EXPECT_EQ(f.cases[0].firstLine, 2u);
  EXPECT_EQ(f.cases[0].lastLine, 8u);
  ASSERT_TRUE(f.cases[0].output);
  // The leading `// ` is stripped from each block line, and a bare `//` stands for an empty line,
  // hence the second newline.
  EXPECT_EQ(f.cases[0].output->text, "%0 = foo\n\n");
  EXPECT_TRUE(f.cases[0].expected.empty());
  const Case &second = f.cases[1];
  EXPECT_FALSE(second.output);
  ASSERT_EQ(second.expected.size(), 2u);
  EXPECT_EQ(second.expected[0].text, "bad bar");
  EXPECT_EQ(second.expected[0].line, 10u);
  EXPECT_EQ(second.expected[1].text, "also bad");
  EXPECT_EQ(second.expected[1].line, 10u);
  EXPECT_EQ(second.expected[1].annotationLine, 11u);
}

TEST(GoldenFile, CaseSourceKeepsLineNumbers) {
  File f = parseOk(kTwoCases);
  std::string src = f.caseSource(f.cases[1]);
  EXPECT_EQ(src, std::string(8, '\n') + "// case: second\n%b = bar // error: bad bar\n"
                                        "// error@-1: also bad");
}

TEST(GoldenFile, WithoutCasesTheWholeFileIsOne) {
  File f = parseOk("// RUN: verify allow-unregistered\n%x = y\n// note@+1: here\n\"a\"()\n");
  EXPECT_EQ(f.mode, Mode::Verify);
  // The word after the mode is a flag; one that is not known is an error, as the table of refused
  // files shows.
  EXPECT_TRUE(f.allowUnregistered);
  ASSERT_EQ(f.cases.size(), 1u);
  EXPECT_EQ(f.cases[0].firstLine, 1u);
  EXPECT_EQ(f.cases[0].lastLine, 4u);
  ASSERT_EQ(f.cases[0].expected.size(), 1u);
  EXPECT_EQ(f.cases[0].expected[0].severity, Severity::Note);
  EXPECT_EQ(f.cases[0].expected[0].line, 4u);
}

TEST(GoldenFile, CarriageReturnsAreDropped) {
  File f = parseOk("// RUN: fold\r\n// >>> output\r\n// x\r\n// <<<\r\n");
  ASSERT_TRUE(f.cases[0].output);
  // With the carriage returns kept, the markers and the text would each end in a stray character
  // and the block would not read as plain "x".
  EXPECT_EQ(f.cases[0].output->text, "x\n");
}

// The message is compared whole, including its line number, so rewording an error in the parser
// means changing the row here.
struct BadFile {
  const char *text;
  const char *error;
};

class GoldenFileErrors : public ::testing::TestWithParam<BadFile> {};

TEST_P(GoldenFileErrors, Refused) { EXPECT_EQ(parseError(GetParam().text), GetParam().error); }

INSTANTIATE_TEST_SUITE_P(
    Structure, GoldenFileErrors,
    ::testing::Values(
        BadFile{"%x = y\n", "line 1: no '// RUN: <mode>' line"},
        BadFile{"// RUN: sideways\n", "line 1: unknown mode 'sideways'"},
        BadFile{"// RUN:\n", "line 1: RUN line names no mode"},
        BadFile{"// RUN: verify quick\n", "line 1: unknown flag 'quick'"},
        BadFile{"// RUN: verify\n// RUN: fold\n", "line 2: second RUN line"},
        BadFile{"// RUN: verify\n// >>> output\n// x\n", "line 2: output block is not closed with "
                                                         "'// <<<'"},
        BadFile{"// RUN: verify\n// >>> output\nx\n// <<<\n",
                "line 3: output line does not start with '// '"},
        BadFile{"// RUN: verify\n// <<<\n", "line 2: '// <<<' without '// >>> output'"},
        BadFile{"// RUN: verify\nx // error@+5: far\n",
                "line 2: annotation points outside the file"},
        BadFile{"// RUN: verify\nx // error@5: far\n", "line 2: malformed diagnostic annotation"},
        BadFile{"// RUN: verify\nx // error@+: far\n", "line 2: malformed diagnostic annotation"},
        BadFile{"// RUN: verify\nx // error: e\n// case: a\n",
                "line 2: annotation outside every case"},
        BadFile{"// RUN: verify\n// case: a\n// >>> output\n// <<<\n// >>> output\n// <<<\n",
                "line 5: case has two output blocks"}));

TEST(GoldenFile, WordsThatOnlyLookLikeAnnotationsAreIgnored) {
  // The severity word has to open the comment and be followed directly by a colon or an offset;
  // "errors" fails the second condition and "an error:" the first.
  File f = parseOk("// RUN: verify\n// errors are fine here\n// an error: not at start\n");
  EXPECT_TRUE(f.cases[0].expected.empty());
}

TEST(GoldenFileRewrite, ReplacesOnlyOutputBlocks) {
  File f = parseOk(kTwoCases);
  // Outputs are given one per case, in file order. `nullopt` leaves a case as it is, so the second
  // case gains no block and its annotations stay untouched.
  std::string out = rewriteOutputs(f, {std::string("%0 = foo\n%1 = baz\n"), std::nullopt});
  EXPECT_EQ(out, "// RUN: roundtrip\n"
                 "// case: first\n"
                 "%a = foo\n"
                 "// >>> output\n"
                 "// %0 = foo\n"
                 "// %1 = baz\n"
                 "// <<<\n"
                 "\n"
                 "// case: second\n"
                 "%b = bar // error: bad bar\n"
                 "// error@-1: also bad\n"
                 "\n");
}

TEST(GoldenFileRewrite, AddsMissingBlockAfterTheCaseText) {
  File f = parseOk("// RUN: roundtrip\n// case: a\nx\n\n\n// case: b\ny\n");
  std::string out = rewriteOutputs(f, {std::string("X\n\nX\n"), std::string("Y\n")});
  // The new block goes right after the last non-blank line of the case, and the blank lines that
  // separated the cases follow it. An empty output line is written as a bare `//`, without a
  // trailing space.
  EXPECT_EQ(out, "// RUN: roundtrip\n// case: a\nx\n// >>> output\n// X\n//\n// X\n// <<<\n\n\n"
                 "// case: b\ny\n// >>> output\n// Y\n// <<<\n");
  File again = parseOk(out);
  ASSERT_TRUE(again.cases[0].output);
  EXPECT_EQ(again.cases[0].output->text, "X\n\nX\n");
  // Rewriting with the same outputs must change nothing: the blocks just added are found and
  // replaced, not added a second time.
  EXPECT_EQ(rewriteOutputs(again, {std::string("X\n\nX\n"), std::string("Y\n")}), out);
}

TEST(GoldenFileDiff, MarksChangedLines) {
  // Unchanged lines get a leading space, and an added line precedes the removed one it replaces.
  // Equal inputs still give their full text, so an empty result is not the sign of equality.
  EXPECT_EQ(lineDiff("a\nb\nc\n", "a\nB\nc\nd\n"), " a\n+B\n-b\n c\n+d\n");
  EXPECT_EQ(lineDiff("same\n", "same\n"), " same\n");
}

TEST(GoldenFileDiff, LargeInputsReportTheFirstDifference) {
  std::string a, b;
  for (int i = 0; i < 3000; ++i) {
    a += "line\n";
    // The index counts from 0, so the differing line is number 1235 in the report.
    b += i == 1234 ? "other\n" : "line\n";
  }
  // Here just the first differing pair is shown, without the equal lines around it, and the
  // removed line comes first, unlike in the full diff.
  EXPECT_EQ(lineDiff(a, b), "first difference at output line 1235\n-line\n+other\n");
}

} // namespace
