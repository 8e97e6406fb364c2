// Bytecode of files larger than the reader's and writer's small fast paths: thousands of
// locations (read ahead in runs), blocks and regions whose operation counts take several bytes,
// operands defined far back or far ahead, many-block regions with successors, locations from
// other files, unknown ones and repeats. Text to bytes to text must print the same, locations
// included, and the bytes read back must write the same bytes again; cut short anywhere, the
// file is refused with the offset of the problem.
#include "CollectingContext.h"
#include "Driver.h"

#include <vorn/bytecode/Bytecode.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// One function of `n` math operations. Every seventh operation uses the first argument, which
// lies further back than the last few values; every eleventh carries a location of another file,
// every thirteenth an unknown one, and every seventeenth repeats the location of the operation
// before it.
std::string mathFunction(int index, int n) {
  std::string name = "%v" + std::to_string(index) + "_";
  std::string text = "fn.func @f" + std::to_string(index) + "(%a: f32, %b: f32) -> f32 {\n";
  text += "  " + name + "0 = math.sqrt %a : f32\n";
  for (int i = 1; i < n; ++i) {
    std::string prev = name + std::to_string(i - 1);
    std::string def = "  " + name + std::to_string(i) + " = ";
    if (i % 7 == 0)
      text += def + "math.fma " + prev + ", %a, %b downward fastmath<fast> : f32";
    else if (i % 5 == 0)
      text += def + "math.absf " + prev + " fastmath<nnan> : f32";
    else
      text += def + "math.floor " + prev + " : f32";
    if (i % 17 == 0)
      text += " loc(\"in.vorn\":" + std::to_string(100000 + i / 17) + ":9)";
    else if (i % 11 == 0)
      text += " loc(\"other.vorn\":" + std::to_string(i * 3) + ":" + std::to_string(i % 40) + ")";
    else if (i % 13 == 0)
      text += " loc(unknown)";
    text += "\n";
    if (i % 17 == 16)
      text += "  " + name + std::to_string(i) + "r = math.ceil " + name + std::to_string(i) +
              " : f32 loc(\"in.vorn\":" + std::to_string(100000 + (i + 1) / 17) + ":9)\n";
  }
  text += "  fn.return " + name + std::to_string(n - 1) + " : f32\n}\n";
  return text;
}

// Unregistered operations: a graph region whose first operation uses a value defined 300
// operations later, nested three deep, and a region of 200 blocks that branch to each other.
std::string graphAndBlocks() {
  std::string text = "\"test.outer\"() ({\n  \"test.mid\"() ({\n    \"test.inner\"() ({\n";
  text += "      \"test.use\"(%late, %late) : (i64, i64) -> ()\n";
  for (int i = 0; i < 300; ++i)
    text += "      %g" + std::to_string(i) + " = \"test.def\"() {n = " + std::to_string(i) +
            " : i64} : () -> i32\n";
  text += "      %late = \"test.def\"() : () -> i64\n";
  text += "    }) : () -> ()\n  }) : () -> ()\n}) : () -> ()\n";
  text += "\"test.cfg\"() ({\n  %c = \"test.def\"() : () -> index\n";
  text += "  \"test.br\"(%c)[^bb1] : (index) -> ()\n";
  for (int i = 1; i <= 200; ++i) {
    text += "^bb" + std::to_string(i) + "(%x" + std::to_string(i) + ": index):\n";
    std::string next = "^bb" + std::to_string(i == 200 ? 1 : i + 1);
    text += "  \"test.br\"(%x" + std::to_string(i) + ", %c)[" + next + ", ^bb" +
            std::to_string((i * 37) % 200 + 1) + "] : (index, index) -> ()\n";
  }
  text += "}) : () -> ()\n";
  return text;
}

class LargeBytecode : public testing::Test, protected CollectingContext {
protected:
  LargeBytecode() : CollectingContext(/*allowUnregistered=*/true) {}

  vorn::OwningOpRef parse(const std::string &text) {
    vorn::ParserOptions options;
    options.allowUnregistered = true;
    vorn::OwningOpRef module = vorn::parseSourceString(text, &context, sources, "in.vorn", options);
    EXPECT_TRUE(module) << (diagnostics.empty() ? "" : diagnostics.front());
    return module;
  }

