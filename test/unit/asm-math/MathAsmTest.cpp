// Textual forms of the math operations seen from the created operations: the records that
// parsing fills, and the printing of fields that a client cleared after creation.
#include <math_dialect/MathDialect.h>
#include <math_dialect/MathOps.h>

#include <vorn/asm/AsmText.h>
#include <vorn/fn/FnDialect.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vorn;
using arith::FastMathFlags;

class MathAsmTest : public ::testing::Test {
protected:
  MathAsmTest()
      : Handler(&Context, [this](Diagnostic &diag) {
          Errors.push_back(diag.str());
          return oskel::success();
        }) {
    Context.loadDialects<fn::FnDialect, math::MathDialect>();
  }

  // Parses `body` as the body of a function with the arguments `args` ("%x: f32, ...").
  Operation *parseBody(const std::string &args, const std::string &body) {
    return parseText("fn.func @f(" + args + ") {\n  " + body + "\n  fn.return\n}\n");
  }
  Operation *parseText(const std::string &text) {
    Module = parseSourceString(text, &Context, Sources);
    return Module.get();
  }

  // The first math operation in the parsed text.
  Operation *firstMathOp() {
    Operation *found = nullptr;
    if (Module)
      Module->walk([&](Operation *op) {
        if (!found && op->getName().getDialectNamespace() == "math")
          found = op;
      });
    return found;
  }

  std::string print() { return printToString(Module.get()); }

  arith::FastMathFlagsAttr flags(FastMathFlags value) {
    return arith::FastMathFlagsAttr::get(&Context, value);
  }
  Attribute inherent(Operation *op, oskel::StringRef name) {
    return op->getInherentAttr(name).value_or(Attribute());
  }

  VORNContext Context;
  ScopedDiagnosticHandler Handler;
  SourceMgr Sources;
  OwningOpRef Module;
  std::vector<std::string> Errors;
};

struct ClearedCase {
  const char *args;
  const char *body;
  const char *cleared; // the operation's line once its inherent fields are cleared
};

// Every shape that reads a record, with a field set in the text, then cleared.
const ClearedCase ClearedCases[] = {
    {"%x: f32", "%r = math.exp %x fastmath<fast> : f32", "%0 = math.exp %arg0 : f32"},
    {"%x: f32", "%r = math.atan2 %x, %x fastmath<nnan> {tag = 1 : i32} : f32",
     "%0 = math.atan2 %arg0, %arg0 {tag = 1 : i32} : f32"},
    {"%x: f32", "%r = math.clampf %x to [%x, %x] fastmath<ninf> : f32",
     "%0 = math.clampf %arg0 to [%arg0, %arg0] : f32"},
    {"%x: f32, %n: i32", "%r = math.fpowi %x, %n fastmath<afn> : f32, i32",
     "%0 = math.fpowi %arg0, %arg1 : f32, i32"},
    {"%x: f32", "%r = math.fma %x, %x, %x downward fastmath<fast> : f32",
     "%0 = math.fma %arg0, %arg0, %arg0 : f32"},
    {"%x: f32", "%r = math.isnan %x {fastmath = #arith.fastmath<nnan>} : f32",
     "%0 = math.isnan %arg0 : f32"},
    {"%x: f32", "%s, %c = math.sincos %x fastmath<contract> : f32",
     "%sin, %cos = math.sincos %arg0 : f32"},
};

class ClearedFieldTest : public MathAsmTest, public ::testing::WithParamInterface<ClearedCase> {};

