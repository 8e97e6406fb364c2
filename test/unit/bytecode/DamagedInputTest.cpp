// Damaged bytecode of real IR: cut at every byte offset and with every byte flipped, reading
// reports a diagnostic naming the byte offset (or, for a flip that still reads, gives IR that
// verifies or is rejected by the verifier); never a crash, a leak or a read past the buffer.
// Also the targeted faults: wrong magic or version, counts larger than the file, regions nested
// too deep, and IR that the writer cannot hold.
#include "CollectingContext.h"
#include "Driver.h"

#include <vorn/bytecode/Bytecode.h>

#include <vorn/Block.h>
#include <vorn/Region.h>
#include <vorn/Verifier.h>

#include <gtest/gtest.h>

namespace {

// Real files: math operations with their properties, builtin attributes of every kind, and
// functions with several regions.
const char *const kFiles[] = {
    R"(fn.func @f(%a: f32, %b: f32, %c: f32, %v: vector<4xf64>) -> f32 {
  %0 = math.fma %a, %b, %c downward fastmath<fast> : f32
  %1 = math.fma %v, %v, %v : vector<4xf64>
  %2 = math.sqrt %0 fastmath<nnan,ninf> : f32
  %c2 = arith.constant 2 : i32
  %3 = math.absi %c2 : i32
  fn.return %2 : f32
})",
    R"("test.misc"() {a = 1 : i32, b = -128 : i8, n = 18446744073709551615 : ui64, o = -1 : si128,
  g = 1.5 : f32, h = 0x7FC00001 : f32, l = 0.1 : bf16, s = "str", u, arr = [1 : i32, "x", [unit]],
  dict = {inner = 2 : index}, t = vector<2xf32>, fn = (i32) -> f32,
  d = dense<[1.0, -0.0]> : tensor<2xf32>, p = #ub.poison, fm = #arith.fastmath<fast>} : () -> ()
)",
    R"(fn.func @id(%x: f32) -> f32 {
  fn.return %x : f32
}
fn.func @two(%x: index, %y: i64) -> index attributes {note = "kept"} {
  fn.return %x : index
})",
};

struct Loaded : CollectingContext {
  Loaded() : CollectingContext(/*allowUnregistered=*/true) {}
  std::string write(const char *text) {
    vorn::SourceMgr sources;
    vorn::ParserOptions options;
    options.allowUnregistered = true;
    vorn::OwningOpRef module = vorn::parseSourceString(text, &context, sources, "in.vorn", options);
    EXPECT_TRUE(module) << (diagnostics.empty() ? "" : diagnostics.front());
    std::string bytes;
    if (module) {
      EXPECT_TRUE(oskel::succeeded(vorn::writeBytecode(module.get(), bytes)));
    }
    return bytes;
  }
  // Reads `bytes`; a failure must have said where.
  bool read(std::string_view bytes) {
    diagnostics.clear();
    vorn::OwningOpRef module = vorn::readBytecode(bytes, &context);
    if (!module) {
      EXPECT_FALSE(diagnostics.empty());
      if (!diagnostics.empty()) {
        EXPECT_NE(diagnostics.front().find("byte offset"), std::string::npos)
            << diagnostics.front();
      }
      return false;
    }
    // Only verified IR may be printed: printers rely on the invariants that verification checks.
    if (oskel::succeeded(vorn::verify(module.get())))
      (void)vorn::printToString(module.get());
    return true;
  }
};

TEST(DamagedBytecode, EveryCutFails) {
  for (const char *text : kFiles) {
    Loaded l;
    std::string bytes = l.write(text);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(l.read(bytes));
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      // A copy of exactly `cut` bytes, so that a read past it is caught by the sanitizers.
      std::unique_ptr<char[]> prefix(new char[cut ? cut : 1]);
      std::copy(bytes.data(), bytes.data() + cut, prefix.get());
      EXPECT_FALSE(l.read(std::string_view(prefix.get(), cut))) << "cut at " << cut;
    }
  }
}

TEST(DamagedBytecode, EveryByteFlipIsReportedOrReads) {
  for (const char *text : kFiles) {
    Loaded l;
    std::string bytes = l.write(text);
    for (std::size_t at = 0; at < bytes.size(); ++at)
      for (unsigned char mask : {0x01, 0x80, 0xFF}) {
        std::string damaged = bytes;
        damaged[at] = char(damaged[at] ^ mask);
        SCOPED_TRACE("byte " + std::to_string(at) + " mask " + std::to_string(mask));
        (void)l.read(damaged);
      }
  }
}

