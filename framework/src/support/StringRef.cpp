// The out-of-line parts of StringRef: case folding and integer parsing.
#include <oskel/StringRef.h>

namespace oskel {

// Compares and converts text with ASCII-only case folding, and parses integers in radix 2 to 36.
// The parsers return true on failure and then leave the result untouched. parseSigned strips the
// sign, lets parseUnsigned read the magnitude, and checks it against the signed range.
static char toLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
static char toUpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

int StringRef::compare_insensitive(StringRef rhs) const {
  std::size_t common = std::min(Length, rhs.Length);
  for (std::size_t i = 0; i != common; ++i) {
    // Unsigned bytes make values from 0x80 up sort after ASCII even where char is signed.
    unsigned char a = static_cast<unsigned char>(toLowerAscii(Data[i]));
    unsigned char b = static_cast<unsigned char>(toLowerAscii(rhs.Data[i]));
    if (a != b)
      return a < b ? -1 : 1;
  }
  if (Length == rhs.Length)
    return 0;
  return Length < rhs.Length ? -1 : 1;
}

std::string StringRef::lower() const {
  std::string out = str();
  for (char &c : out)
    c = toLowerAscii(c);
  return out;
}

std::string StringRef::upper() const {
  std::string out = str();
  for (char &c : out)
    c = toUpperAscii(c);
  return out;
}

static unsigned digitValue(char c) {
  if (c >= '0' && c <= '9')
    return unsigned(c - '0');
  if (c >= 'a' && c <= 'z')
    return unsigned(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z')
    return unsigned(c - 'A' + 10);
  // Not a digit in any accepted radix, so the caller's range check rejects it.
  return 36;
}

bool StringRef::parseUnsigned(unsigned radix, unsigned long long &result) const {
  StringRef rest = *this;
  if (radix == 0) {
    radix = 10;
    // A lone "0" stays decimal. "0x1F" gives 31 and "017" gives 15, while "0x" leaves no digits
    // and fails.
    if (rest.size() > 1 && rest[0] == '0') {
      char marker = toLowerAscii(rest[1]);
      if (marker == 'x' || marker == 'b' || marker == 'o') {
        radix = marker == 'x' ? 16 : marker == 'b' ? 2 : 8;
        rest = rest.drop_front(2);
      } else {
        radix = 8;
        rest = rest.drop_front(1);
      }
    }
  }
  // Radices beyond 36 have no digits to spell them.
  if (radix < 2 || radix > 36 || rest.empty())
    return true;
  unsigned long long value = 0;
  for (char c : rest) {
    unsigned digit = digitValue(c);
    if (digit >= radix)
      return true;
    // A value that would overflow the accumulator does not fit any target type.
    if (value > (~0ULL - digit) / radix)
      return true;
    // Cannot wrap after the check above: in radix 10 with digit 5, value is at most
    // 1844674407370955161, which gives 18446744073709551615.
    value = value * radix + digit;
  }
  result = value;
  return false;
}

bool StringRef::parseSigned(unsigned radix, long long &result) const {
  StringRef digits = *this;
  // The minus goes before radix detection, so "-0x10" with radix 0 gives -16. A leading plus is
  // rejected as a non-digit.
  bool negative = digits.consume_front("-");
  unsigned long long magnitude;
  if (digits.parseUnsigned(radix, magnitude))
    return true;
  constexpr unsigned long long maxPositive = 9223372036854775807ULL;
  if (negative) {
    // The magnitude of the most negative value is one past the largest positive one.
    if (magnitude > maxPositive + 1)
      return true;
    // The magnitude 9223372036854775808 does not fit long long, so it cannot be converted and then
    // negated like the others.
    result = magnitude == maxPositive + 1 ? (-9223372036854775807LL - 1)
                                          : -static_cast<long long>(magnitude);
  } else {
    if (magnitude > maxPositive)
      return true;
    result = static_cast<long long>(magnitude);
  }
  return false;
}

} // namespace oskel
