// The IR text printer: custom printers that cannot show an unverified operation, names that stay
// distinct across nested isolated regions, value numbers of large and wide IR, and operation names
// shortened under a region's default dialect.
#include "Driver.h"

#include <vorn/asm/AsmText.h>

#include <vorn/Block.h>
#include <vorn/Diagnostics.h>
#include <vorn/IR.h>
#include <vorn/Region.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorn;

namespace {

// "scope.math": a region whose operations name the math dialect by default, as a dialect's
// container operation would; its custom form is the word and the region.
class MathScopeOp
    : public Op<MathScopeOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::ZeroOperands, OpTrait::NoTerminator, OpAsmOpInterface::Trait> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "scope.math"; }
  static oskel::StringRef getDefaultDialect() { return "math"; }
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state) {
    Region *body = state.addRegion();
    if (parser.parseRegion(*body))
      return oskel::failure();
    if (body->empty())
      body->emplaceBlock();
    return oskel::success();
  }
  void print(OpAsmPrinter &printer) {
    printer << ' ';
    printer.printRegion(getOperation()->getRegion(0), /*printEntryBlockArgs=*/false,
                        /*printBlockTerminators=*/true);
  }
};

class ScopeDialect : public Dialect {
public:
  explicit ScopeDialect(VORNContext *context)
      : Dialect("scope", context, TypeID::get<ScopeDialect>()) {
    addOperations<MathScopeOp>();
  }
  static oskel::StringRef getDialectNamespace() { return "scope"; }
};

class PrinterTest : public ::testing::Test {
protected:
  PrinterTest()
      : handler(&context, [this](Diagnostic &d) {
          diags.push_back(d.str());
          return oskel::success();
        }) {
    driver::loadAllDialects(context);
  }

  OwningOpRef parse(std::string_view text) {
    ParserOptions options;
    options.allowUnregistered = true;
    return parseSourceString(text, &context, sources, "t.vorn", options);
  }

  // Prints the parsed text, reads the print back and prints it again: both prints must agree.
  std::string roundTrip(std::string_view text) {
    OwningOpRef first = parse(text);
    EXPECT_TRUE(first) << (diags.empty() ? "" : diags[0]);
    if (!first)
      return "";
    std::string printed = printToString(first.get());
    OwningOpRef second = parse(printed);
    EXPECT_TRUE(second) << printed << (diags.empty() ? "" : diags[0]);
    if (second) {
      EXPECT_EQ(printToString(second.get()), printed);
    }
    return printed;
  }

  VORNContext context;
  ScopedDiagnosticHandler handler;
  SourceMgr sources;
  std::vector<std::string> diags;
};

// Registered operations of every dialect whose custom printer finds them beyond their form (they
// do not verify) print wholly in the generic form, quoted name included, so the text reads back.
struct MisshapenCase {
  const char *op;       // the operation, in generic form, inside a function of %a, %b: i32
  const char *expected; // the start of its printed form
};

const MisshapenCase kMisshapen[] = {
    {"%r = \"math.fpowi\"(%a, %b) ({\n  }) : (i32, i32) -> f32", "%0 = \"math.fpowi\"(%arg0, "},
    {"\"math.fpowi\"(%a, %b) : (i32, i32) -> ()", "\"math.fpowi\"(%arg0, %arg1)"},
    {"%r = \"math.fpowi\"(%a) : (i32) -> f32", "%0 = \"math.fpowi\"(%arg0) "},
    {"%r = \"math.absf\"(%a, %b) : (i32, i32) -> i32", "%0 = \"math.absf\"(%arg0, %arg1) "},
    {"%r:2 = \"math.fma\"(%a) : (i32) -> (i32, i32)", "%0:2 = \"math.fma\"(%arg0) "},
    {"%r = \"math.isnan\"() : () -> i1", "%0 = \"math.isnan\"() "},
    {"\"arith.constant\"() : () -> ()", "\"arith.constant\"() "},
    {"%r:2 = \"ub.poison\"() : () -> (i32, i32)", "%0:2 = \"ub.poison\"() "},
};

TEST_F(PrinterTest, MisshapenOperationsPrintInTheQuotedGenericForm) {
  for (const MisshapenCase &c : kMisshapen) {
    SCOPED_TRACE(c.op);
    std::string text =
        std::string("fn.func @f(%a: i32, %b: i32) {\n  ") + c.op + "\n  fn.return\n}\n";
    std::string printed = roundTrip(text);
    EXPECT_NE(printed.find(c.expected), std::string::npos) << printed;
    EXPECT_TRUE(diags.empty()) << diags[0];
    diags.clear();
  }
}

TEST_F(PrinterTest, SuccessorsOfAMisshapenOperationReadBack) {
  std::string printed = roundTrip("fn.func @f(%a: i32, %b: i32) {\n"
                                  "  %r = \"math.fpowi\"(%a, %b)[^bb1] : (i32, i32) -> f32\n"
                                  "^bb1:\n"
                                  "  fn.return\n"
                                  "}\n");
  EXPECT_NE(printed.find("%0 = \"math.fpowi\"(%arg0, %arg1)[^bb1] "), std::string::npos) << printed;
}

