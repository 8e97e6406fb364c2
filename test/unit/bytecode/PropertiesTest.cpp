// Properties read from bytes, through the math operations' bytecode interface: a file built
// here byte by byte holds one math.fma (or math.absi) in a module, with the properties record
// given as raw references, so that present, absent, wrong-kind, truncated and overlong records
// can each be written down exactly.
#include "Format.h"

#include "CollectingContext.h"
#include "Driver.h"

#include <vorn/bytecode/Bytecode.h>

#include <vorn/Block.h>
#include <vorn/Region.h>
#include <vorn/arith/ArithAttributes.h>

#include <gtest/gtest.h>

namespace {

using namespace vorn::bytecode;

class PropertiesFromBytes : public testing::Test, protected CollectingContext {
protected:
  PropertiesFromBytes() : CollectingContext(/*allowUnregistered=*/false) {
    fast = vorn::arith::FastMathFlagsAttr::get(&context, vorn::arith::FastMathFlags::fast);
    downward = vorn::arith::RoundingModeAttr::get(&context, vorn::arith::RoundingMode::downward);
  }

  static std::string text(vorn::Attribute attr) {
    std::string out;
    oskel::raw_string_ostream os(out);
    attr.print(os);
    os.flush();
    return out;
  }

  static void section(std::string &out, Section kind, unsigned count, const std::string &body) {
    std::string contents;
    appendVarInt(contents, count);
    contents += body;
    out += char(kind);
    appendVarInt(out, contents.size());
    out += contents;
  }

  // A module whose block has three f32 arguments and holds `opName` with one f32 result, the
  // arguments as operands and `props` as its properties bytes. Attribute 0 is fastmath<fast>,
  // attribute 1 the rounding mode downward, attribute 2 a string.
  std::string file(const char *opName, const std::string &props) {
    const std::string strings[] = {"fn",       "module",       "math", opName,
                                   text(fast), text(downward), "s",    "arith"};
    std::string body;
    for (const std::string &s : strings) {
      appendVarInt(body, s.size());
      body += s;
    }
    std::string out(vorn::kBytecodeMagic, 4);
    out += char(vorn::kBytecodeVersion);
    section(out, Section::Strings, 8, body);
    section(out, Section::Dialects, 2, std::string{0, 2});
    section(out, Section::OpNames, 2, std::string{0, 1, 1, 3});
    // f32 is the fourth float type.
    section(out, Section::Types, 1, std::string{char(TypeKind::Float), 3});
    section(out, Section::Attributes, numAttrs, attrs);
    std::string ir;
    // The module: one region, one block of three f32 arguments, one operation.
    ir += std::string{0, char(LocKind::Unknown), char(kHasRegions), 1, 1, 3};
    for (int i = 0; i < 3; ++i)
      ir += std::string{0, char(LocKind::Unknown)};
    ir += char(1);
    ir +=
        std::string{1, char(LocKind::Unknown), char(kHasResults | kHasOperands | kPropsInterface)};
    // One f32 result; the three arguments as operands, each named by its distance back, doubled.
    ir += std::string{1, 0, 3, 4, 2, 0};
    appendVarInt(ir, props.size());
    ir += props;
    section(out, Section::IR, 1, ir);
    return out;
  }

  // The fma read from `props`, or null.
  vorn::Operation *readFma(const std::string &props, const char *opName = "fma") {
    diagnostics.clear();
    module = vorn::readBytecode(file(opName, props), &context);
    if (!module)
      return nullptr;
    return &module->getRegion(0).front().front();
  }