  static std::string print(vorn::Operation *op) {
    vorn::PrinterOptions options;
    options.printLocations = true;
    options.generic = true;
    return vorn::printToString(op, options);
  }

  // Writes `text`'s module, reads it back and requires the same text and, written again, the
  // same bytes; returns the bytes.
  std::string roundTrip(const std::string &text) {
    vorn::OwningOpRef module = parse(text);
    if (!module)
      return {};
    std::string bytes;
    EXPECT_TRUE(oskel::succeeded(vorn::writeBytecode(module.get(), bytes)));
    vorn::OwningOpRef back = vorn::readBytecode(bytes, &context);
    EXPECT_TRUE(back) << (diagnostics.empty() ? "" : diagnostics.front());
    if (!back)
      return bytes;
    EXPECT_EQ(print(back.get()), print(module.get()));
    std::string again;
    EXPECT_TRUE(oskel::succeeded(vorn::writeBytecode(back.get(), again)));
    EXPECT_EQ(again, bytes);
    return bytes;
  }

  vorn::SourceMgr sources;
};

TEST_F(LargeBytecode, ManyLocationsAcrossFunctions) {
  std::string text;
  for (int f = 0; f < 6; ++f)
    text += mathFunction(f, 400 + 97 * f);
  EXPECT_FALSE(roundTrip(text).empty());
  EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
}

TEST_F(LargeBytecode, FarUsesNestedRegionsAndManyBlocks) {
  EXPECT_FALSE(roundTrip(graphAndBlocks() + mathFunction(0, 700)).empty());
  EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
}

TEST_F(LargeBytecode, RawStreamGetsTheSameBytes) {
  vorn::OwningOpRef module = parse(graphAndBlocks() + mathFunction(1, 300));
  ASSERT_TRUE(module);
  std::string direct, streamed;
  ASSERT_TRUE(oskel::succeeded(vorn::writeBytecode(module.get(), direct)));
  oskel::raw_string_ostream os(streamed);
  ASSERT_TRUE(oskel::succeeded(vorn::writeBytecode(module.get(), os)));
  os.flush();
  EXPECT_EQ(streamed, direct);
  // Writing appends to what the string holds.
  std::string appended = "xy";
  ASSERT_TRUE(oskel::succeeded(vorn::writeBytecode(module.get(), appended)));
  EXPECT_EQ(appended, "xy" + direct);
}

TEST_F(LargeBytecode, CutsAreRefusedWithTheirOffset) {
  std::string bytes = roundTrip(graphAndBlocks() + mathFunction(2, 900));
  ASSERT_FALSE(bytes.empty());
  // A spread of cuts through the operations, and every cut among the last bytes.
  std::vector<std::size_t> cuts;
  for (std::size_t cut = 0; cut < bytes.size(); cut += 61)
    cuts.push_back(cut);
  for (std::size_t cut = bytes.size() - 40; cut < bytes.size(); ++cut)
    cuts.push_back(cut);
  for (std::size_t cut : cuts) {
    diagnostics.clear();
    // A copy of exactly `cut` bytes, so that a read past it is caught by the sanitizers.
    std::unique_ptr<char[]> prefix(new char[cut ? cut : 1]);
    std::copy(bytes.data(), bytes.data() + cut, prefix.get());
    EXPECT_FALSE(vorn::readBytecode(std::string_view(prefix.get(), cut), &context)) << cut;
    ASSERT_FALSE(diagnostics.empty()) << cut;
    EXPECT_NE(diagnostics.front().find("byte offset"), std::string::npos) << diagnostics.front();
  }
}

TEST_F(LargeBytecode, FlippedBytesAreReportedOrRead) {
  std::string bytes = roundTrip(graphAndBlocks() + mathFunction(3, 600));
  ASSERT_FALSE(bytes.empty());
  for (std::size_t at = 0; at < bytes.size(); at += 53) {
    std::string damaged = bytes;
    damaged[at] = char(damaged[at] ^ 0xFF);
    diagnostics.clear();
    vorn::OwningOpRef back = vorn::readBytecode(damaged, &context);
    if (!back) {
      ASSERT_FALSE(diagnostics.empty()) << at;
      EXPECT_NE(diagnostics.front().find("byte offset"), std::string::npos) << diagnostics.front();
    }
  }
}

} // namespace