TEST_F(PrinterTest, WellFormedOperationsKeepTheirCustomForm) {
  std::string printed = roundTrip("fn.func @f(%x: f32) -> f32 {\n"
                                  "  %c = arith.constant 3 : i32\n"
                                  "  %0 = math.absf %x : f32\n"
                                  "  %1 = \"math.fpowi\"(%0, %c) : (f32, i32) -> f32\n"
                                  "  fn.return %1 : f32\n"
                                  "}\n");
  EXPECT_NE(printed.find("%1 = math.absf %arg0 : f32\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("%2 = math.fpowi %1, %0 : f32, i32\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find('"'), std::string::npos) << printed;
}

// Misshapen operations throughout a text much longer than the printer's buffer: the name that is
// taken back is never one the caller's stream has already received.
TEST_F(PrinterTest, MisshapenOperationsAcrossTheBuffer) {
  std::string text = "fn.func @f(%x: f32) -> f32 {\n  %v0 = math.absf %x : f32\n";
  int n = 6000;
  for (int i = 1; i < n; ++i) {
    std::string prev = "%v" + std::to_string(i - 1);
    if (i % 7 == 0)
      text += "  %v" + std::to_string(i) + " = \"math.absf\"(" + prev + ", " + prev +
              ") : (f32, f32) -> f32\n";
    else
      text += "  %v" + std::to_string(i) + " = math.absf " + prev + " : f32\n";
  }
  text += "  fn.return %v" + std::to_string(n - 1) + " : f32\n}\n";
  std::string printed = roundTrip(text);
  ASSERT_GT(printed.size(), std::size_t(3) << 16);
  std::size_t quoted = 0;
  for (std::size_t at = printed.find("\"math.absf\"("); at != std::string::npos;
       at = printed.find("\"math.absf\"(", at + 1))
    ++quoted;
  EXPECT_EQ(quoted, std::size_t(n - 1) / 7);
  EXPECT_EQ(printed.find("= math.absf("), std::string::npos);
}

// The parser sees the names of enclosing regions inside an isolated one: names printed there
// never repeat a name still in scope, while sibling functions reuse the same numbers.
TEST_F(PrinterTest, NestedIsolatedRegionsGetNamesOfTheirOwn) {
  std::string printed = roundTrip("%c = arith.constant 1.0 : f32\n"
                                  "fn.func @f(%a: f32) -> f32 {\n"
                                  "  %s, %k = math.sincos %a : f32\n"
                                  "  fn.func @g(%b: f32) -> f32 {\n"
                                  "    %t, %u = math.sincos %b : f32\n"
                                  "    %0 = math.absf %t : f32\n"
                                  "    fn.return %0 : f32\n"
                                  "  }\n"
                                  "  fn.return %s : f32\n"
                                  "}\n"
                                  "fn.func @h(%a: f32) -> f32 {\n"
                                  "  %0 = math.absf %a : f32\n"
                                  "  fn.return %0 : f32\n"
                                  "}\n");
  EXPECT_NE(printed.find("%0 = arith.constant"), std::string::npos) << printed;
  EXPECT_NE(printed.find("fn.func @f(%arg0: f32)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("%sin, %cos = math.sincos %arg0"), std::string::npos) << printed;
  EXPECT_NE(printed.find("fn.func @g(%arg1: f32)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("%sin_0, %cos_0 = math.sincos %arg1"), std::string::npos) << printed;
  EXPECT_NE(printed.find("%1 = math.absf %sin_0"), std::string::npos) << printed;
  EXPECT_NE(printed.find("fn.func @h(%arg0: f32) -> f32 {\n  %1 = math.absf %arg0"),
            std::string::npos)
      << printed;
}

// Names are given in one fixed walk, whatever the printer reaches first: a use printed before its
// definition, and a branch to a block printed later, name what the walk names.
TEST_F(PrinterTest, UsesAndBranchesAheadOfTheirDefinitions) {
  std::string printed = roundTrip("\"test.region\"() ({\n"
                                  "  \"test.br\"()[^bb2] : () -> ()\n"
                                  "^bb1:\n"
                                  "  \"test.use\"(%v, %w) : (f32, f32) -> ()\n"
                                  "  \"test.br\"()[^bb2] : () -> ()\n"
                                  "^bb2:\n"
                                  "  %w = \"test.def\"() : () -> f32\n"
                                  "  %v = \"test.def\"() : () -> f32\n"
                                  "  \"test.br\"()[^bb1] : () -> ()\n"
                                  "}) : () -> ()\n");
  // The implicit module's block is the walk's first, so the region's blocks follow it.
  EXPECT_NE(printed.find("({\n  \"test.br\"()[^bb3]"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\"test.use\"(%1, %0)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("^bb3:\n  %0 = \"test.def\"() : () -> f32\n  %1 = "), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("\"test.br\"()[^bb2] : () -> ()\n}"), std::string::npos) << printed;
}

// An operation printed alone names its own results; values defined outside it have no name.
TEST_F(PrinterTest, AnOperationPrintedAloneMarksValuesFromOutside) {
  OwningOpRef m = parse("fn.func @f(%x: f32) -> f32 {\n"
                        "  %0 = math.absf %x : f32\n"
                        "  %1 = math.sqrt %0 : f32\n"
                        "  fn.return %1 : f32\n"
                        "}\n");
  ASSERT_TRUE(m);
  Operation *func = &m->getRegion(0).front().front();
  Operation *sqrt = func->getRegion(0).front().front().getNextNode();
  ASSERT_NE(sqrt, nullptr);
  EXPECT_EQ(printToString(sqrt), "%0 = math.sqrt %<<UNKNOWN VALUE>> : f32\n");
}

// A long chain prints every value under the number of its definition, and the uses follow.
TEST_F(PrinterTest, LongChainsNumberEveryValueInOrder) {
  static const char *ops[] = {"sqrt", "ceil", "floor", "absf"};
  int n = 50000;
  std::string text = "fn.func @chain(%arg0: f32) -> f32 {\n  %0 = math.sqrt %arg0 : f32\n";
  for (int i = 1; i < n; ++i)
    text += "  %" + std::to_string(i) + " = math." + ops[i % 4] + " %" + std::to_string(i - 1) +
            " : f32\n";
  text += "  fn.return %" + std::to_string(n - 1) + " : f32\n}\n";
  // Written with the names the printer gives, the text prints as itself.
  EXPECT_EQ(roundTrip(text), text);
}

// Uses that name values far behind, the one just before, the argument and the last value of a
// group, in every order, across the changes of digit count: each prints its own number.
TEST_F(PrinterTest, UsesOfNearAndFarValuesAcrossDigitCounts) {
  int n = 12000;
  std::string text = "fn.func @f(%arg0: f32) -> f32 {\n"
                     "  %0:2 = \"test.pair\"(%arg0) : (f32) -> (f32, f32)\n";
  auto name = [](int i) { return i == 0 ? std::string("%0#1") : "%" + std::to_string(i); };
  for (int i = 1; i < n; ++i) {
    int far = int((i * 7919LL + 13) % i);
    int near = i % 3 == 0 ? i - 1 : i % 3 == 1 ? far / 2 : -1;
    text += "  %" + std::to_string(i) + " = math.powf " + (near < 0 ? "%arg0" : name(near)) + ", " +
            name(far) + " : f32\n";
  }
  text += "  fn.return %" + std::to_string(n - 1) + " : f32\n}\n";
  EXPECT_EQ(roundTrip(text), text);
}

// An operation with many results prints them as one group, and uses name their positions.
TEST_F(PrinterTest, WideResultGroups) {
  int width = 3000;
  std::string types;
  for (int i = 0; i < width; ++i)
    types += i ? ", f32" : "f32";
  std::string text = "fn.func @f(%x: f32) -> f32 {\n  %w:" + std::to_string(width) +
                     " = \"math.fma\"(%x) : (f32) -> (" + types + ")\n" +
                     "  %y = math.absf %w#2999 : f32\n  %z = math.absf %w#0 : f32\n" +
                     "  fn.return %y : f32\n}\n";
  std::string printed = roundTrip(text);
  EXPECT_NE(printed.find("%0:3000 = \"math.fma\"(%arg0)"), std::string::npos);
  EXPECT_NE(printed.find("%1 = math.absf %0#2999 : f32"), std::string::npos);
  EXPECT_NE(printed.find("%2 = math.absf %0#0 : f32"), std::string::npos);
}

// Inside a region whose default dialect is math, math names print without their prefix, every
// time the same name comes again; the same names outside it, before and after, keep theirs, and
// names of other dialects inside keep theirs too.
TEST_F(PrinterTest, DefaultDialectElidesOnlyInsideItsRegion) {
  context.getOrLoadDialect<ScopeDialect>();
  std::string printed = roundTrip("fn.func @f(%x: f32) -> f32 {\n"
                                  "  %a = math.sqrt %x : f32\n"
                                  "  scope.math {\n"
                                  "    %b = math.sqrt %a : f32\n"
                                  "    %c = sqrt %b : f32\n"
                                  "    %d = absf %c : f32\n"
                                  "    %e = arith.constant 1.0 : f32\n"
                                  "    %f = math.absf %d : f32\n"
                                  "  }\n"
                                  "  %g = math.sqrt %a : f32\n"
                                  "  %h = math.absf %g : f32\n"
                                  "  fn.return %h : f32\n"
                                  "}\n");
  EXPECT_EQ(printed, "fn.func @f(%arg0: f32) -> f32 {\n"
                     "  %0 = math.sqrt %arg0 : f32\n"
                     "  scope.math {\n"
                     "    %1 = sqrt %0 : f32\n"
                     "    %2 = sqrt %1 : f32\n"
                     "    %3 = absf %2 : f32\n"
                     "    %4 = arith.constant 1.0 : f32\n"
                     "    %5 = absf %3 : f32\n"
                     "  }\n"
                     "  %6 = math.sqrt %0 : f32\n"
                     "  %7 = math.absf %6 : f32\n"
                     "  fn.return %7 : f32\n"
                     "}\n");
}

} // namespace
