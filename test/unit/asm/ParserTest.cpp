// The IR text parser and printer through their entry points: diagnostics and their positions,
// hostile input, exact round trips of every float format, value numbering.
#include "AllocationCounter.h"
#include "Driver.h"

#include <vorn/asm/AsmText.h>

#include <vorn/Block.h>
#include <vorn/Diagnostics.h>
#include <vorn/Region.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorn;

namespace {

struct Captured {
  std::string message;
  unsigned line = 0, column = 0;
};

class TextTest : public ::testing::Test {
protected:
  TextTest()
      : handler(&context, [this](Diagnostic &d) {
          Captured c{d.str()};
          if (auto fl = oskel::dyn_cast<FileLineColLoc>(LocationAttr(d.getLocation()))) {
            c.line = fl.getLine();
            c.column = fl.getColumn();
          }
          diags.push_back(c);
          return oskel::success();
        }) {
    driver::loadAllDialects(context);
  }

  OwningOpRef parse(std::string_view text, bool allowUnregistered = false) {
    ParserOptions options;
    options.allowUnregistered = allowUnregistered;
    return parseSourceString(text, &context, sources, "t.vorn", options);
  }

  // Parses, prints, parses the print and prints again; both prints must agree.
  std::string roundTrip(std::string_view text, bool generic = false) {
    OwningOpRef first = parse(text, true);
    EXPECT_TRUE(first) << (diags.empty() ? "" : diags[0].message);
    if (!first)
      return "";
    PrinterOptions options;
    options.generic = generic;
    std::string printed = printToString(first.get(), options);
    OwningOpRef second = parse(printed, true);
    EXPECT_TRUE(second) << printed << (diags.empty() ? "" : diags[0].message);
    if (second) {
      EXPECT_EQ(printToString(second.get(), options), printed);
    }
    return printed;
  }

