// Every case of every golden IR file in the source tree that parses goes text -> bytecode ->
// text and must print the same, locations included; the bytecode read back must write the same
// bytes again.
#include "Driver.h"
#include "GoldenFile.h"

#include <vorn/bytecode/Bytecode.h>

#include <vorn/Verifier.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> goldenFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(VORN_IR_DIR, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".vorn")
      files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string testName(const testing::TestParamInfo<std::string> &info) {
  std::string rel = std::filesystem::path(info.param).lexically_relative(VORN_IR_DIR).string();
  std::string name;
  for (char c : rel)
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class GoldenBytecode : public testing::TestWithParam<std::string> {};

TEST_P(GoldenBytecode, TextBytesTextAndBytesTextBytes) {
  std::ifstream in(GetParam(), std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  vorn::golden::File file;
  std::string error;
  ASSERT_TRUE(vorn::golden::parseFile(contents.str(), file, error)) << error;
  unsigned roundTrips = 0;
  for (const vorn::golden::Case &c : file.cases) {
    vorn::VORNContext context;
    vorn::driver::loadAllDialects(context);
    if (file.allowUnregistered)
      context.allowUnregisteredDialects();
    std::vector<std::string> diagnostics;
    vorn::ScopedDiagnosticHandler handler(&context, [&](vorn::Diagnostic &diag) {
      diagnostics.push_back(diag.str());
      return oskel::success();
    });
    vorn::SourceMgr sources;
    vorn::ParserOptions parserOptions;
    parserOptions.allowUnregistered = file.allowUnregistered;
    vorn::OwningOpRef module =
        vorn::parseSourceString(file.caseSource(c), &context, sources, GetParam(), parserOptions);
    // Cases that expect a parse error have no IR to carry.
    if (!module)
      continue;
    SCOPED_TRACE("case at line " + std::to_string(c.firstLine));
    vorn::PrinterOptions printer;
    printer.printLocations = true;
    // IR that does not verify (the cases that expect a verifier error) is compared in the
    // generic form, which does not rely on the operations' invariants.
    printer.generic = oskel::failed(vorn::verify(module.get()));
    diagnostics.clear();
    std::string direct = vorn::printToString(module.get(), printer);
    std::string bytes;
    ASSERT_TRUE(oskel::succeeded(vorn::writeBytecode(module.get(), bytes)));
    ASSERT_TRUE(vorn::isBytecode(bytes));
    vorn::OwningOpRef back = vorn::readBytecode(bytes, &context);
    ASSERT_TRUE(back) << (diagnostics.empty() ? std::string() : diagnostics.front());
    EXPECT_EQ(vorn::printToString(back.get(), printer), direct);
    std::string again;
    ASSERT_TRUE(oskel::succeeded(vorn::writeBytecode(back.get(), again)));
    EXPECT_EQ(again, bytes);
    EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
    ++roundTrips;
  }
  // A file whose every case is an error case carries nothing; that is fine, but a file of IR
  // cases that all failed to parse here would mean the walk reads them wrongly.
  if (file.mode != vorn::golden::Mode::Verify && roundTrips == 0) {
    for (const vorn::golden::Case &c : file.cases)
      EXPECT_FALSE(c.expected.empty()) << "case at line " << c.firstLine << " did not parse";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenBytecode, testing::ValuesIn(goldenFiles()), testName);

} // namespace
