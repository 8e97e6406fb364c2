// Internal to the number library: the unpacked form of a float, the wide magnitudes of exact
// intermediate results, and the rounding kernel shared by arithmetic and text conversion.
#pragma once

#include <oskel/APFloat.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace oskel {

using u128 = unsigned __int128;

// A value taken apart: category, sign, and for finite nonzero values the significand with
// `exp` the unbiased exponent of bit precision-1 (subnormals: exp is minExponent and the
// significand lies below bit precision-1). NaNs keep their fraction field (payload and quiet
// bit) in `sig`.
struct Unpacked {
  APFloatBase::fltCategory cat = APFloatBase::fcZero;
  bool sign = false;
  int32_t exp = 0;
  u128 sig = 0;
};

// A 384-bit unsigned magnitude, wide enough for the exact product of two quad significands
// aligned against a third.
struct Wide {
  static constexpr int kWords = 6;
  static constexpr int kBits = kWords * 64;
  uint64_t w[kWords] = {};

  static Wide of(u128 v) {
    Wide r;
    r.w[0] = uint64_t(v);
    r.w[1] = uint64_t(v >> 64);
    return r;
  }
  bool isZero() const {
    for (uint64_t x : w)
      if (x)
        return false;
    return true;
  }
  // Index of the highest set bit, -1 for zero.
  int msb() const {
    for (int i = kWords - 1; i >= 0; --i)
      if (w[i])
        return i * 64 + 63 - std::countl_zero(w[i]);
    return -1;
  }
  bool bit(int64_t i) const { return i >= 0 && i < kBits && ((w[i / 64] >> (i % 64)) & 1); }
  // Any bit below position n set.
  bool anyBelow(int64_t n) const {
    if (n <= 0)
      return false;
    if (n >= kBits)
      return !isZero();
    for (int i = 0; i < n / 64; ++i)
      if (w[i])
        return true;
    return n % 64 && (w[n / 64] & ((uint64_t(1) << (n % 64)) - 1));
  }
  // 128 bits starting at bit `from` (from >= 0).
  u128 bitsFrom(int64_t from) const {
    if (from >= kBits)
      return 0;
    int wi = int(from / 64), bi = int(from % 64);
    uint64_t x[3];
    for (int k = 0; k < 3; ++k)
      x[k] = wi + k < kWords ? w[wi + k] : 0;
    uint64_t lo = bi ? (x[0] >> bi) | (x[1] << (64 - bi)) : x[0];
    uint64_t hi = bi ? (x[1] >> bi) | (x[2] << (64 - bi)) : x[1];
    return (u128(hi) << 64) | lo;
  }
  void shl(int n) {
    if (n <= 0)
      return;
    if (n >= kBits) {
      *this = Wide();
      return;
    }
    int ws = n / 64, bs = n % 64;
    for (int i = kWords - 1; i >= 0; --i) {
      uint64_t v = 0;
      if (i >= ws) {
        v = w[i - ws] << bs;
        if (bs && i > ws)
          v |= w[i - ws - 1] >> (64 - bs);
      }
      w[i] = v;
    }
  }
  // Shifts right by n; returns whether a set bit fell off.
  bool shrSticky(int64_t n) {
    if (n <= 0)
      return false;
    bool sticky = anyBelow(n);
    if (n >= kBits) {
      *this = Wide();
      return sticky;
    }
    int ws = int(n / 64), bs = int(n % 64);
    for (int i = 0; i < kWords; ++i) {
      uint64_t v = 0;
      if (i + ws < kWords) {
        v = w[i + ws] >> bs;
        if (bs && i + ws + 1 < kWords)
          v |= w[i + ws + 1] << (64 - bs);
      }
      w[i] = v;
    }
    return sticky;
  }
  void add(const Wide &b) {
    uint64_t c = 0;
    for (int i = 0; i < kWords; ++i) {
      u128 s = u128(w[i]) + b.w[i] + c;
      w[i] = uint64_t(s);
      c = uint64_t(s >> 64);
    }
  }
  void sub(const Wide &b) {
    uint64_t br = 0;
    for (int i = 0; i < kWords; ++i) {
      uint64_t bi = b.w[i];
      uint64_t d = w[i] - bi - br;
      br = (w[i] < bi || (w[i] == bi && br)) ? 1 : 0;
      w[i] = d;
    }
  }
  void decrement() {
    for (int i = 0; i < kWords; ++i)
      if (w[i]-- != 0)
        break;
  }
  int cmp(const Wide &b) const {
    for (int i = kWords - 1; i >= 0; --i)
      if (w[i] != b.w[i])
        return w[i] < b.w[i] ? -1 : 1;
    return 0;
  }
  static Wide mul(u128 a, u128 b) {
    uint64_t x[2] = {uint64_t(a), uint64_t(a >> 64)}, y[2] = {uint64_t(b), uint64_t(b >> 64)};
    Wide r;
    for (int i = 0; i < 2; ++i) {
      uint64_t carry = 0;
      for (int j = 0; j < 2; ++j) {
        u128 p = u128(x[i]) * y[j] + r.w[i + j] + carry;
        r.w[i + j] = uint64_t(p);
        carry = uint64_t(p >> 64);
      }
      r.w[i + 2] = carry;
    }
    return r;
  }
};

class APFloatImpl {
public:
  using opStatus = APFloatBase::opStatus;

  static Unpacked unpack(const APFloat &v);
  static APFloat pack(const fltSemantics &sem, const Unpacked &u);
  static APFloat fromWords(const fltSemantics &sem, uint64_t lo, uint64_t hi);
  static uint64_t word(const APFloat &v, int i) { return v.bits_[i]; }

  // Rounds (-1)^sign * (mag + t) * 2^exp into `sem` under `rm`, where t is a fraction in (0, 1)
  // when `sticky` and 0 otherwise; handles overflow, subnormals and underflow.
  static opStatus roundInto(const fltSemantics &sem, bool sign, const Wide &mag, int64_t exp,
                            bool sticky, RoundingMode rm, Unpacked &out);

  // Double-double values travel through the internal 106-bit format.
  static APFloat toLegacy(const APFloat &dd);
  static APFloat fromLegacy(const APFloat &legacy, opStatus &status);
  static bool isDoubleDouble(const fltSemantics &sem) {
    return sem.layout == fltLayout::DoubleDouble;
  }
};

} // namespace oskel