  // The attribute table: the two arith attributes as text, then a string.
  std::string attrs{char(AttrKind::Text), 4, char(AttrKind::Text), 5, char(AttrKind::String), 6};
  unsigned numAttrs = 3;
  vorn::Attribute fast, downward;
  vorn::OwningOpRef module;
};

TEST_F(PropertiesFromBytes, BothReferencesPresent) {
  vorn::Operation *op = readFma(std::string{1, 2});
  ASSERT_TRUE(op) << diagnostics.front();
  EXPECT_EQ(op->getInherentAttr("fastmath"), std::optional<vorn::Attribute>(fast));
  EXPECT_EQ(op->getInherentAttr("roundingmode"), std::optional<vorn::Attribute>(downward));
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(PropertiesFromBytes, AbsentReferencesLeaveDefaults) {
  vorn::Operation *op = readFma(std::string{0, 0});
  ASSERT_TRUE(op) << diagnostics.front();
  // An unset fastmath becomes the empty flag set when the operation is created.
  EXPECT_EQ(op->getInherentAttr("fastmath"),
            std::optional<vorn::Attribute>(
                vorn::arith::FastMathFlagsAttr::get(&context, vorn::arith::FastMathFlags::none)));
  std::optional<vorn::Attribute> mode = op->getInherentAttr("roundingmode");
  EXPECT_FALSE(mode && *mode);
  std::string printed = vorn::printToString(module.get());
  EXPECT_NE(printed.find("math.fma %arg0, %arg1, %arg2 : f32"), std::string::npos) << printed;
}

TEST_F(PropertiesFromBytes, WrongKindIsReportedWithItsOffset) {
  struct Row {
    std::string props;
    std::string message;
  } rows[] = {
      {std::string{2, 0}, "expected vorn::arith::FastMathFlagsAttr, but got: " + text(downward)},
      {std::string{3, 2}, "expected vorn::arith::FastMathFlagsAttr, but got: \"s\""},
      {std::string{1, 1}, "expected vorn::arith::RoundingModeAttr, but got: " + text(fast)},
      {std::string{1, 3}, "expected vorn::arith::RoundingModeAttr, but got: \"s\""},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(readFma(row.props), nullptr);
    ASSERT_EQ(diagnostics.size(), 1u) << row.message;
    EXPECT_NE(diagnostics.front().find("malformed bytecode at byte offset "), std::string::npos);
    EXPECT_NE(diagnostics.front().find(row.message), std::string::npos) << diagnostics.front();
  }
}

TEST_F(PropertiesFromBytes, ReaderFailureMidRecord) {
  struct Row {
    std::string props;
    const char *message;
  } rows[] = {
      // The record ends after fastmath: the roundingmode read fails inside the record.
      {std::string{1}, "truncated or overlong attribute reference"},
      {std::string{1, 9}, "attribute reference 9 is out of range (3 attributes)"},
      {std::string{9}, "attribute reference 9 is out of range (3 attributes)"},
      {std::string{1, char(0x80)}, "truncated or overlong attribute reference"},
      // A record that the operation does not consume exactly.
      {std::string{1, 2, 0}, "the properties of 'math.fma' leave bytes unread"},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(readFma(row.props), nullptr);
    ASSERT_EQ(diagnostics.size(), 1u) << row.message;
    EXPECT_NE(diagnostics.front().find(row.message), std::string::npos) << diagnostics.front();
  }
}

// The arith attributes through the dialect's own encoding: a kind number and a value.
TEST_F(PropertiesFromBytes, ArithDialectEncoding) {
  auto arith = [](std::string payload) {
    return std::string{char(AttrKind::Dialect), 7, char(payload.size())} + payload;
  };
  struct Row {
    std::string fastmath, rounding;
    const char *message; // null: reads
  } rows[] = {
      {arith({0, 0}), arith({1, 1}), nullptr},
      {arith({0, 0x7f}), arith({1, 4}), nullptr},
      {arith({0, char(0x80), 1}), arith({1, 1}), "unknown fast-math flags 128"},
      {arith({0, 0}), arith({1, 9}), "unknown rounding mode 9"},
      {arith({2, 0}), arith({1, 1}), "unknown arith attribute kind 2"},
      {arith({0}), arith({1, 1}), "truncated or overlong integer"},
      {arith({0, 0, 0}), arith({1, 1}), "the attribute of dialect 'arith' leaves bytes unread"},
  };
  for (const Row &row : rows) {
    attrs = row.fastmath + row.rounding + std::string{char(AttrKind::String), 6};
    vorn::Operation *op = readFma(std::string{1, 2});
    if (!row.message) {
      ASSERT_TRUE(op) << diagnostics.front();
      continue;
    }
    EXPECT_EQ(op, nullptr);
    ASSERT_EQ(diagnostics.size(), 1u) << row.message;
    EXPECT_NE(diagnostics.front().find(row.message), std::string::npos) << diagnostics.front();
  }
  attrs = arith({0, 1}) + arith({1, 3}) + std::string{char(AttrKind::String), 6};
  vorn::Operation *op = readFma(std::string{1, 2});
  ASSERT_TRUE(op);
  std::string printed = vorn::printToString(module.get());
  EXPECT_NE(printed.find("math.fma %arg0, %arg1, %arg2 " +
                         vorn::arith::stringifyRoundingMode(vorn::arith::RoundingMode(3)).str() +
                         " fastmath<"),
            std::string::npos)
      << printed;
}

// Arrays that each hold the one before: no deeper than text may nest them.
TEST_F(PropertiesFromBytes, AttributeNestingLimit) {
  std::string base = attrs;
  for (unsigned depth : {255u, 256u, 257u}) {
    attrs = base + char(AttrKind::Unit);
    for (unsigned k = 1; k < depth; ++k) {
      attrs += std::string{char(AttrKind::Array), 1};
      appendVarInt(attrs, 3 + k - 1);
    }
    numAttrs = 3 + depth;
    vorn::Operation *op = readFma(std::string{1, 2});
    if (depth <= 256) {
      EXPECT_TRUE(op) << depth;
      continue;
    }
    EXPECT_EQ(op, nullptr);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_NE(diagnostics.front().find("attributes nest deeper than 256 levels"), std::string::npos)
        << diagnostics.front();
  }
}

TEST_F(PropertiesFromBytes, OperationWithoutBytecodeInterface) {
  EXPECT_EQ(readFma(std::string{}, "absi"), nullptr);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_NE(diagnostics.front().find("'math.absi' has no bytecode form of its properties"),
            std::string::npos)
      << diagnostics.front();
}

TEST_F(PropertiesFromBytes, WrittenRecordsReadBack) {
  vorn::SourceMgr sources;
  vorn::OwningOpRef parsed =
      vorn::parseSourceString("fn.func @f(%a: f32, %c: i32) -> f32 {\n"
                              "  %0 = math.fma %a, %a, %a toward_zero fastmath<nnan> : f32\n"
                              "  %1 = math.fma %0, %0, %0 : f32\n"
                              "  %2 = math.absi %c : i32\n"
                              "  fn.return %1 : f32\n}\n",
                              &context, sources);
  ASSERT_TRUE(parsed);
  std::string bytes;
  ASSERT_TRUE(oskel::succeeded(vorn::writeBytecode(parsed.get(), bytes)));
  vorn::OwningOpRef back = vorn::readBytecode(bytes, &context);
  ASSERT_TRUE(back);
  vorn::Block &src = parsed->getRegion(0).front().front().getRegion(0).front();
  vorn::Block &dst = back->getRegion(0).front().front().getRegion(0).front();
  auto s = src.begin();
  for (auto d = dst.begin(); d != dst.end(); ++d, ++s)
    EXPECT_TRUE(
        s->getName().compareOpProperties(s->getPropertiesStorage(), d->getPropertiesStorage()))
        << s->getName().getStringRef().str();
}

} // namespace
