// Binary floating-point values in every format of FloatFormats.def, computed in software.
//
// An APFloat is a value of one format (fltSemantics): a category (zero, normal, infinity, NaN),
// a sign bit in every category, and for normals an exponent and a significand. Every operation
// takes its rounding mode as an argument and returns the IEEE 754 exceptions it raised as an
// opStatus bit set; there is no global rounding or flag state.
//
// Special values, decided once for all formats:
// - NaNs: an operation on a signalling NaN raises invalid and returns it quiet with its payload;
//   with several NaN operands the first one (in argument order, `this` first) is returned; an
//   invalid operation without NaN operands gives the default NaN (positive, quiet, no payload).
//   changeSign, clearSign, copySign and bitwise construction keep payload and quietness.
// - Formats without infinity saturate: overflow, division by zero and conversion of an infinity
//   give the largest finite value of the right sign (status overflow|inexact, divByZero, inexact).
// - Formats without NaN (FiniteOnly) give +0 for an invalid operation (status invalid).
// - Formats whose NaN is the pattern of -0 (FNUZ) have a single unsigned zero and a single NaN.
// - Double-double values are two doubles; sign and category are those of the high-order double,
//   and arithmetic is carried out in a 106-bit format and split back into two doubles.
// - x87 patterns the hardware never produces (pseudo-NaN, pseudo-infinity, unnormal) read as
//   NaNs; pseudo-denormals read as the value they encode.
#pragma once

#include <oskel/APInt.h>
#include <oskel/APSInt.h>
#include <oskel/Compiler.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace oskel {

// IEEE 754 rounding-direction attributes, numbered as the IR spells them.
enum class RoundingMode : int8_t {
  TowardZero = 0,
  NearestTiesToEven = 1,
  TowardPositive = 2,
  TowardNegative = 3,
  NearestTiesToAway = 4,
};

// What a format does at the edges of its range; see FloatFormats.def.
enum class fltNonfiniteBehavior : uint8_t { IEEE754, NanOnly, FiniteOnly };
enum class fltNanEncoding : uint8_t { IEEE, AllOnes, NegativeZero };
enum class fltLayout : uint8_t { Packed, ExplicitInt, DoubleDouble, Internal };

// One floating-point format. Formats are singletons: compare them by address.
struct fltSemantics {
  uint8_t index;       // APFloatBase::Semantics
  unsigned precision;  // significand bits including the leading one
  int maxExponent;     // unbiased exponent of the largest binade
  int minExponent;     // unbiased exponent of the smallest normal binade
  unsigned sizeInBits; // storage width of the bit pattern
  fltNonfiniteBehavior nonFiniteBehavior;
  fltNanEncoding nanEncoding;
  bool isSigned;
  fltLayout layout;
  const char *name;
  // Masks of one-word IEEE-style formats (simpleIEEE), which the inline tests read directly.
  bool simpleIEEE;
  uint64_t signMask;
  uint64_t expMask;
  uint64_t fracMask;
  // Nonzero when changeSign is a flip of this bit of the low word (one-word packed formats with
  // a signed zero); zero sends changeSign to the general path.
  uint64_t signFlipMask;
};

class OSKEL_EXPORT APFloatBase {
public:
  using integerPart = uint64_t;
  static constexpr unsigned integerPartWidth = 64;
  using ExponentType = int32_t;
  using roundingMode = RoundingMode;

  static constexpr roundingMode rmNearestTiesToEven = RoundingMode::NearestTiesToEven;
  static constexpr roundingMode rmTowardPositive = RoundingMode::TowardPositive;
  static constexpr roundingMode rmTowardNegative = RoundingMode::TowardNegative;
  static constexpr roundingMode rmTowardZero = RoundingMode::TowardZero;
  static constexpr roundingMode rmNearestTiesToAway = RoundingMode::NearestTiesToAway;

  // The format numbers, in the order of FloatFormats.def.
  enum Semantics {
#define OSKEL_FLOAT_FORMAT(Enum, Accessor, P, MaxE, MinE, Bits, NF, NE, S, L) S_##Enum,
#include <oskel/FloatFormats.def>
    S_MaxSemantics = S_PPCDoubleDoubleLegacy
  };

#define OSKEL_FLOAT_FORMAT(Enum, Accessor, P, MaxE, MinE, Bits, NF, NE, S, L)                      \
  static const fltSemantics &Accessor();
#include <oskel/FloatFormats.def>