TEST_P(ClearedFieldTest, PrintsNoClauseAndReadsBackAsTheDefault) {
  const ClearedCase &c = GetParam();
  ASSERT_NE(parseBody(c.args, c.body), nullptr) << (Errors.empty() ? "" : Errors.front());
  Operation *op = firstMathOp();
  ASSERT_NE(op, nullptr);
  ASSERT_TRUE(inherent(op, "fastmath"));
  op->setInherentAttr(StringAttr::get(&Context, "fastmath"), Attribute());
  op->setInherentAttr(StringAttr::get(&Context, "roundingmode"), Attribute());
  ASSERT_FALSE(inherent(op, "fastmath"));

  std::string printed = print();
  EXPECT_NE(printed.find(c.cleared), std::string::npos) << printed;
  EXPECT_EQ(printed.find("fastmath"), std::string::npos) << printed;

  ASSERT_NE(parseText(printed), nullptr) << (Errors.empty() ? "" : Errors.front());
  EXPECT_EQ(inherent(firstMathOp(), "fastmath"), flags(FastMathFlags::none));
  EXPECT_FALSE(inherent(firstMathOp(), "roundingmode"));
  EXPECT_TRUE(Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, ClearedFieldTest, ::testing::ValuesIn(ClearedCases));

TEST_F(MathAsmTest, ClearedRoundingModeAloneKeepsTheFlags) {
  ASSERT_NE(parseBody("%x: f64", "%r = math.fma %x, %x, %x \"upward\" fastmath<nsz> : f64"),
            nullptr);
  Operation *op = firstMathOp();
  op->setInherentAttr(StringAttr::get(&Context, "roundingmode"), Attribute());
  EXPECT_NE(print().find("%0 = math.fma %arg0, %arg0, %arg0 fastmath<nsz> : f64"),
            std::string::npos)
      << print();
}

TEST_F(MathAsmTest, RoundingWordWithoutFlagsGivesTheEmptySet) {
  ASSERT_NE(parseBody("%x: f32", "%r = math.fma %x, %x, %x upward : f32"), nullptr);
  auto fma = math::FmaOp(firstMathOp());
  EXPECT_EQ(fma.getRoundingmode(), arith::RoundingMode::upward);
  EXPECT_EQ(fma.getFastmathAttr(), flags(FastMathFlags::none));
}

TEST_F(MathAsmTest, NoWordAndAnEmptyLiteralSetNoRoundingMode) {
  for (const char *body :
       {"%r = math.fma %x, %x, %x : f32", "%r = math.fma %x, %x, %x \"\" fastmath<fast> : f32"}) {
    ASSERT_NE(parseBody("%x: f32", body), nullptr) << body;
    auto fma = math::FmaOp(firstMathOp());
    EXPECT_FALSE(fma.getRoundingmodeAttr()) << body;
    EXPECT_FALSE(fma->hasAttr("roundingmode")) << body;
  }
}

TEST_F(MathAsmTest, EmptyClauseIsStoredAsTheEmptySet) {
  ASSERT_NE(parseBody("%x: f32", "%r = math.sqrt %x fastmath<none> : f32"), nullptr);
  EXPECT_EQ(math::SqrtOp(firstMathOp()).getFastmathAttr(), flags(FastMathFlags::none));
  EXPECT_EQ(print().find("fastmath"), std::string::npos) << print();
}

TEST_F(MathAsmTest, ClassificationFlagsTravelThroughTheDictionaryIntoTheRecord) {
  ASSERT_NE(parseBody("%x: f32", "%r = math.isinf %x {fastmath = #arith.fastmath<nnan,ninf>, "
                                 "a = 1 : i32} : f32"),
            nullptr);
  auto isinf = math::IsInfOp(firstMathOp());
  EXPECT_EQ(isinf.getFastmath(), FastMathFlags::nnan | FastMathFlags::ninf);
  EXPECT_FALSE(isinf->hasAttr("fastmath"));
  std::string printed = print();
  EXPECT_NE(printed.find("math.isinf %arg0 {a = 1 : i32, fastmath = #arith.fastmath<nnan,ninf>} "
                         ": f32"),
            std::string::npos)
      << printed;

  ASSERT_NE(parseText(printed), nullptr);
  EXPECT_EQ(math::IsInfOp(firstMathOp()).getFastmath(), FastMathFlags::nnan | FastMathFlags::ninf);
}

TEST_F(MathAsmTest, IntegerDictionaryEntryNamedFastmathStaysDiscardable) {
  ASSERT_NE(parseBody("%x: i32", "%r = math.ctpop %x {fastmath = \"any\"} : i32"), nullptr);
  Operation *op = firstMathOp();
  EXPECT_EQ(op->getAttr("fastmath"), StringAttr::get(&Context, "any"));
  EXPECT_NE(print().find("math.ctpop %arg0 {fastmath = \"any\"} : i32"), std::string::npos)
      << print();
}

TEST_F(MathAsmTest, SincosResultsAreNamedInOrder) {
  ASSERT_NE(parseBody("%x: f32", "%a, %b = math.sincos %x : f32\n  %c, %d = math.sincos %b : f32"),
            nullptr);
  std::string printed = print();
  EXPECT_NE(printed.find("%sin, %cos = math.sincos %arg0 : f32"), std::string::npos) << printed;
  // The second pair takes the same suggestions, made unique, and reads the cosine.
  std::size_t second = printed.find("math.sincos %cos : f32");
  EXPECT_NE(second, std::string::npos) << printed;
}

struct MisshapenCase {
  const char *body;     // a generic operation whose structure its custom form cannot show
  const char *expected; // what follows the operation name in the printed text
};

// Unverified operations with the wrong number of operands or results, or with regions: the
// custom form would read operands and results that are not there, or drop what is.
const MisshapenCase MisshapenCases[] = {
    {"\"math.sqrt\"(%x) : (f32) -> ()", "math.sqrt(%arg0)"},
    {"%r = \"math.absf\"() : () -> f32", "math.absf()"},
    {"%r = \"math.atan2\"(%x) : (f32) -> f32", "math.atan2(%arg0)"},
    {"%r = \"math.fpowi\"(%x) : (f32) -> f32", "math.fpowi(%arg0)"},
    {"%r = \"math.clampf\"(%x) : (f32) -> f32", "math.clampf(%arg0)"},
    {"%r = \"math.fma\"(%x, %x) : (f32, f32) -> f32", "math.fma(%arg0, %arg0)"},
    {"\"math.isnan\"(%x) : (f32) -> ()", "math.isnan(%arg0)"},
    {"%r = \"math.sincos\"(%x) : (f32) -> f32", "math.sincos(%arg0)"},
    {"%r:3 = \"math.sincos\"(%x) : (f32) -> (f32, f32, f32)", "math.sincos(%arg0)"},
    {"%r = \"math.ctlz\"(%x, %x) : (f32, f32) -> f32", "math.ctlz(%arg0, %arg0)"},
    {"%r = \"math.ipowi\"() : () -> i32", "math.ipowi()"},
    {"%r = \"math.exp\"(%x) ({\n  }) : (f32) -> f32", "math.exp(%arg0) ({"},
};

class MisshapenTest : public MathAsmTest, public ::testing::WithParamInterface<MisshapenCase> {};

TEST_P(MisshapenTest, PrintsTheGenericFormAfterTheName) {
  const MisshapenCase &c = GetParam();
  ASSERT_NE(parseBody("%x: f32", c.body), nullptr) << (Errors.empty() ? "" : Errors.front());
  std::string printed = print();
  // Whether the printer quotes the name of an operation that does not verify is its own choice.
  std::string unquoted;
  for (char ch : printed)
    if (ch != '"')
      unquoted += ch;
  EXPECT_NE(unquoted.find(c.expected), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(Shapes, MisshapenTest, ::testing::ValuesIn(MisshapenCases));

struct RefusedEntryCase {
  const char *args;
  const char *body;  // an operation with a dictionary entry that its record refused
  const char *entry; // that entry as the printed text must still show it
};

// Entries named like an inherent attribute but of another kind stay discardable; the custom forms
// would leave them out of the dictionary (or read them back as the inherent one).
const RefusedEntryCase RefusedEntryCases[] = {
    {"%x: f32", "%r = \"math.absf\"(%x) {fastmath = 1 : i32} : (f32) -> f32", "fastmath = 1 : i32"},
    {"%x: f32", "%r = \"math.atan2\"(%x, %x) {fastmath = \"fast\"} : (f32, f32) -> f32",
     "fastmath = \"fast\""},
    {"%x: f32", "%r = \"math.clampf\"(%x, %x, %x) {fastmath = 2 : i8} : (f32, f32, f32) -> f32",
     "fastmath = 2 : i8"},
    {"%x: f32, %n: i32", "%r = \"math.fpowi\"(%x, %n) {fastmath = unit} : (f32, i32) -> f32",
     "{fastmath}"},
    {"%x: f32", "%r = \"math.fma\"(%x, %x, %x) {roundingmode = 3 : i32} : (f32, f32, f32) -> f32",
     "roundingmode = 3 : i32"},
    {"%x: f32", "%r = \"math.fma\"(%x, %x, %x) {fastmath = 0 : i32} : (f32, f32, f32) -> f32",
     "fastmath = 0 : i32"},
    {"%x: f32", "%r = \"math.isnan\"(%x) {fastmath = 1 : i32} : (f32) -> i1", "fastmath = 1 : i32"},
    {"%x: f32", "%s, %c = \"math.sincos\"(%x) {fastmath = 1 : i32} : (f32) -> (f32, f32)",
     "fastmath = 1 : i32"},
};

class RefusedEntryTest : public MathAsmTest,
                         public ::testing::WithParamInterface<RefusedEntryCase> {};

TEST_P(RefusedEntryTest, PrintsTheEntryAndReadsBackTheSame) {
  const RefusedEntryCase &c = GetParam();
  ASSERT_NE(parseBody(c.args, c.body), nullptr) << (Errors.empty() ? "" : Errors.front());
  std::string printed = print();
  EXPECT_NE(printed.find(c.entry), std::string::npos) << printed;
  ASSERT_NE(parseText(printed), nullptr) << printed << (Errors.empty() ? "" : Errors.front());
  EXPECT_EQ(print(), printed);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RefusedEntryTest, ::testing::ValuesIn(RefusedEntryCases));

TEST_F(MathAsmTest, FlagSetAddedAsDiscardableAfterCreationIsPrinted) {
  ASSERT_NE(parseBody("%x: f32", "%r = math.exp %x fastmath<nnan> : f32"), nullptr);
  Operation *op = firstMathOp();
  // Set as a discardable entry, beside the record's own set; one dictionary cannot name both, and
  // the entry is the one kept.
  NamedAttrList attrs(op->getAttrs());
  attrs.set("fastmath", StringAttr::get(&Context, "later"));
  op->setAttrs(attrs.getDictionary(&Context));
  ASSERT_TRUE(op->hasAttr("fastmath"));
  std::string printed = print();
  EXPECT_NE(printed.find("fastmath = \"later\""), std::string::npos) << printed;
  ASSERT_NE(parseText(printed), nullptr) << printed << (Errors.empty() ? "" : Errors.front());
  EXPECT_EQ(print(), printed);
}

} // namespace