  VORNContext context;
  ScopedDiagnosticHandler handler;
  SourceMgr sources;
  std::vector<Captured> diags;
};

TEST_F(TextTest, ErrorsCarryLineAndColumn) {
  EXPECT_FALSE(parse("fn.func @f() {\n  %x = \"test.op\"() {s = \"abc} : () -> i32\n}\n", true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "unterminated string literal: expected '\"'");
  EXPECT_EQ(diags[0].line, 2u);
  EXPECT_EQ(diags[0].column, 25u);
}

// A list of operands resolved against a list of types of another length points at the operands.
TEST_F(TextTest, OperandAndTypeCountsMustMatch) {
  EXPECT_FALSE(parse("fn.func @f(%x: f32) -> f32 {\n  fn.return %x, %x : f32\n}\n"));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message,
            "number of operands and types do not match: got 2 operands and 1 types");
  EXPECT_EQ(diags[0].line, 2u);
  EXPECT_EQ(diags[0].column, 13u);
}

TEST_F(TextTest, OnlyTheFirstErrorIsReported) {
  EXPECT_FALSE(parse("%a = \"x.y\"() : () -> i32\n%a = \"x.y\"() : () -> i32\n"
                     "%b = \"x.y\"(%zz) : (i32) -> i32\n",
                     true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "redefinition of value '%a'");
  EXPECT_EQ(diags[0].line, 2u);
}

TEST_F(TextTest, DeepNestingIsAnErrorNotACrash) {
  std::string attr = "\"t.deep\"() {a = " + std::string(200000, '[') + "} : () -> ()";
  EXPECT_FALSE(parse(attr, true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "nesting is deeper than 256 levels");

  diags.clear();
  std::string regions;
  for (int i = 0; i < 100000; ++i)
    regions += "\"t.r\"() ({\n";
  EXPECT_FALSE(parse(regions, true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "nesting is deeper than 256 levels");

  diags.clear();
  std::string types = "fn.func @f(%a: " + std::string(100000, '(') + ") {\n}\n";
  EXPECT_FALSE(parse(types));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "nesting is deeper than 256 levels");
}

TEST_F(TextTest, JustUnderTheLimitParses) {
  std::string nested =
      "\"t.deep\"() {a = " + std::string(250, '[') + std::string(250, ']') + "} : () -> ()\n";
  EXPECT_TRUE(parse(nested, true)) << (diags.empty() ? "" : diags[0].message);
}

TEST_F(TextTest, EmptyAndBinaryInput) {
  OwningOpRef empty = parse("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(printToString(empty.get()), "");
  EXPECT_TRUE(diags.empty());

  std::string binary("\x7f"
                     "ELF\x02\x01\x01\x00\x00\x00\xff\xfe",
                     12);
  EXPECT_FALSE(parse(binary));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "unexpected byte 0x7f in the source");

  diags.clear();
  EXPECT_FALSE(parse(std::string("fn.func @f() {\0}", 16)));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "unexpected NUL character in the source");
}

TEST_F(TextTest, UnresolvedForwardReferenceIsReportedAndFreed) {
  EXPECT_FALSE(parse("fn.func @f() {\n  \"t.use\"(%ghost) : (i32) -> ()\n  fn.return\n}\n", true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "use of undefined value '%ghost'");
  EXPECT_EQ(diags[0].line, 2u);
}

TEST_F(TextTest, ForwardReferenceResolvesAcrossBlocks) {
  std::string printed = roundTrip("fn.func @f(%x: i32) -> i32 {\n"
                                  "  \"t.br\"()[^bb2] : () -> ()\n"
                                  "^bb1:\n"
                                  "  fn.return %v : i32\n"
                                  "^bb2:\n"
                                  "  %v = \"t.def\"(%x) : (i32) -> i32\n"
                                  "  \"t.br\"()[^bb1] : () -> ()\n"
                                  "}\n");
  EXPECT_NE(printed.find("fn.return %0 : i32"), std::string::npos) << printed;
}

TEST_F(TextTest, MultipleResultsPrintAsAGroup) {
  std::string printed = roundTrip("%a:3 = \"t.three\"() : () -> (i1, i2, i3)\n"
                                  "\"t.use\"(%a#2, %a#0) : (i3, i1) -> ()\n");
  EXPECT_EQ(printed, "%0:3 = \"t.three\"() : () -> (i1, i2, i3)\n"
                     "\"t.use\"(%0#2, %0#0) : (i3, i1) -> ()\n");
}

TEST_F(TextTest, NumberingRestartsInEachFunction) {
  std::string printed = roundTrip("fn.func @a(%x: f32) -> f32 {\n"
                                  "  %r = \"t.op\"(%x) : (f32) -> f32\n"
                                  "  fn.return %r : f32\n"
                                  "}\n"
                                  "fn.func @b(%y: f32) -> f32 {\n"
                                  "  %s = \"t.op\"(%y) : (f32) -> f32\n"
                                  "  fn.return %s : f32\n"
                                  "}\n");
  EXPECT_EQ(printed, "fn.func @a(%arg0: f32) -> f32 {\n"
                     "  %0 = \"t.op\"(%arg0) : (f32) -> f32\n"
                     "  fn.return %0 : f32\n"
                     "}\n"
                     "fn.func @b(%arg0: f32) -> f32 {\n"
                     "  %0 = \"t.op\"(%arg0) : (f32) -> f32\n"
                     "  fn.return %0 : f32\n"
                     "}\n");
}

// Plain-number names are kept by number; one defined while that table was small must still be
// found, and still clash with a later definition, once the table has grown past it.
TEST_F(TextTest, NumberedNamesInAnyOrder) {
  std::string text = "%9000 = \"t.def\"() : () -> i32\n";
  for (int i = 0; i < 8000; ++i)
    text += "%" + std::to_string(i) + " = \"t.def\"() : () -> i32\n";
  std::string use = text + "\"t.use\"(%9000, %7999) : (i32, i32) -> ()\n";
  EXPECT_TRUE(parse(use, true)) << (diags.empty() ? "" : diags[0].message);
  EXPECT_TRUE(diags.empty());
  std::string again = text + "%9000 = \"t.def\"() : () -> i32\n";
  EXPECT_FALSE(parse(again, true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "redefinition of value '%9000'");
  EXPECT_EQ(diags[0].line, 8002u);
}

// Plain numbers defined in order, across the steps to more digits: each use finds its own
// definition (told by its type), and one defined again is still a redefinition.
TEST_F(TextTest, NumberedNamesInOrderAcrossDigitCounts) {
  std::string text;
  for (int i = 0; i <= 1000; ++i)
    text += "%" + std::to_string(i) + " = \"t.def\"() : () -> i" + std::to_string(i + 1) + "\n";
  std::string use = text + "\"t.use\"(%9, %10, %99, %100, %999, %1000) : "
                           "(i10, i11, i100, i101, i1000, i1001) -> ()\n";
  EXPECT_TRUE(parse(use, true)) << (diags.empty() ? "" : diags[0].message);
  EXPECT_TRUE(diags.empty());
  std::string gap = text + "%1002 = \"t.def\"() : () -> i1\n%1001 = \"t.def\"() : () -> i2\n" +
                    "\"t.use\"(%1001, %1002) : (i2, i1) -> ()\n";
  EXPECT_TRUE(parse(gap, true)) << (diags.empty() ? "" : diags[0].message);
  std::string again = text + "%1000 = \"t.def\"() : () -> i1\n";
  EXPECT_FALSE(parse(again, true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "redefinition of value '%1000'");
}

TEST_F(TextTest, LeadingZerosAreADifferentName) {
  EXPECT_TRUE(parse("%1 = \"t.def\"() : () -> i32\n%01 = \"t.def\"() : () -> f32\n"
                    "\"t.use\"(%1, %01) : (i32, f32) -> ()\n",
                    true))
      << (diags.empty() ? "" : diags[0].message);
}

// A number too long for 32 bits is a name of its own, not the number it wraps to; nine digits
// still go by number, a tenth or a leading zero does not.
TEST_F(TextTest, LongNumbersAreTheirOwnNames) {
  EXPECT_TRUE(parse("%1 = \"t.def\"() : () -> i1\n"
                    "%4294967297 = \"t.def\"() : () -> i2\n"
                    "%999999999 = \"t.def\"() : () -> i3\n"
                    "%0999999999 = \"t.def\"() : () -> i4\n"
                    "%c4294967297 = \"t.def\"() : () -> i5\n"
                    "%c1 = \"t.def\"() : () -> i6\n"
                    "\"t.use\"(%c1, %c4294967297, %0999999999, %999999999, %4294967297, %1) : "
                    "(i6, i5, i4, i3, i2, i1) -> ()\n",
                    true))
      << (diags.empty() ? "" : diags[0].message);
  EXPECT_FALSE(
      parse("%999999999 = \"t.def\"() : () -> i1\n%999999999 = \"t.def\"() : () -> i1\n", true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "redefinition of value '%999999999'");
}

// A few plain-number names far apart cost memory by their count, not by the size of the
// numbers: a table indexed by number must not grow to the largest one.
TEST_F(TextTest, SparseNumberedNamesCostMemoryByTheirCount) {
  std::string text = "fn.func @f(%x: f32) -> f32 {\n";
  std::string previous = "%x";
  for (uint64_t n = 4095; n < 10000000; n = 2 * (n + 1) + 4095) {
    std::string name = "%" + std::to_string(n);
    text += "  " + name + " = math.sqrt " + previous + " : f32\n";
    previous = name;
  }
  text += "  fn.return " + previous + " : f32\n}\n";
  oskel_test::AllocatedBytesScope allocated;
  EXPECT_TRUE(parse(text)) << (diags.empty() ? "" : diags[0].message);
  EXPECT_LT(allocated.bytes(), size_t(1) << 20);
}

// Names that end in a number are kept by number per prefix; many prefixes with one name each
// must not each take a table's worth of memory.
TEST_F(TextTest, ManyNumberedPrefixesCostMemoryByTheirCount) {
  std::string text = "fn.func @f(%x: f32) -> f32 {\n";
  std::string previous = "%x";
  for (int i = 0; i < 2000; ++i) {
    std::string name = "%p" + std::to_string(i) + "_0";
    text += "  " + name + " = math.sqrt " + previous + " : f32\n";
    previous = name;
  }
  text += "  fn.return " + previous + " : f32\n}\n";
  oskel_test::AllocatedBytesScope allocated;
  EXPECT_TRUE(parse(text)) << (diags.empty() ? "" : diags[0].message);
  EXPECT_LT(allocated.bytes(), size_t(8) << 20);
}

// Names with a number after a prefix: found, kept apart from the same number under another
// prefix or none, and clashing with their own redefinition.
TEST_F(TextTest, PrefixedNumberedNames) {
  std::string printed = roundTrip("%c1 = \"t.def\"() : () -> i1\n"
                                  "%1 = \"t.def\"() : () -> i2\n"
                                  "%d1 = \"t.def\"() : () -> i3\n"
                                  "%c10 = \"t.def\"() : () -> i4\n"
                                  "\"t.use\"(%d1, %1, %c10, %c1) : (i3, i2, i4, i1) -> ()\n");
  EXPECT_NE(printed.find("\"t.use\"(%2, %1, %3, %0)"), std::string::npos) << printed;
  EXPECT_FALSE(parse("%c1 = \"t.def\"() : () -> i1\n%c1 = \"t.def\"() : () -> i1\n", true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "redefinition of value '%c1'");
  EXPECT_EQ(diags[0].line, 2u);
}

// Plain-number names leave with their region: a later function that uses one gets the error.
TEST_F(TextTest, NumberedNamesEndWithTheirRegion) {
  EXPECT_FALSE(parse("fn.func @a(%x: f32) -> f32 {\n"
                     "  %0 = math.sqrt %x : f32\n"
                     "  fn.return %0 : f32\n"
                     "}\n"
                     "fn.func @b(%y: f32) -> f32 {\n"
                     "  fn.return %0 : f32\n"
                     "}\n"));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "use of undefined value '%0'");
  EXPECT_EQ(diags[0].line, 6u);
  EXPECT_EQ(diags[0].column, 13u);
}

// Named values leave with their region, whether or not the enclosing region still holds names.
TEST_F(TextTest, NamedValuesEndWithTheirRegion) {
  const char *inner = "fn.func @a(%x: f32) -> f32 {\n"
                      "  %keep = math.sqrt %x : f32\n"
                      "  \"t.region\"() ({\n"
                      "    %gone = math.sqrt %keep : f32\n"
                      "  }) : () -> ()\n"
                      "  %again = math.sqrt %keep : f32\n"
                      "  fn.return %gone : f32\n"
                      "}\n";
  EXPECT_FALSE(parse(inner, true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "use of undefined value '%gone'");
  EXPECT_EQ(diags[0].line, 7u);

  diags.clear();
  EXPECT_FALSE(parse("fn.func @a(%x: f32) -> f32 {\n"
                     "  %keep = math.sqrt %x : f32\n"
                     "  fn.return %keep : f32\n"
                     "}\n"
                     "fn.func @b(%y: f32) -> f32 {\n"
                     "  %keep2 = math.sqrt %y : f32\n"
                     "  fn.return %keep : f32\n"
                     "}\n"));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "use of undefined value '%keep'");
  EXPECT_EQ(diags[0].line, 7u);

  // The value defined last, in a region that has closed, used right after it.
  diags.clear();
  EXPECT_FALSE(parse("fn.func @a(%x: f32) -> f32 {\n"
                     "  \"t.region\"() ({\n"
                     "    %gone = math.sqrt %x : f32\n"
                     "  }) : () -> ()\n"
                     "  fn.return %gone : f32\n"
                     "}\n",
                     true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "use of undefined value '%gone'");
  EXPECT_EQ(diags[0].line, 5u);
}

// Plain-number names of every kind of definition: a result of several, a group, a block argument.
TEST_F(TextTest, NumberedNamesOfEveryDefinition) {
  std::string printed =
      roundTrip("%3, %4 = \"t.two\"() : () -> (i1, i2)\n"
                "%5:2 = \"t.two\"() : () -> (i3, i4)\n"
                "\"t.region\"() ({\n"
                "^bb0(%6: i5):\n"
                "  \"t.use\"(%4, %3, %5#1, %5#0, %6) : (i2, i1, i4, i3, i5) -> ()\n"
                "}) : () -> ()\n");
  EXPECT_NE(printed.find("\"t.use\"(%0#1, %0#0, %1#1, %1#0, %arg0)"), std::string::npos) << printed;
}

// Positions stay right after the parser steps back over a line end to read a type again.
TEST_F(TextTest, PositionsAfterRereadingAcrossLines) {
  EXPECT_FALSE(parse("\"t.op\"() : () -> (\n"
                     "  i32) -> (\n"
                     "  i1) -> i32\n"
                     "  \"t.use\"() : (i32) -> () \"t.next\"() : () -> ()\n",
                     true));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "expected 0 operand types but the function type has 1");
  EXPECT_EQ(diags[0].line, 4u);
  EXPECT_EQ(diags[0].column, 15u);
}

// Every special value of every float format prints as text that reads back to the same
// attribute (attributes are uniqued, so equal handles mean equal bits and type).
TEST_F(TextTest, FloatAttributesOfEveryFormatReadBackExactly) {
  std::vector<Type> types = {
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor) Class::get(&context),
#include <vorn/FloatTypes.def>
  };
  for (Type t : types) {
    const oskel::fltSemantics &sem = oskel::cast<FloatType>(t).getFloatSemantics();
    std::vector<oskel::APFloat> values = {
        oskel::APFloat::getZero(sem, false),        oskel::APFloat::getZero(sem, true),
        oskel::APFloat::getInf(sem, false),         oskel::APFloat::getInf(sem, true),
        oskel::APFloat::getNaN(sem, false, 1),      oskel::APFloat::getNaN(sem, true, 0),
        oskel::APFloat::getLargest(sem, true),      oskel::APFloat::getSmallest(sem, false),
        oskel::APFloat::getSmallestNormalized(sem), oskel::APFloat::getOne(sem, true)};
    for (const oskel::APFloat &v : values) {
      FloatAttr attr = FloatAttr::get(t, v);
      OperationState state(UnknownLoc::get(&context), "t.holder");
      state.addAttribute("v", attr);
      OwningOpRef op(Operation::create(state));
      std::string text = printToString(op.get());
      OwningOpRef back = parse(text, true);
      ASSERT_TRUE(back) << text;
      Operation &holder = back->getRegion(0).front().front();
      EXPECT_EQ(holder.getAttr("v"), Attribute(attr)) << text;
    }
  }
}

TEST_F(TextTest, GenericFormReadsBackForRegisteredOperations) {
  std::string printed = roundTrip("fn.func @f(%x: f32) -> f32 {\n  fn.return %x : f32\n}\n",
                                  /*generic=*/true);
  EXPECT_EQ(printed.rfind("\"fn.module\"() ({", 0), 0u) << printed;
  EXPECT_NE(printed.find("\"fn.return\"(%arg0) : (f32) -> ()"), std::string::npos) << printed;
}

TEST_F(TextTest, TrailingLocationsAreKept) {
  OwningOpRef m = parse("\"t.op\"() : () -> () loc(\"src.c\":12:7)\n", true);
  ASSERT_TRUE(m);
  PrinterOptions options;
  options.printLocations = true;
  std::string printed = printToString(m.get(), options);
  EXPECT_NE(printed.find("\"t.op\"() : () -> () loc(\"src.c\":12:7)"), std::string::npos)
      << printed;
}

// Custom forms read the counts that verification guarantees; an unverified operation that lacks
// them prints its generic text instead of reading operands and results that are not there.
TEST_F(TextTest, IRThatDoesNotVerifyPrintsGeneric) {
  const char *text = "fn.func @f(%x: f32, %y: f32) -> f32 {\n"
                     "  %0 = \"math.absf\"(%x, %y) : (f32, f32) -> f32\n"
                     "  %1:2 = \"math.fma\"(%x) : (f32) -> (f32, f32)\n"
                     "  %2 = \"math.isnan\"() : () -> i1\n"
                     "  fn.return %0 : f32\n"
                     "}\n";
  OwningOpRef m = parse(text);
  ASSERT_TRUE(m) << (diags.empty() ? "" : diags[0].message);
  std::string printed;
  for (char ch : printToString(m.get()))
    if (ch != '"')
      printed += ch;
  EXPECT_NE(printed.find("math.absf(%arg0, %arg1) "), std::string::npos) << printed;
  EXPECT_NE(printed.find("math.fma(%arg0) "), std::string::npos) << printed;
  EXPECT_NE(printed.find("math.isnan() "), std::string::npos) << printed;
  EXPECT_TRUE(diags.empty()) << diags[0].message;

  OwningOpRef good = parse("fn.func @g(%x: f32) -> f32 {\n"
                           "  %0 = math.absf %x : f32\n"
                           "  fn.return %0 : f32\n"
                           "}\n");
  ASSERT_TRUE(good);
  EXPECT_NE(printToString(good.get()).find("math.absf %arg0 : f32"), std::string::npos);
}

} // namespace
