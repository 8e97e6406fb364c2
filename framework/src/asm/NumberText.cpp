// Exact number text.
#include "NumberText.h"

namespace vorn::asmtext {

using oskel::APFloat;
using oskel::APInt;
using oskel::NumberOrError;

void printFloatValue(const APFloat &value, std::string &out) {
  if (value.isFinite()) {
    std::string text = value.toString();
    // The lexer needs a '.' to see a float; the shortest form may be "1E+20".
    if (text.find('.') == std::string::npos) {
      size_t e = text.find_first_of("eE");
      text.insert(e == std::string::npos ? text.size() : e, ".0");
    }
    std::string_view digits = text;
    bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
      digits.remove_prefix(1);
    auto back = parseDecimalFloat(value.getSemantics(), digits, negative);
    if (back && back->bitwiseIsEqual(value)) {
      out += text;
      return;
    }
  }
  APInt bits = value.bitcastToAPInt();
  unsigned width = APFloat::getSizeInBits(value.getSemantics());
  std::string hex = bits.toString(16, false, true);
  out += "0x";
  for (size_t pad = hex.size(); pad < (width + 3) / 4; ++pad)
    out += '0';
  out += hex;
}

NumberOrError<APFloat> parseDecimalFloat(const oskel::fltSemantics &sem, std::string_view text,
                                         bool negative) {
  std::string signedText;
  if (negative) {
    signedText = "-";
    signedText += text;
    text = signedText;
  }
  APFloat value(sem);
  auto status = value.convertFromString(text, APFloat::rmNearestTiesToEven);
  if (!status)
    return NumberOrError<APFloat>::error(status.getError());
  // Overflow is an error: the text names a value the format cannot hold.
  if (*status & APFloat::opOverflow)
    return NumberOrError<APFloat>::error("out of range");
  return NumberOrError<APFloat>::value(value);
}

NumberOrError<APFloat> parseHexFloatBits(const oskel::fltSemantics &sem, std::string_view text) {
  unsigned width = APFloat::getSizeInBits(sem);
  std::string_view digits = text.substr(2);
  while (digits.size() > 1 && digits.front() == '0')
    digits.remove_prefix(1);
  // Parse wide enough for any digit string, then check that it fits the format.
  unsigned wide = static_cast<unsigned>(digits.size() * 4 + 4);
  auto bits = APInt::fromString(wide, digits, 16);
  if (!bits)
    return NumberOrError<APFloat>::error(bits.getError());
  if (bits->getActiveBits() > width)
    return NumberOrError<APFloat>::error("bit pattern wider than the type");
  return NumberOrError<APFloat>::value(APFloat(sem, bits->trunc(width)));
}

NumberOrError<APInt> parseIntegerValue(unsigned width, Signedness signedness,
                                       std::string_view digits, bool negative) {
  unsigned radix = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    radix = 16;
    digits.remove_prefix(2);
  }
  while (digits.size() > 1 && digits.front() == '0')
    digits.remove_prefix(1);
  // One bit more than any value of the digit string needs, so the range check below sees it.
  unsigned wide = static_cast<unsigned>(digits.size() * 4 + 2);
  if (wide < width + 2)
    wide = width + 2;
  auto magnitude = APInt::fromString(wide, digits, radix);
  if (!magnitude)
    return NumberOrError<APInt>::error(magnitude.getError());
  APInt value = *magnitude;
  if (negative) {
    if (signedness == Signedness::Unsigned && !value.isZero())
      return NumberOrError<APInt>::error("negative value for an unsigned type");
    // -2^(width-1) is the most negative value of the width.
    APInt limit = APInt::getOneBitSet(wide, width ? width - 1 : 0);
    if (width == 0 ? !value.isZero() : value.ugt(limit))
      return NumberOrError<APInt>::error("out of range");
    value.negate();
  } else {
    unsigned allowed = signedness == Signedness::Signed ? (width ? width - 1 : 0) : width;
    if (value.getActiveBits() > allowed)
      return NumberOrError<APInt>::error("out of range");
  }
  return NumberOrError<APInt>::value(value.trunc(width));
}

void printIntegerValue(const APInt &value, Signedness signedness, std::string &out) {
  out += value.toString(10, signedness != Signedness::Unsigned);
}

} // namespace vorn::asmtext
