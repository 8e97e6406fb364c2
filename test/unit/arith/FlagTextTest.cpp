// The custom text of the fast-math flags as an operation's clause reads it: right after the word
// "fastmath", in the short form `<...>` or as a complete attribute, and printed back the same.
#include "DialectTestSupport.h"

#include <vorn/asm/AsmText.h>

namespace vorn::testing {
namespace {

using namespace vorn::arith;

// `test.fm [fastmath <flags>] [{dict}]`, the shape of a floating-point operation's clause.
class FastMathClauseOp : public Op<FastMathClauseOp, OpTrait::ZeroRegions, OpTrait::ZeroResults> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "test.fm"; }
  // The clause is optional: without the word "fastmath" nothing is added to `state`, so the
  // operation carries no such attribute and the parse still succeeds.
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state) {
    if (oskel::succeeded(parser.parseOptionalKeyword("fastmath"))) {
      FastMathFlagsAttr flags;
      // A true result means failure here. The call takes both `<nnan>` and
      // `#arith.fastmath<nnan>`; a complete attribute of another kind, such as
      // `#arith.rounding<upward>`, is refused with a diagnostic.
      if (parser.parseCustomAttributeWithFallback(flags, Type()))
        return oskel::failure();
      state.addAttribute("fastmath", flags);
    }
    return parser.parseOptionalAttrDict(state.attributes);
  }
  void print(OpAsmPrinter &printer) {
    if (auto flags = getOperation()->getAttrOfType<FastMathFlagsAttr>("fastmath")) {
      printer << " fastmath";
      // Writes only the `<...>` part, which is why the word before it has no trailing space and
      // the text comes out as `fastmath<nsz,arcp>`.
      flags.print(printer);
    }
    // The clause already shows the flags, so the entry is left out here; otherwise the text would
    // name them twice.
    printer.printOptionalAttrDict(getOperation()->getAttrs(), {"fastmath"});
  }
};

class ClauseDialect : public Dialect {
public:
  explicit ClauseDialect(VORNContext *context)
      : Dialect("test", context, TypeID::get<ClauseDialect>()) {
    addOperations<FastMathClauseOp>();
  }
  static oskel::StringRef getDialectNamespace() { return "test"; }
};

class FlagText : public DialectTest {
public:
  // The dialect has to be in the context before any text is parsed, since that is what makes
  // `test.fm` a known operation with its own parse and print.
  FlagText() { context.getOrLoadDialect<ClauseDialect>(); }

  // The flags of the one `test.fm` in `text`, or null after a parse failure.
  FastMathFlagsAttr parseFlags(const std::string &text) {
    OwningOpRef parsed = parseSourceString(text, &context, sources);
    if (!parsed)
      return {};
    // Set only after a successful parse, so a failure leaves the previous text in place. A caller
    // may pass `printed` itself as `text`, as the round-trip test does; the assignment then
    // changes the argument too, and so it must stay after the parse, the last use of `text`.
    printed = printToString(parsed.get());
    Block &body = parsed.get()->getRegion(0).front();
    // Also null when the text parsed but has no `fastmath` entry. A test that expects null must
    // look at the diagnostics to tell this from a parse failure.
    return body.front().getAttrOfType<FastMathFlagsAttr>("fastmath");
  }

  SourceMgr sources;
  std::string printed;
};

struct FlagCase {
  const char *written;
  FastMathFlags flags;
  const char *printedBack;
};