  static const fltSemantics &EnumToSemantics(Semantics s);
  static Semantics SemanticsToEnum(const fltSemantics &sem) { return Semantics(sem.index); }

  // IEEE exceptions raised by an operation; opOK when exact.
  enum opStatus {
    opOK = 0x00,
    opInvalidOp = 0x01,
    opDivByZero = 0x02,
    opOverflow = 0x04,
    opUnderflow = 0x08,
    opInexact = 0x10,
  };
  enum cmpResult { cmpLessThan, cmpEqual, cmpGreaterThan, cmpUnordered };
  enum fltCategory { fcInfinity, fcNaN, fcNormal, fcZero };
  enum uninitializedTag { uninitialized };

  static unsigned semanticsPrecision(const fltSemantics &sem) { return sem.precision; }
  static ExponentType semanticsMaxExponent(const fltSemantics &sem) { return sem.maxExponent; }
  static ExponentType semanticsMinExponent(const fltSemantics &sem) { return sem.minExponent; }
  static unsigned semanticsSizeInBits(const fltSemantics &sem) { return sem.sizeInBits; }
  static unsigned getSizeInBits(const fltSemantics &sem) { return sem.sizeInBits; }
  static bool semanticsHasInf(const fltSemantics &sem) {
    return sem.nonFiniteBehavior == fltNonfiniteBehavior::IEEE754;
  }
  static bool semanticsHasNaN(const fltSemantics &sem) {
    return sem.nonFiniteBehavior != fltNonfiniteBehavior::FiniteOnly;
  }
  static bool semanticsHasSignedZero(const fltSemantics &sem) {
    return sem.nanEncoding != fltNanEncoding::NegativeZero;
  }
  static bool semanticsHasSignedRepr(const fltSemantics &sem) { return sem.isSigned; }
  // Every value of `src` is exactly a value of `dst` (range and precision both fit).
  static bool isRepresentableBy(const fltSemantics &src, const fltSemantics &dst);
  // The format's name, for messages.
  static const char *semanticsName(const fltSemantics &sem) { return sem.name; }
};

inline APFloatBase::opStatus operator|(APFloatBase::opStatus a, APFloatBase::opStatus b) {
  return APFloatBase::opStatus(unsigned(a) | unsigned(b));
}
inline APFloatBase::opStatus &operator|=(APFloatBase::opStatus &a, APFloatBase::opStatus b) {
  return a = a | b;
}
inline APFloatBase::opStatus operator&(APFloatBase::opStatus a, APFloatBase::opStatus b) {
  return APFloatBase::opStatus(unsigned(a) & unsigned(b));
}

class OSKEL_EXPORT APFloat : public APFloatBase {
public:
  // +0 of the format.
  explicit APFloat(const fltSemantics &sem);
  // Contents unspecified until assigned; any later operation is defined.
  APFloat(const fltSemantics &sem, uninitializedTag) : APFloat(sem) {}
  // The unsigned integer `value`, rounded to nearest-even into the format.
  APFloat(const fltSemantics &sem, uint64_t value);
  // From a bit pattern of the format (the low sizeInBits bits are read; every pattern accepted).
  APFloat(const fltSemantics &sem, const APInt &bits);
  explicit APFloat(float f);
  explicit APFloat(double d);

  static APFloat getZero(const fltSemantics &sem, bool negative = false);
  static APFloat getOne(const fltSemantics &sem, bool negative = false);
  // Formats without infinity give their largest finite value.
  static APFloat getInf(const fltSemantics &sem, bool negative = false);
  // The NaN with `payload` in the low significand bits; formats without NaN give +0.
  static APFloat getNaN(const fltSemantics &sem, bool negative = false, uint64_t payload = 0);
  static APFloat getQNaN(const fltSemantics &sem, bool negative = false,
                         const APInt *payload = nullptr);
  // Formats without signalling NaNs give their quiet NaN.
  static APFloat getSNaN(const fltSemantics &sem, bool negative = false,
                         const APInt *payload = nullptr);
  static APFloat getLargest(const fltSemantics &sem, bool negative = false);
  // The smallest positive subnormal.
  static APFloat getSmallest(const fltSemantics &sem, bool negative = false);
  static APFloat getSmallestNormalized(const fltSemantics &sem, bool negative = false);
  static APFloat getAllOnesValue(const fltSemantics &sem);

