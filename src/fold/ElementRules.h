// Element rules of the math folds: what one operation computes from one element value (two for
// the two-operand operations), or nothing when it declines for that value.
//
// A rule is a stateless type. Floating-point rules take and give oskel::APFloat; those that have
// a hardware form also offer `native(float)` and `native(double)` with bit-identical answers, so
// that dense single and double constants can be folded without building an APFloat per element.
// Integer rules take and give oskel::APInt; classification predicates answer a bool.
#pragma once

#include <oskel/APFloat.h>
#include <oskel/APInt.h>
#include <oskel/Compiler.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <math.h>
#include <optional>

namespace vorn::math::rules {

using oskel::APFloat;
using oskel::APFloatBase;
using oskel::APInt;

// The native forms compute `x + 1` and `1 / s` in the operand's own precision.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not be carried out in a wider format");

enum class Guard { None, OutOfLine, SignBit, Rsqrt, Log1p, Atan2Zeros };

enum class HostFormat { Single, Double, Other };

inline HostFormat hostFormat(const APFloat &x) {
  switch (APFloatBase::SemanticsToEnum(x.getSemantics())) {
  case APFloatBase::S_IEEEsingle:
    return HostFormat::Single;
  case APFloatBase::S_IEEEdouble:
    return HostFormat::Double;
  default:
    return HostFormat::Other;
  }
}

// A one-operand rule on the host library: the single-precision function for single values, the
// double-precision one for double values, every other format declines. The guard runs first.
template <float (*SingleFn)(float), double (*DoubleFn)(double), Guard G> struct LibmRule {
  static std::optional<float> native(float x) { return apply(x, hostSingle); }
  static std::optional<double> native(double x) { return apply(x, hostDouble); }

  std::optional<APFloat> operator()(const APFloat &x) const {
    // The sign test comes before the format: a negative f16 declines for the sign, not the format.
    if constexpr (G == Guard::SignBit || G == Guard::Rsqrt)
      if (x.isNegative())
        return std::nullopt;
    switch (hostFormat(x)) {
    case HostFormat::Single:
      if (std::optional<float> r = native(x.convertToFloat()))
        return APFloat(*r);
      return std::nullopt;
    case HostFormat::Double:
      if (std::optional<double> r = native(x.convertToDouble()))
        return APFloat(*r);
      return std::nullopt;
    case HostFormat::Other:
      break;
    }
    return std::nullopt;
  }

private:
  // OutOfLine rules call the library function itself through a volatile slot: the compiler
  // expands trunc and round inline and hands signalling NaNs back unquieted where the library
  // quiets them. Every other function is called directly (an inline square root falls back to
  // the library for the inputs where the two could differ).
  static constexpr bool kOpaque = G == Guard::OutOfLine;
  static inline float (*const volatile opaqueSingle)(float) = SingleFn;
  static inline double (*const volatile opaqueDouble)(double) = DoubleFn;
  static float hostSingle(float x) { return kOpaque ? opaqueSingle(x) : SingleFn(x); }
  static double hostDouble(double x) { return kOpaque ? opaqueDouble(x) : DoubleFn(x); }

  template <typename T, typename Fn> static std::optional<T> apply(T x, Fn fn) {
    if constexpr (G == Guard::SignBit || G == Guard::Rsqrt)
      if (std::signbit(x))
        return std::nullopt;
    if constexpr (G == Guard::Log1p) {
      // The logarithm is taken only where 1 + x, rounded to nearest, is not negative.
      T shifted = x + T(1);
      if (std::signbit(shifted))
        return std::nullopt;
    }
    T r = fn(x);
    if constexpr (G == Guard::Rsqrt)
      r = T(1) / r;
    return r;
  }
};

// Two values of one format through the host library's function of that format; every other
// format declines.
template <float (*SingleFn)(float, float), double (*DoubleFn)(double, double)>
std::optional<APFloat> onHost2(const APFloat &x, const APFloat &y) {
  switch (hostFormat(x)) {
  case HostFormat::Single:
    return APFloat(SingleFn(x.convertToFloat(), y.convertToFloat()));
  case HostFormat::Double:
    return APFloat(DoubleFn(x.convertToDouble(), y.convertToDouble()));
  case HostFormat::Other:
    break;
  }
  return std::nullopt;
}

// A two-operand rule on the host library, in the format of the first operand; the first operand
// is passed first (atan2's ordinate, pow's base).
template <float (*SingleFn)(float, float), double (*DoubleFn)(double, double), Guard G>
struct LibmRule2 {
  std::optional<APFloat> operator()(const APFloat &x, const APFloat &y) const {
    if constexpr (G == Guard::Atan2Zeros) {
      if (x.isZero() && y.isZero()) {
        // A format without a NaN encoding has no answer to give.
        if (!APFloatBase::semanticsHasNaN(x.getSemantics()))
          return std::nullopt;
        APFloat nan(x.getSemantics());
        nan.makeNaN(/*signalling=*/false, /*negative=*/false, /*fill=*/nullptr);
        return nan;
      }
    }
    // Both operands must be of one format to be read as one host type.
    if (&x.getSemantics() != &y.getSemantics())
      return std::nullopt;
    return onHost2<SingleFn, DoubleFn>(x, y);
  }
};

// A float base raised to an integer exponent: the exponent, read as signed, must convert exactly
// into the base's format; then the host library's power function.
template <float (*SingleFn)(float, float), double (*DoubleFn)(double, double)> struct FPowIRule {
  std::optional<APFloat> operator()(const APFloat &x, const APInt &n) const {
    APFloat e(x.getSemantics());
    // A 0-bit exponent has no sign bit and the single value zero.
    if (n.getBitWidth() != 0 &&
        e.convertFromAPInt(n, /*isSigned=*/true, oskel::RoundingMode::NearestTiesToEven) !=
            APFloatBase::opOK)
      return std::nullopt;
    return onHost2<SingleFn, DoubleFn>(x, e);
  }
};

namespace bits {
template <typename T> struct Layout;
template <> struct Layout<float> {
  using U = uint32_t;
  static constexpr U sign = 0x80000000u, quiet = 0x00400000u;
};
template <> struct Layout<double> {
  using U = uint64_t;
  static constexpr U sign = 0x8000000000000000ull, quiet = 0x0008000000000000ull;
};
template <typename T> typename Layout<T>::U get(T x) {
  typename Layout<T>::U u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
template <typename T> T put(typename Layout<T>::U u) {
  T x;
  std::memcpy(&x, &u, sizeof u);
  return x;
}
// A NaN result of an exact operation: the operand's NaN, quiet, payload kept.
template <typename T> T quieted(T x) { return put<T>(get(x) | Layout<T>::quiet); }
} // namespace bits

// Rounding to an integral value in the value's own format. The native form quiets a NaN itself
// because an inlined hardware rounding may hand a signalling NaN back unchanged.
template <oskel::RoundingMode M, float (*SingleFn)(float), double (*DoubleFn)(double)>
struct RoundToIntegralRule {
  // The native forms answer every value.
  static constexpr bool kAnswersEveryValue = true;
  static std::optional<float> native(float x) {
    return std::isnan(x) ? bits::quieted(x) : SingleFn(x);
  }
  static std::optional<double> native(double x) {
    return std::isnan(x) ? bits::quieted(x) : DoubleFn(x);
  }
  std::optional<APFloat> operator()(const APFloat &x) const {
    APFloat r(x);
    r.roundToIntegral(M);
    return r;
  }
};

inline float roundEvenSingle(float x) { return oskel::roundEven(x); }
inline double roundEvenDouble(double x) { return oskel::roundEven(x); }

using Ceil = RoundToIntegralRule<oskel::RoundingMode::TowardPositive, &::ceilf, &::ceil>;
using Floor = RoundToIntegralRule<oskel::RoundingMode::TowardNegative, &::floorf, &::floor>;
using RoundEven =
    RoundToIntegralRule<oskel::RoundingMode::NearestTiesToEven, &roundEvenSingle, &roundEvenDouble>;

// The magnitude: the sign bit cleared, everything else (NaN payload, quietness) kept.
struct AbsF {
  // The native forms answer every value.
  static constexpr bool kAnswersEveryValue = true;
  template <typename T> static std::optional<T> native(T x) {
    return bits::put<T>(bits::get(x) & ~bits::Layout<T>::sign);
  }
  std::optional<APFloat> operator()(const APFloat &x) const {
    APFloat r(x);
    if (r.isNegative())
      r.changeSign();
    return r;
  }
};

// x with the sign bit of y, whatever the category of either.
struct CopySign {
  std::optional<APFloat> operator()(const APFloat &x, const APFloat &y) const {
    APFloat r(x);
    if (r.isNegative() != y.isNegative())
      r.changeSign();
    return r;
  }
};

// The absolute value read as signed; the most negative value answers itself.
struct AbsI {
  std::optional<APInt> operator()(const APInt &x) const { return x.abs(); }
};

// Bit counts answered in the operand's width; a count never exceeds the width, which fits in it.
struct CountLeadingZeros {
  std::optional<APInt> operator()(const APInt &x) const {
    return APInt(x.getBitWidth(), x.countLeadingZeros());
  }
};
struct CountTrailingZeros {
  std::optional<APInt> operator()(const APInt &x) const {
    return APInt(x.getBitWidth(), x.countTrailingZeros());
  }
};
struct CtPop {
  std::optional<APInt> operator()(const APInt &x) const {
    return APInt(x.getBitWidth(), x.popcount());
  }
};

// Integer power with wrapping products; a negative exponent leaves only 0, 1 and -1 to answer.
struct IPowI {
  std::optional<APInt> operator()(const APInt &b, const APInt &n) const {
    unsigned width = b.getBitWidth();
    // Widths must agree for the products; verified operations guarantee it.
    if (n.getBitWidth() != width)
      return std::nullopt;
    // Width 0 has one value, which every power of it equals.
    if (width == 0)
      return APInt(0, 0);
    // In one bit, 1 reads as -1 and no answer is consistent for every pair.
    if (width == 1)
      return std::nullopt;
    if (n.isZero())
      return APInt(width, 1);
    if (n.isNegative()) {
      if (b.isZero())
        return std::nullopt;
      if (b.isOne())
        return APInt(width, 1);
      if (!b.isAllOnes())
        return APInt(width, 0);
      return n.getBit(0) ? APInt::getAllOnes(width) : APInt(width, 1);
    }
    APInt r(width, 1), p(b), e(n);
    while (true) {
      if (e.getBit(0))
        r *= p;
      e.lshrInPlace(1);
      if (e.isZero())
        return r;
      p *= p;
    }
  }
};

// Category tests; in double-double they read the first double's category.
struct IsFinite {
  static bool test(const APFloat &x) { return x.isFinite(); }
};
struct IsInf {
  static bool test(const APFloat &x) { return x.isInfinity(); }
};
struct IsNaN {
  static bool test(const APFloat &x) { return x.isNaN(); }
};
struct IsNormal {
  static bool test(const APFloat &x) { return x.isNormal(); }
};

} // namespace vorn::math::rules
