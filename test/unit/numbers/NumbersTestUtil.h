// Helpers shared by the number tests: bit views of host floats, status names, rounding modes.
#pragma once

#include <oskel/APFloat.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>

namespace numtest {

using oskel::APFloat;
using oskel::APInt;
using oskel::RoundingMode;
using Status = oskel::APFloatBase::opStatus;

inline APFloat fromBits(const oskel::fltSemantics &sem, uint64_t lo, uint64_t hi = 0) {
  uint64_t w[2] = {lo, hi};
  return APFloat(sem, APInt(sem.sizeInBits, 2, w));
}
inline uint64_t lowBits(const APFloat &v) {
  // One word needs no wide copy: this runs billions of times in the exhaustive sweeps.
  if (v.getSemantics().sizeInBits <= 64)
    return v.bitcastToAPInt().getZExtValue();
  return v.bitcastToAPInt().getRawData()[0];
}
inline uint64_t highBits(const APFloat &v) {
  return v.bitcastToAPInt().zextOrTrunc(128).getRawData()[1];
}

inline std::string statusText(unsigned s) {
  std::string r;
  if (s & oskel::APFloatBase::opInvalidOp)
    r += "invalid ";
  if (s & oskel::APFloatBase::opDivByZero)
    r += "divbyzero ";
  if (s & oskel::APFloatBase::opOverflow)
    r += "overflow ";
  if (s & oskel::APFloatBase::opUnderflow)
    r += "underflow ";
  if (s & oskel::APFloatBase::opInexact)
    r += "inexact ";
  return r.empty() ? "ok" : r;
}

// The four IEEE directions the host can be switched to, with their fenv names.
struct HostMode {
  RoundingMode rm;
  int fenv;
  const char *name;
};
inline const HostMode kHostModes[] = {
    {RoundingMode::NearestTiesToEven, FE_TONEAREST, "nearest"},
    {RoundingMode::TowardZero, FE_TOWARDZERO, "towardzero"},
    {RoundingMode::TowardPositive, FE_UPWARD, "upward"},
    {RoundingMode::TowardNegative, FE_DOWNWARD, "downward"},
};

// The five rounding directions of the library, in the order the tests sweep them.
inline const RoundingMode kAllModes[] = {RoundingMode::TowardZero, RoundingMode::NearestTiesToEven,
                                         RoundingMode::TowardPositive, RoundingMode::TowardNegative,
                                         RoundingMode::NearestTiesToAway};

// Rounding to integral on the host, in the direction `rm`.
template <typename T> T hostRound(T x, RoundingMode rm) {
  switch (rm) {
  case RoundingMode::TowardZero:
    return std::trunc(x);
  case RoundingMode::NearestTiesToEven:
    if constexpr (sizeof(T) == sizeof(float))
      return ::roundevenf(x);
    else
      return ::roundeven(x);
  case RoundingMode::TowardPositive:
    return std::ceil(x);
  case RoundingMode::TowardNegative:
    return std::floor(x);
  case RoundingMode::NearestTiesToAway:
    return std::round(x);
  }
  return x;
}

// The host's exception flags in the library's bit set.
inline unsigned statusFromFenv(int flags) {
  unsigned s = 0;
  if (flags & FE_INVALID)
    s |= oskel::APFloatBase::opInvalidOp;
  if (flags & FE_DIVBYZERO)
    s |= oskel::APFloatBase::opDivByZero;
  if (flags & FE_OVERFLOW)
    s |= oskel::APFloatBase::opOverflow;
  if (flags & FE_UNDERFLOW)
    s |= oskel::APFloatBase::opUnderflow;
  if (flags & FE_INEXACT)
    s |= oskel::APFloatBase::opInexact;
  return s;
}

// Sanitizer builds run the exhaustive sweeps too slowly to be worth it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#ifdef __OPTIMIZE__
constexpr bool kOptimized = true;
#else
constexpr bool kOptimized = false;
#endif

} // namespace numtest
