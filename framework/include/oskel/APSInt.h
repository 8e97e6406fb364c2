// An APInt that remembers whether it is read as signed or unsigned.
#pragma once

#include <oskel/APInt.h>

namespace oskel {

// Pairs the bits of an APInt with a flag that selects the signed or unsigned form of an operation.
// Printing, widening and conversion to int64_t read that flag, and widening hands it on to the
// result. The comparison operators all go through compareValues, so they cannot disagree with one
// another.
class OSKEL_EXPORT APSInt : public APInt {
public:
  // A 0-bit unsigned zero.
  APSInt() : APInt(0, 0), IsUnsigned(true) {}
  explicit APSInt(unsigned bitWidth, bool isUnsigned = true)
      : APInt(bitWidth, 0), IsUnsigned(isUnsigned) {}
  explicit APSInt(APInt value, bool isUnsigned = true)
      : APInt(std::move(value)), IsUnsigned(isUnsigned) {}

  bool isSigned() const { return !IsUnsigned; }
  bool isUnsigned() const { return IsUnsigned; }
  // Changes only the flag, not the bits: 8 bits all set read as 255 while unsigned and as -1 once
  // signed.
  void setIsUnsigned(bool v) { IsUnsigned = v; }
  void setIsSigned(bool v) { IsUnsigned = !v; }

  std::string toString(unsigned radix = 10) const { return APInt::toString(radix, isSigned()); }
  // The value as int64_t (signed) or uint64_t reinterpreted, when it fits.
  std::optional<int64_t> tryExtValue() const {
    if (isSigned())
      return trySExtValue();
    std::optional<uint64_t> v = tryZExtValue();
    // An unsigned value above INT64_MAX gives nullopt instead of wrapping to a negative number;
    // 2^63 is the first one refused.
    if (!v || *v > uint64_t(INT64_MAX))
      return std::nullopt;
    return int64_t(*v);
  }
  APSInt extend(unsigned width) const {
    return APSInt(IsUnsigned ? zext(width) : sext(width), IsUnsigned);
  }
  // Widening follows the flag, so 8-bit 0xFF becomes 0x00FF in 16 bits when unsigned and 0xFFFF
  // when signed.
  APSInt extOrTrunc(unsigned width) const {
    return APSInt(IsUnsigned ? zextOrTrunc(width) : sextOrTrunc(width), IsUnsigned);
  }
  // Comparison by value with the signedness of the operands.
  int compareValues(const APSInt &rhs) const;
  bool operator<(const APSInt &rhs) const { return compareValues(rhs) < 0; }
  bool operator>(const APSInt &rhs) const { return compareValues(rhs) > 0; }
  bool operator<=(const APSInt &rhs) const { return compareValues(rhs) <= 0; }
  bool operator>=(const APSInt &rhs) const { return compareValues(rhs) >= 0; }
  bool operator==(const APSInt &rhs) const { return compareValues(rhs) == 0; }
  bool operator!=(const APSInt &rhs) const { return compareValues(rhs) != 0; }

  // Hides the one-argument function of the base, so the calls in the body need the APInt:: prefix.
  static APSInt getMaxValue(unsigned numBits, bool isUnsigned) {
    return APSInt(isUnsigned ? APInt::getMaxValue(numBits) : APInt::getSignedMaxValue(numBits),
                  isUnsigned);
  }
  static APSInt getMinValue(unsigned numBits, bool isUnsigned) {
    return APSInt(isUnsigned ? APInt::getMinValue(numBits) : APInt::getSignedMinValue(numBits),
                  isUnsigned);
  }

private:
  bool IsUnsigned;
};

} // namespace oskel