  void makeZero(bool negative);
  void makeInf(bool negative);
  // A NaN of the format: `fill` gives the payload (its low bits, below the quiet bit); a
  // signalling NaN with an empty payload gets payload 1 so it stays a NaN.
  void makeNaN(bool signalling = false, bool negative = false, const APInt *fill = nullptr);
  void makeLargest(bool negative = false);
  void makeSmallest(bool negative = false);
  void makeSmallestNormalized(bool negative = false);

  fltCategory getCategory() const {
    if (OSKEL_LIKELY(sem_->simpleIEEE)) {
      uint64_t e = bits_[0] & sem_->expMask, f = bits_[0] & sem_->fracMask;
      if (e == sem_->expMask)
        return f ? fcNaN : fcInfinity;
      return (e | f) ? fcNormal : fcZero;
    }
    return getCategorySlow();
  }
  bool isZero() const {
    if (OSKEL_LIKELY(sem_->simpleIEEE))
      return (bits_[0] & ~sem_->signMask) == 0;
    return getCategorySlow() == fcZero;
  }
  bool isInfinity() const {
    if (OSKEL_LIKELY(sem_->simpleIEEE))
      return (bits_[0] & ~sem_->signMask) == sem_->expMask;
    return getCategorySlow() == fcInfinity;
  }
  bool isNaN() const {
    if (OSKEL_LIKELY(sem_->simpleIEEE))
      return (bits_[0] & ~sem_->signMask) > sem_->expMask;
    return getCategorySlow() == fcNaN;
  }
  bool isSignaling() const {
    // The quiet bit is the top fraction bit.
    if (OSKEL_LIKELY(sem_->simpleIEEE))
      return isNaN() && !(bits_[0] & ((sem_->fracMask >> 1) + 1));
    return isSignalingSlow();
  }
  // Finite, nonzero and not subnormal.
  bool isNormal() const {
    if (OSKEL_LIKELY(sem_->simpleIEEE)) {
      uint64_t e = bits_[0] & sem_->expMask;
      return e != 0 && e != sem_->expMask;
    }
    return getCategorySlow() == fcNormal && !isDenormalSlow();
  }
  bool isDenormal() const {
    if (OSKEL_LIKELY(sem_->simpleIEEE))
      return (bits_[0] & sem_->expMask) == 0 && (bits_[0] & sem_->fracMask) != 0;
    return isDenormalSlow();
  }
  bool isFinite() const {
    if (OSKEL_LIKELY(sem_->simpleIEEE))
      return (bits_[0] & sem_->expMask) != sem_->expMask;
    fltCategory c = getCategorySlow();
    return c == fcNormal || c == fcZero;
  }
  bool isFiniteNonZero() const { return getCategory() == fcNormal; }
  bool isNonZero() const { return !isZero(); }
  bool isNegative() const {
    if (OSKEL_LIKELY(sem_->simpleIEEE))
      return (bits_[0] & sem_->signMask) != 0;
    return isNegativeSlow();
  }
  bool isPosZero() const { return isZero() && !isNegative(); }
  bool isNegZero() const { return isZero() && isNegative(); }
  bool isPosInfinity() const { return isInfinity() && !isNegative(); }
  bool isNegInfinity() const { return isInfinity() && isNegative(); }
  bool isSmallest() const;
  bool isSmallestNormalized() const;
  bool isLargest() const;
  bool isInteger() const;
  bool isExactlyValue(double v) const;

  // Sign-bit operations: exact in every category, NaN payload and quietness kept.
  void changeSign() {
    // One load of the format: the mask doubles as the fast-path test.
    if (uint64_t m = sem_->signFlipMask; OSKEL_LIKELY(m != 0))
      bits_[0] ^= m;
    else
      changeSignSlow();
  }
  void clearSign() {
    if (isNegative())
      changeSign();
  }
  void copySign(const APFloat &rhs) {
    if (isNegative() != rhs.isNegative())
      changeSign();
  }
  static APFloat copySign(APFloat value, const APFloat &sign) {
    value.copySign(sign);
    return value;
  }
  APFloat operator-() const {
    APFloat r(*this);
    r.changeSign();
    return r;
  }

