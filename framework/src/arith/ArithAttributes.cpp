// The fast-math flag and rounding-mode attributes: uniquing and custom text.
#include <vorn/arith/ArithAttributes.h>

#include <vorn/OpAsm.h>

VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::arith::FastMathFlagsAttr)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::arith::RoundingModeAttr)

namespace vorn::arith {

FastMathFlagsAttr FastMathFlagsAttr::get(VORNContext *context, FastMathFlags flags) {
  // Bits outside the defined flags have no text, so they are not kept.
  return Base::get(context, flags & FastMathFlags::fast);
}

Attribute FastMathFlagsAttr::parse(AsmParser &parser, Type) {
  if (parser.parseLess())
    return {};
  FastMathFlags flags = FastMathFlags::none;
  do {
    oskel::SMLoc wordLoc = parser.getCurrentLocation();
    oskel::StringRef word;
    if (parser.parseKeyword(&word))
      return {};
    std::optional<FastMathFlags> named = symbolizeFastMathFlag(word);
    // A word that names no flag would silently change the set's meaning.
    if (!named) {
      parser.emitError(wordLoc) << "unknown fast-math flag '" << word << "'";
      return {};
    }
    flags |= *named;
  } while (oskel::succeeded(parser.parseOptionalComma()));
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), flags);
}

void FastMathFlagsAttr::print(AsmPrinter &printer) const {
  printer.getStream() << '<' << stringifyFastMathFlags(getValue()) << '>';
}

RoundingModeAttr RoundingModeAttr::get(VORNContext *context, RoundingMode mode) {
  // A value that names no mode has no text and no meaning.
  if (uint32_t(mode) > getMaxEnumValForRoundingMode())
    return {};
  return Base::get(context, mode);
}

RoundingMode RoundingModeAttr::getValue() const { return getImpl()->Value; }

Attribute RoundingModeAttr::parse(AsmParser &parser, Type) {
  if (parser.parseLess())
    return {};
  oskel::SMLoc wordLoc = parser.getCurrentLocation();
  oskel::StringRef word;
  if (parser.parseKeyword(&word))
    return {};
  std::optional<RoundingMode> mode = symbolizeRoundingMode(word);
  if (!mode) {
    parser.emitError(wordLoc) << "unknown rounding mode '" << word << "'";
    return {};
  }
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), *mode);
}

void RoundingModeAttr::print(AsmPrinter &printer) const {
  printer.getStream() << '<' << stringifyRoundingMode(getValue()) << '>';
}

} // namespace vorn::arith
