// Compiler portability macros shared by every library of the framework and the dialect.
#pragma once

// Marks a declaration as part of a shared library's public ABI; everything else is hidden.
#define OSKEL_EXPORT __attribute__((visibility("default")))

#define OSKEL_LIKELY(x) __builtin_expect(!!(x), 1)
#define OSKEL_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace oskel {
// Rounds to the nearest integer, ties to even, through the compiler's builtin when it has one
// (older compilers lack it, so ties are settled by rounding the half).
#if defined(__has_builtin) && __has_builtin(__builtin_roundeven)
inline double roundEven(double x) { return __builtin_roundeven(x); }
inline float roundEven(float x) { return __builtin_roundevenf(x); }
#else
inline double roundEven(double x) {
  if (__builtin_fabs(x - __builtin_trunc(x)) == 0.5)
    return 2.0 * __builtin_round(x * 0.5);
  return __builtin_round(x);
}
inline float roundEven(float x) {
  if (__builtin_fabsf(x - __builtin_truncf(x)) == 0.5f)
    return 2.0f * __builtin_roundf(x * 0.5f);
  return __builtin_roundf(x);
}
#endif
} // namespace oskel