  // IEEE 754 arithmetic, correctly rounded under `rm`. An operand of another format is first
  // converted to this one (nearest-even).
  opStatus add(const APFloat &rhs, roundingMode rm);
  opStatus subtract(const APFloat &rhs, roundingMode rm);
  opStatus multiply(const APFloat &rhs, roundingMode rm);
  opStatus divide(const APFloat &rhs, roundingMode rm);
  // *this = *this * multiplicand + addend with a single rounding.
  opStatus fusedMultiplyAdd(const APFloat &multiplicand, const APFloat &addend, roundingMode rm);
  // fmod: the remainder of truncating division, exact, with the dividend's sign.
  opStatus mod(const APFloat &rhs);
  // IEEE remainder: *this - n * rhs with n the integer nearest the quotient (ties to even).
  opStatus remainder(const APFloat &rhs);
  opStatus roundToIntegral(roundingMode rm) {
    // Single and double round with the host's instructions; NaNs take the general path, which
    // quiets them and reports a signalling one.
    if (sem_->index == S_IEEEdouble) {
      if (double x = std::bit_cast<double>(bits_[0]); !std::isnan(x))
        return roundOnHost(x, rm);
    } else if (sem_->index == S_IEEEsingle) {
      if (float x = std::bit_cast<float>(uint32_t(bits_[0])); !std::isnan(x))
        return roundOnHost(x, rm);
    }
    return roundToIntegralSlow(rm);
  }
  // The next representable value up (or down); NaN stays (quieted, invalid if signalling).
  opStatus next(bool nextDown);

  APFloat operator+(const APFloat &rhs) const;
  APFloat operator-(const APFloat &rhs) const;
  APFloat operator*(const APFloat &rhs) const;
  APFloat operator/(const APFloat &rhs) const;

  // Conversion to another format, rounding under `rm`; losesInfo (if given) tells whether the
  // value changed. A NaN keeps the top bits of its payload.
  opStatus convert(const fltSemantics &toSem, roundingMode rm, bool *losesInfo);
  // `value` read as signed (top bit the sign) or unsigned, rounded into this format.
  opStatus convertFromAPInt(const APInt &value, bool isSigned, roundingMode rm);
  // To an integer of result's width, rounded under `rm`; out-of-range values and NaNs give
  // invalid with the saturated value (0 for NaN). isExact (if given) tells whether nothing was
  // lost.
  opStatus convertToInteger(APInt &result, bool isSigned, roundingMode rm, bool *isExact) const;
  // The same with the width and signedness of `result`.
  opStatus convertToInteger(APSInt &result, roundingMode rm, bool *isExact) const;
  // Exact for single resp. double values; other formats are converted with nearest-even.
  float convertToFloat() const;
  double convertToDouble() const;

  APInt bitcastToAPInt() const;
  const fltSemantics &getSemantics() const { return *sem_; }

  cmpResult compare(const APFloat &rhs) const;
  // Same format and the same value in every field (sign, category, exponent, payload).
  bool bitwiseIsEqual(const APFloat &rhs) const;
  bool operator==(const APFloat &rhs) const { return compare(rhs) == cmpEqual; }
  bool operator!=(const APFloat &rhs) const { return compare(rhs) != cmpEqual; }
  bool operator<(const APFloat &rhs) const { return compare(rhs) == cmpLessThan; }
  bool operator>(const APFloat &rhs) const { return compare(rhs) == cmpGreaterThan; }
  bool operator<=(const APFloat &rhs) const {
    cmpResult r = compare(rhs);
    return r == cmpLessThan || r == cmpEqual;
  }
  bool operator>=(const APFloat &rhs) const {
    cmpResult r = compare(rhs);
    return r == cmpGreaterThan || r == cmpEqual;
  }

  // Unbiased exponent of a finite nonzero value (of its binade, subnormals included);
  // IEK_Zero, IEK_NaN or IEK_Inf otherwise.
  enum IlogbErrorKinds { IEK_Zero = INT32_MIN + 1, IEK_NaN = INT32_MIN, IEK_Inf = INT32_MAX };
  friend OSKEL_EXPORT int ilogb(const APFloat &x);
  friend OSKEL_EXPORT APFloat scalbn(APFloat x, int exp, roundingMode rm);
  friend OSKEL_EXPORT APFloat frexp(const APFloat &x, int &exp, roundingMode rm);

  // Reads decimal or hexadecimal text: [+-] digits [. digits] [(e|E)[+-]digits], or
  // [+-] 0x hexdigits [. hexdigits] [(p|P)[+-]digits], or inf / infinity / nan (any case).
  // Rounds under `rm`; overflow gives infinity (the largest value in formats without one),
  // tiny values go through the subnormals. Malformed text is refused with the reason; *this is
  // then unchanged.
  NumberOrError<opStatus> convertFromString(std::string_view text, roundingMode rm);

