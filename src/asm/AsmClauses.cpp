// The clauses shared by the textual forms of the math operations: the `fastmath` clause, the
// rounding-mode word, the attribute dictionary with its inherent check, operand and type lists.
#include "AsmClauses.h"

#include <vorn/Builders.h>

namespace vorn::math::form {

namespace {
// The rounding-mode words, in the order they are offered to the parser.
constexpr oskel::StringRef RoundingModeWords[] = {
#define VORN_ROUNDING_MODE(word, value) #word,
#include <vorn/arith/RoundingModes.def>
};

// The items of a list before its last, each followed by ", ". Lists of one are the common case:
// kept out of line, the loop costs them nothing.
[[gnu::noinline]] void printLeadingOperands(OpAsmPrinter &printer, Operation *op, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    printer.printOperand(op->getOperand(i));
    printer.getStream() << ", ";
  }
}

[[gnu::noinline]] void printLeadingTypes(OpAsmPrinter &printer, oskel::ArrayRef<Type> types) {
  for (Type type : types) {
    printer.printType(type);
    printer.getStream() << ", ";
  }
}

} // namespace

void printOperandList(OpAsmPrinter &printer, Operation *op) {
  printer.getStream() << ' ';
  unsigned count = op->getNumOperands();
  if (!count)
    return;
  if (count > 1)
    printLeadingOperands(printer, op, count - 1);
  printer.printOperand(op->getOperand(count - 1));
}

oskel::ParseResult parseFastMathClause(OpAsmParser &parser, arith::FastMathFlagsAttr &flags) {
  if (failed(parser.parseOptionalKeyword("fastmath")))
    return oskel::success();
  return parser.parseCustomAttributeWithFallback<arith::FastMathFlagsAttr>(flags, Type());
}

bool isEmptyFlagSet(VORNContext *, arith::FastMathFlagsAttr flags) {
  // The attribute holds its flags: reading them spares a uniquing lookup per printed operation.
  return flags && flags.getValue() == arith::FastMathFlags::none;
}

void printFastMathClause(OpAsmPrinter &printer, VORNContext *context,
                         arith::FastMathFlagsAttr flags) {
  // A cleared field has nothing to show; the absent clause reads back as unset.
  if (!flags || isEmptyFlagSet(context, flags))
    return;
  printer << " fastmath";
  if (succeeded(printer.printAlias(flags)))
    return;
  oskel::raw_ostream &os = printer.getStream();
  std::uint64_t before = os.tell();
  flags.print(printer);
  // The custom form wrote nothing: fall back to the complete attribute.
  if (os.tell() == before)
    printer.printAttribute(flags);
}

oskel::ParseResult parseRoundingModeWord(OpAsmParser &parser, arith::RoundingModeAttr &mode) {
  oskel::SMLoc loc = parser.getCurrentLocation();
  oskel::StringRef word;
  if (failed(parser.parseOptionalKeyword(&word, RoundingModeWords))) {
    // A quoted word; the scratch list only takes the string under its name and is dropped.
    NamedAttrList scratch;
    StringAttr text;
    oskel::OptionalParseResult quoted = parser.parseOptionalAttribute<StringAttr>(
        text, parser.getBuilder().getNoneType(), "roundingmode", scratch);
    if (quoted.has_value()) {
      if (failed(*quoted))
        return oskel::failure();
      word = text.getValue();
    }
  }
  if (word.empty())
    return oskel::success();
  std::optional<arith::RoundingMode> value = arith::symbolizeRoundingMode(word);
  if (!value)
    return parser.emitError(loc) << "invalid "
                                 << "roundingmode attribute specification: " << '"' << word << '"';
  mode = arith::RoundingModeAttr::get(parser.getContext(), *value);
  return oskel::success();
}

void printRoundingModeWord(OpAsmPrinter &printer, arith::RoundingModeAttr mode) {
  if (!mode)
    return;
  printer << ' ' << arith::stringifyRoundingMode(mode.getValue());
}

oskel::ParseResult parseAttrDict(OpAsmParser &parser, OperationState &state, bool checkInherent) {
  oskel::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(state.attributes))
    return oskel::failure();
  // The check looks only at entries present; most operations have none.
  if (!checkInherent || state.attributes.empty())
    return oskel::success();
  auto emitError = [&]() -> InFlightDiagnostic {
    return parser.emitError(loc) << "'" << state.name.getStringRef() << "' op ";
  };
  return oskel::ParseResult(state.name.verifyInherentAttrs(state.attributes, emitError));
}

void printAttrDict(OpAsmPrinter &printer, Operation *op, oskel::ArrayRef<oskel::StringRef> elided) {
  oskel::ArrayRef<NamedAttribute> attrs = op->getAttrs();
  // Most operations carry no discardable attribute: an empty dictionary writes nothing.
  if (!attrs.empty())
    printer.printOptionalAttrDict(attrs, elided);
}

void printAttrDictWithFlags(OpAsmPrinter &printer, Operation *op, arith::FastMathFlagsAttr flags) {
  oskel::StringRef elided[] = {"fastmath"};
  if (!flags || isEmptyFlagSet(op->getContext(), flags)) {
    printer.printOptionalAttrDict(op->getAttrs(), elided);
    return;
  }
  // Only the dictionary carries a non-empty set of these operations back in.
  NamedAttrList all(op->getAttrs());
  all.set("fastmath", flags);
  printer.printOptionalAttrDict(all.getDictionary(op->getContext()).getValue());
}

void printTypeClause(OpAsmPrinter &printer, oskel::ArrayRef<Type> types) {
  printer.getStream() << " : ";
  if (types.empty())
    return;
  if (types.size() > 1)
    printLeadingTypes(printer, types.drop_back());
  printer.printType(types.back());
}

} // namespace vorn::math::form
