// Exact text of numbers in the IR: float literals that read back to the same bits (or the bit
// pattern in hexadecimal when no decimal does), and integers checked against their type's range.
#pragma once

#include <oskel/APFloat.h>
#include <oskel/APInt.h>

#include <optional>
#include <string>
#include <string_view>

namespace vorn::asmtext {

// Appends the decimal form of `value` when one reads back to the same bits (with a '.', so the
// lexer sees a float), else the bit pattern as "0x" and upper-case hex digits, zero-padded to
// the format's width.
OSKEL_EXPORT void printFloatValue(const oskel::APFloat &value, std::string &out);

// Reads decimal text (digits with '.', optional exponent; `negative` applies the sign) into the
// format, rounding to nearest. A value too large for the format is refused with a reason.
OSKEL_EXPORT oskel::NumberOrError<oskel::APFloat>
parseDecimalFloat(const oskel::fltSemantics &sem, std::string_view text, bool negative);

// Reads "0x..." as the bit pattern of the format; refused when it needs more bits than the format
// has.
OSKEL_EXPORT oskel::NumberOrError<oskel::APFloat> parseHexFloatBits(const oskel::fltSemantics &sem,
                                                                    std::string_view text);

enum class Signedness { Signless, Signed, Unsigned };

// Reads decimal or 0x-hexadecimal digits (`negative` applies a '-') into `width` bits. The range
// is that of the signedness; signless integers take both the signed and unsigned ranges.
OSKEL_EXPORT oskel::NumberOrError<oskel::APInt>
parseIntegerValue(unsigned width, Signedness signedness, std::string_view digits, bool negative);

// Decimal text of an integer of that signedness (signless and signed print as signed).
OSKEL_EXPORT void printIntegerValue(const oskel::APInt &value, Signedness signedness,
                                    std::string &out);

} // namespace vorn::asmtext