  // Text of the value. formatPrecision 0: the shortest decimal that reads back to the same value;
  // otherwise that many significant digits, correctly rounded. Plain notation is used while it
  // needs at most formatMaxPadding padding zeros, scientific ("1.5e+20") beyond. truncateZero
  // drops trailing zeros of a fixed-precision form. Integral values keep a ".0"; specials print
  // as "NaN", "-NaN", "Inf", "-Inf".
  std::string toString(unsigned formatPrecision = 0, unsigned formatMaxPadding = 3,
                       bool truncateZero = true) const;
  void toString(std::string &out, unsigned formatPrecision = 0, unsigned formatMaxPadding = 3,
                bool truncateZero = true) const;
  // Scientific text with exactly `significantDigits` digits (0: shortest round trip), C style:
  // "1.500000e+00", "-2.0e-07"; specials as above.
  std::string toScientificString(unsigned significantDigits = 0) const;
  // The shortest round-trip digits of a finite value: |value| = 0.d1d2...dn * 10^exponent with
  // d1 != 0 (digits "0", exponent 1 for zero). Specials give empty digits.
  void toDecimalDigits(std::string &digits, int &exponent) const;
  // C99 hexadecimal text "0x1.8p+1"; hexDigits 0 prints just enough digits, otherwise the
  // fraction is rounded under `rm` to that many hex digits. Specials as toString.
  std::string convertToHexString(unsigned hexDigits = 0, bool upperCase = false,
                                 roundingMode rm = rmNearestTiesToEven) const;

  friend OSKEL_EXPORT std::size_t hash_value(const APFloat &v);

private:
  friend class APFloatImpl;
  fltCategory getCategorySlow() const;
  bool isDenormalSlow() const;
  bool isNegativeSlow() const;
  bool isSignalingSlow() const;
  void changeSignSlow();
  opStatus roundToIntegralSlow(roundingMode rm);
  // Stores x, a non-NaN value of this host format (float or double), rounded under rm by the
  // host; inexact when the bit pattern changed.
  template <typename T> opStatus roundOnHost(T x, roundingMode rm) {
    T y;
    switch (rm) {
    case RoundingMode::TowardZero:
      y = std::trunc(x);
      break;
    case RoundingMode::NearestTiesToEven:
      y = roundEven(x);
      break;
    case RoundingMode::TowardPositive:
      y = std::ceil(x);
      break;
    case RoundingMode::TowardNegative:
      y = std::floor(x);
      break;
    default:
      y = std::round(x);
      break;
    }
    uint64_t yb = std::bit_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(y);
    opStatus st = yb == bits_[0] ? opOK : opInexact;
    bits_[0] = yb;
    return st;
  }

  const fltSemantics *sem_;
  // The bit pattern of the value, low word first (canonical: x87 patterns are normalised when
  // read). Double-double: bits_[0] is the high-order double, bits_[1] the low-order one.
  uint64_t bits_[2];
};

OSKEL_EXPORT std::size_t hash_value(const APFloat &v);
OSKEL_EXPORT int ilogb(const APFloat &x);
OSKEL_EXPORT APFloat scalbn(APFloat x, int exp, APFloatBase::roundingMode rm);
OSKEL_EXPORT APFloat frexp(const APFloat &x, int &exp, APFloatBase::roundingMode rm);
inline APFloat abs(APFloat x) {
  x.clearSign();
  return x;
}
inline APFloat neg(APFloat x) {
  x.changeSign();
  return x;
}
// IEEE 754-2019 minimumNumber / maximumNumber style: a NaN operand loses to a number.
OSKEL_EXPORT APFloat minnum(const APFloat &a, const APFloat &b);
OSKEL_EXPORT APFloat maxnum(const APFloat &a, const APFloat &b);
// NaN-propagating minimum / maximum (-0 < +0).
OSKEL_EXPORT APFloat minimum(const APFloat &a, const APFloat &b);
OSKEL_EXPORT APFloat maximum(const APFloat &a, const APFloat &b);

} // namespace oskel

template <> struct std::hash<oskel::APFloat> {
  std::size_t operator()(const oskel::APFloat &v) const { return oskel::hash_value(v); }
};