TEST(DamagedBytecode, HeaderFaultsNameTheProblem) {
  Loaded l;
  std::string bytes = l.write(kFiles[2]);
  struct Row {
    std::size_t at;
    char value;
    const char *message;
  } rows[] = {
      {0, 'X', "byte offset 0: missing the bytecode magic"},
      {4, 9, "byte offset 4: unsupported version 9 (expected 1)"},
      {5, 7, "byte offset 5: expected section 1, found kind 7"},
      // The strings section's length, as the start of a number too long for 64 bits.
      {6, char(0xFF), "byte offset 6: "},
  };
  for (const Row &row : rows) {
    std::string damaged = bytes;
    damaged[row.at] = row.value;
    EXPECT_FALSE(l.read(damaged));
    ASSERT_FALSE(l.diagnostics.empty());
    EXPECT_NE(l.diagnostics.front().find(row.message), std::string::npos) << l.diagnostics.front();
  }
}

TEST(DamagedBytecode, CountLargerThanTheFileIsRejectedBeforeAllocating) {
  Loaded l;
  std::string bytes = l.write(kFiles[2]);
  // Magic, version, the strings section kind and a length that covers the rest; then a count
  // of 2^62 strings.
  std::string damaged = bytes.substr(0, 5);
  damaged += char(1);
  damaged += char(10);
  damaged += std::string("\x80\x80\x80\x80\x80\x80\x80\x80\x40", 9);
  damaged += '\0';
  EXPECT_FALSE(l.read(damaged));
  ASSERT_FALSE(l.diagnostics.empty());
  EXPECT_NE(l.diagnostics.front().find("byte offset 7: entry count 4611686018427387904 exceeds "
                                       "the remaining 1 bytes"),
            std::string::npos)
      << l.diagnostics.front();
}

// Unregistered operations with one region each, nested `depth` deep.
vorn::Operation *nest(vorn::VORNContext &context, unsigned depth) {
  vorn::Location loc = vorn::UnknownLoc::get(&context);
  vorn::Operation *inner = nullptr;
  for (unsigned i = 0; i < depth; ++i) {
    vorn::OperationState state(loc, "test.nest");
    vorn::Region *region = state.addRegion();
    if (inner) {
      vorn::Block *block = new vorn::Block();
      region->push_back(block);
      block->push_back(inner);
    }
    inner = vorn::Operation::create(state);
  }
  return inner;
}

TEST(DamagedBytecode, NestingLimit) {
  Loaded l;
  for (unsigned depth : {200u, 300u}) {
    vorn::OwningOpRef root(nest(l.context, depth));
    std::string bytes;
    ASSERT_TRUE(oskel::succeeded(vorn::writeBytecode(root.get(), bytes)));
    EXPECT_EQ(l.read(bytes), depth == 200) << depth;
    if (depth == 300) {
      EXPECT_NE(l.diagnostics.front().find("regions nest deeper than 256 levels"),
                std::string::npos)
          << l.diagnostics.front();
    }
  }
}

TEST(DamagedBytecode, UsesBeforeDefinitionReadBack) {
  Loaded l;
  vorn::Location loc = vorn::UnknownLoc::get(&l.context);
  vorn::OperationState outer(loc, "test.graph");
  vorn::Block *block = new vorn::Block();
  outer.addRegion()->push_back(block);
  vorn::Type i32 = vorn::IntegerType::get(&l.context, 32);
  vorn::OperationState defState(loc, "test.def");
  defState.addTypes(i32);
  vorn::Operation *def = vorn::Operation::create(defState);
  vorn::OperationState useState(loc, "test.use");
  useState.addOperands(def->getResults());
  useState.addOperands(def->getResults());
  vorn::Operation *use = vorn::Operation::create(useState);
  block->push_back(use);
  block->push_back(def);
  vorn::OwningOpRef root(vorn::Operation::create(outer));
  std::string bytes;
  ASSERT_TRUE(oskel::succeeded(vorn::writeBytecode(root.get(), bytes)));
  vorn::OwningOpRef back = vorn::readBytecode(bytes, &l.context);
  ASSERT_TRUE(back) << l.diagnostics.front();
  vorn::Block &read = back->getRegion(0).front();
  EXPECT_EQ(read.front().getOperand(0), read.back().getResult(0));
  EXPECT_EQ(read.front().getOperand(1), read.back().getResult(0));
  EXPECT_EQ(vorn::printToString(back.get()), vorn::printToString(root.get()));

  // The use alone, cut off from the definition, cannot be written.
  l.diagnostics.clear();
  std::string alone;
  EXPECT_TRUE(oskel::failed(vorn::writeBytecode(use, alone)));
  EXPECT_TRUE(alone.empty());
  ASSERT_EQ(l.diagnostics.size(), 1u);
  EXPECT_EQ(l.diagnostics.front(),
            "'test.use' op uses a value defined outside the operation being written");
}

TEST(DamagedBytecode, SameIrSameBytes) {
  Loaded a, b;
  EXPECT_EQ(a.write(kFiles[0]), b.write(kFiles[0]));
  EXPECT_EQ(a.write(kFiles[1]), a.write(kFiles[1]));
}

} // namespace