TEST_F(FlagText, ShortFormRoundTripsEverySingleFlagAndCombinations) {
  // Printing follows a fixed order, not the written one: "contract, afn, nsz" comes back as
  // "nsz,contract,afn". The seven single flags together equal `fast` and print as that one word,
  // and adding `nnan` to `fast` changes nothing.
  const FlagCase rows[] = {
      {"reassoc", FastMathFlags::reassoc, "reassoc"},
      {"nnan", FastMathFlags::nnan, "nnan"},
      {"ninf", FastMathFlags::ninf, "ninf"},
      {"nsz", FastMathFlags::nsz, "nsz"},
      {"arcp", FastMathFlags::arcp, "arcp"},
      {"contract", FastMathFlags::contract, "contract"},
      {"afn", FastMathFlags::afn, "afn"},
      {"fast", FastMathFlags::fast, "fast"},
      {"none", FastMathFlags::none, "none"},
      {"nnan,ninf", FastMathFlags::nnan | FastMathFlags::ninf, "nnan,ninf"},
      {"ninf,nnan", FastMathFlags::nnan | FastMathFlags::ninf, "nnan,ninf"},
      {"contract, afn, nsz", FastMathFlags::contract | FastMathFlags::afn | FastMathFlags::nsz,
       "nsz,contract,afn"},
      {"reassoc,nnan,ninf,nsz,arcp,contract,afn", FastMathFlags::fast, "fast"},
      {"nnan,fast", FastMathFlags::fast, "fast"},
  };
  for (const FlagCase &row : rows) {
    SCOPED_TRACE(row.written);
    // Made anew for each row, so that `log.only()` speaks of this row's diagnostics.
    DiagnosticLog log(&context);
    FastMathFlagsAttr flags = parseFlags(std::string("test.fm fastmath<") + row.written + ">");
    ASSERT_TRUE(flags) << log.only();
    EXPECT_EQ(flags.getValue(), row.flags);
    // Beyond equal flag values, the parsed attribute must compare equal to one built directly from
    // the value.
    EXPECT_EQ(flags, FastMathFlagsAttr::get(&context, row.flags));
    EXPECT_EQ(printed, std::string("test.fm fastmath<") + row.printedBack + ">\n");
    // What was printed reads back to the same attribute.
    EXPECT_EQ(parseFlags(printed), flags);
  }
}

TEST_F(FlagText, CompleteFormIsAcceptedInTheClause) {
  DiagnosticLog log(&context);
  FastMathFlagsAttr flags = parseFlags("test.fm fastmath #arith.fastmath<nsz,arcp>");
  ASSERT_TRUE(flags) << log.only();
  EXPECT_EQ(flags.getValue(), FastMathFlags::nsz | FastMathFlags::arcp);
  // The complete form is accepted on input but not kept: the clause prints the short form.
  EXPECT_EQ(printed, "test.fm fastmath<nsz,arcp>\n");
}

TEST_F(FlagText, CompleteFormPrintsInADictionary) {
  DiagnosticLog log(&context);
  // Null is the expected result, as the entries are named `f` and `g` and not `fastmath`; the
  // empty log below shows that the parse itself succeeded. Inside a dictionary nothing else tells
  // the attribute's kind, so the `#arith.fastmath` prefix is printed.
  ASSERT_FALSE(parseFlags("test.fm {f = #arith.fastmath<fast>, g = #arith.fastmath<none>}"));
  EXPECT_TRUE(log.messages().empty()) << log.only();
  EXPECT_EQ(printed, "test.fm {f = #arith.fastmath<fast>, g = #arith.fastmath<none>}\n");
}

struct BadFlagCase {
  const char *text;
  const char *message;
};

TEST_F(FlagText, UnknownWordsAndBrokenListsAreRejected) {
  // Flag names are case-sensitive, and one bad word spoils a list whose other words are valid. The
  // last row is well formed but of the wrong attribute kind, so its message differs.
  const BadFlagCase rows[] = {
      {"test.fm fastmath<nnan,bogus>", "unknown fast-math flag 'bogus'"},
      {"test.fm fastmath<Fast>", "unknown fast-math flag 'Fast'"},
      {"test.fm fastmath<all>", "unknown fast-math flag 'all'"},
      {"test.fm fastmath #arith.fastmath<nope>", "unknown fast-math flag 'nope'"},
      {"test.fm fastmath #arith.rounding<upward>", "invalid kind of attribute specified"},
  };
  for (const BadFlagCase &row : rows) {
    SCOPED_TRACE(row.text);
    DiagnosticLog log(&context);
    EXPECT_FALSE(parseSourceString(row.text, &context, sources));
    ASSERT_FALSE(log.messages().empty());
    // Looks for the text anywhere in the first diagnostic; later diagnostics are not compared.
    EXPECT_NE(log.messages().front().find(row.message), std::string::npos)
        << log.messages().front();
  }
  // For broken punctuation only the refusal and the presence of some diagnostic are required, so
  // the wording may change freely.
  for (const char *text : {"test.fm fastmath<>", "test.fm fastmath<nnan", "test.fm fastmath<nnan,>",
                           "test.fm fastmath nnan", "test.fm fastmath<nnan ninf>"}) {
    SCOPED_TRACE(text);
    DiagnosticLog log(&context);
    EXPECT_FALSE(parseSourceString(text, &context, sources));
    EXPECT_FALSE(log.messages().empty());
  }
}

} // namespace
} // namespace vorn::testing
