// Decimal and hexadecimal text of APFloat in both directions, correctly rounded in every format:
// exact big-integer arithmetic in general, the host's charconv for single and double.
#include "APFloatImpl.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace oskel {

using opStatus = APFloatBase::opStatus;

namespace {

// More significant decimal digits than any exactly representable value of any format needs; the
// digits beyond it only matter through whether any of them is nonzero.
constexpr size_t kMaxDecimalDigits = 12000;

// A number read from text, before rounding.
struct ParsedNumber {
  enum Kind { Decimal, Hex, Infinity, NaN } kind = Decimal;
  bool negative = false;
  std::string digits;    // significant digits, no leading zeros (empty for zero)
  int64_t exponent = 0;  // value = digits * 10^exponent (hex: * 2^exponent)
  bool sticky = false;   // nonzero digits were dropped after the kept ones
  std::string_view body; // the text after the sign
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = char(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

std::string describe(char c) {
  if (c >= 32 && c < 127)
    return std::string("'") + c + "'";
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", unsigned(static_cast<unsigned char>(c)));
  return buf;
}

// Reads the grammar documented at APFloat::convertFromString; returns the reason on failure.
std::string parseNumber(std::string_view text, ParsedNumber &out) {
  if (text.empty())
    return "empty text is not a number";
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    out.negative = text[0] == '-';
    ++i;
  }
  std::string_view rest = text.substr(i);
  out.body = rest;
  if (rest.empty())
    return "expected digits after the sign";
  if (equalsIgnoreCase(rest, "inf") || equalsIgnoreCase(rest, "infinity")) {
    out.kind = ParsedNumber::Infinity;
    return "";
  }
  if (equalsIgnoreCase(rest, "nan")) {
    out.kind = ParsedNumber::NaN;
    return "";
  }
  bool hex = rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
  if (hex) {
    out.kind = ParsedNumber::Hex;
    i += 2;
  }
  size_t kept = 0;
  int64_t dropped = 0, fracDigits = 0;
  bool anyDigit = false, seenPoint = false;
  size_t maxDigits = hex ? 64 : kMaxDecimalDigits;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      if (seenPoint)
        return "a number has at most one '.'";
      seenPoint = true;
      continue;
    }
    int d = hex ? hexValue(c) : (isDigit(c) ? c - '0' : -1);
    if (d < 0)
      break;
    anyDigit = true;
    if (seenPoint)
      ++fracDigits;
    if (out.digits.empty() && d == 0)
      continue;
    if (kept < maxDigits) {
      out.digits.push_back(c);
      ++kept;
    } else {
      ++dropped;
      if (d)
        out.sticky = true;
    }
  }
  if (!anyDigit)
    return hex ? "expected hexadecimal digits after '0x'" : "expected digits in a number";
  int64_t exp = 0;
  bool hasExp = false;
  if (i < text.size()) {
    char c = text[i];
    bool expMark = hex ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E');
    if (!expMark)
      return "unexpected character " + describe(c) + " in a number";
    hasExp = true;
    ++i;
    bool expNeg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      expNeg = text[i] == '-';
      ++i;
    }
    if (i >= text.size() || !isDigit(text[i]))
      return "expected digits in the exponent";
    for (; i < text.size() && isDigit(text[i]); ++i) {
      // Exponents beyond any format's range only need to stay beyond it.
      if (exp < 1000000000)
        exp = exp * 10 + (text[i] - '0');
    }
    if (i < text.size())
      return "unexpected character " + describe(text[i]) + " after the exponent";
    if (expNeg)
      exp = -exp;
  }
  (void)hasExp;
  if (hex) {
    out.exponent = exp + 4 * (dropped - fracDigits);
  } else {
    out.exponent = exp + dropped - fracDigits;
  }
  // Zero digits that were dropped still count in the scale; a nonzero tail is the sticky bit.
  return "";
}

unsigned bitsFor(size_t decimalDigits) { return unsigned(decimalDigits * 3322 / 1000 + 8); }

APInt pow5(unsigned e, unsigned width) {
  APInt result(width, 1), base(width, 5);
  while (e) {
    if (e & 1)
      result *= base;
    e >>= 1;
    if (e)
      base *= base;
  }
  return result;
}

// The top 256 bits of v as a Wide, with the exponent of its low bit and the sticky rest.
Wide topBits(const APInt &v, int64_t &exp, bool &sticky) {
  unsigned bits = v.getActiveBits();
  APInt t = v;
  exp = 0;
  sticky = false;
  if (bits > 256) {
    unsigned drop = bits - 256;
    sticky = v.countTrailingZeros() < drop;
    t = v.lshr(drop);
    exp = drop;
  }
  APInt w4 = t.zextOrTrunc(256);
  Wide w;
  for (int i = 0; i < 4; ++i)
    w.w[i] = w4.getRawData()[i];
  return w;
}

// Rounds digits * 10^exponent (+ a sticky tail) into sem.
opStatus decimalToFloat(const fltSemantics &sem, const ParsedNumber &n, RoundingMode rm,
                        Unpacked &out) {
  const int p = int(sem.precision);
  if (n.digits.empty()) {
    out = Unpacked();
    out.sign = n.negative && APFloatBase::semanticsHasSignedZero(sem);
    return APFloatBase::opOK;
  }
  std::string digits = n.digits;
  int64_t exp10 = n.exponent;
  if (n.sticky) {
    // A nonzero tail beyond the kept digits: one more digit 1 keeps the value strictly between
    // its neighbours without changing how it rounds.
    digits.push_back('1');
    --exp10;
  }
  int64_t lead = exp10 + int64_t(digits.size()) - 1; // value in [10^lead, 10^(lead+1))
  // Far outside the range: round a stand-in of the right size, avoiding huge powers.
  if (lead > int64_t(sem.maxExponent) * 30103 / 100000 + 2)
    return APFloatImpl::roundInto(sem, n.negative, Wide::of(1), int64_t(sem.maxExponent) + 8, false,
                                  rm, out);
  if (lead + 1 < (int64_t(sem.minExponent) - p) * 30103 / 100000 - 2)
    return APFloatImpl::roundInto(sem, n.negative, Wide(), int64_t(sem.minExponent) - p - 8, true,
                                  rm, out);
  unsigned dBits = bitsFor(digits.size());
  if (exp10 >= 0) {
    unsigned width = dBits + unsigned(exp10) * 3322 / 1000 + unsigned(exp10) + 16;
    auto d = APInt::fromString(width, digits, 10);
    APInt v = d.get() * pow5(unsigned(exp10), width);
    int64_t e;
    bool sticky;
    Wide w = topBits(v, e, sticky);
    return APFloatImpl::roundInto(sem, n.negative, w, e + exp10, sticky, rm, out);
  }
  // digits / 10^k = digits / (5^k * 2^k): divide by 5^k with enough quotient bits.
  unsigned k = unsigned(-exp10);
  unsigned sBits = k * 2322 / 1000 + 8;
  unsigned shift = (sBits > dBits ? sBits - dBits : 0) + unsigned(p) + 8;
  unsigned width = dBits + shift + sBits + 16;
  APInt num = APInt::fromString(width, digits, 10).get().shl(shift);
  APInt den = pow5(k, width);
  APInt q, r;
  APInt::udivrem(num, den, q, r);
  int64_t e;
  bool sticky;
  Wide w = topBits(q, e, sticky);
  return APFloatImpl::roundInto(sem, n.negative, w, e - int64_t(shift) - int64_t(k),
                                sticky || !r.isZero(), rm, out);
}

opStatus hexToFloat(const fltSemantics &sem, const ParsedNumber &n, RoundingMode rm,
                    Unpacked &out) {
  if (n.digits.empty()) {
    out = Unpacked();
    out.sign = n.negative && APFloatBase::semanticsHasSignedZero(sem);
    return APFloatBase::opOK;
  }
  APInt v = APInt::fromString(unsigned(n.digits.size()) * 4 + 8, n.digits, 16).get();
  int64_t e;
  bool sticky;
  Wide w = topBits(v, e, sticky);
  int64_t exp = e + n.exponent;
  // Keep exponents of absurd texts inside a range the rounding handles without overflow.
  exp = std::clamp<int64_t>(exp, -(int64_t(1) << 40), int64_t(1) << 40);
  return APFloatImpl::roundInto(sem, n.negative, w, exp, sticky || n.sticky, rm, out);
}

const uint64_t kPow5[] = {1ull,
                          5ull,
                          25ull,
                          125ull,
                          625ull,
                          3125ull,
                          15625ull,
                          78125ull,
                          390625ull,
                          1953125ull,
                          9765625ull,
                          48828125ull,
                          244140625ull,
                          1220703125ull,
                          6103515625ull,
                          30517578125ull,
                          152587890625ull,
                          762939453125ull,
                          3814697265625ull,
                          19073486328125ull,
                          95367431640625ull,
                          476837158203125ull,
                          2384185791015625ull,
                          11920928955078125ull,
                          59604644775390625ull,
                          298023223876953125ull,
                          1490116119384765625ull,
                          7450580596923828125ull};

// Whether d * 10^e is exactly a value of `precision` bits (no range check: callers exclude the
// edges of the range).
bool decimalIsExact(uint64_t d, int64_t e, int precision) {
  while (d && d % 10 == 0) {
    d /= 10;
    ++e;
  }
  if (d == 0)
    return true;
  u128 odd;
  if (e >= 0) {
    if (e > 27)
      return false;
    odd = u128(d) * kPow5[e];
  } else {
    if (-e > 27 || d % kPow5[-e] != 0)
      return false;
    odd = d / kPow5[-e];
  }
  while (!(odd & 1))
    odd >>= 1;
  return odd >> precision == 0;
}

// The eight digits of w (byte i the digit of weight 10^(7-i), '0' already subtracted).
uint64_t eightDigits(uint64_t w) {
  // Pairs of digits into bytes 0, 2, 4, 6, then the four pairs into one number.
  w = w * 10 + (w >> 8);
  return ((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
          ((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
         32;
}

// Reads a run of decimal digits onto m (modulo 2^64), a word of text at a time while a whole
// word is left, the last few digits one by one.
[[gnu::always_inline]] inline const char *readDigits(const char *p, const char *end, uint64_t &m) {
  if constexpr (std::endian::native == std::endian::little) {
    static constexpr uint64_t kPow10[9] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      // A byte outside '0'..'9' sets its top bit in the sum or in the difference; bytes below
      // the first such byte carry nothing into it, so the lowest flag marks the end of the run.
      uint64_t bad =
          ((w + 0x4646464646464646ull) | (w - 0x3030303030303030ull)) & 0x8080808080808080ull;
      w -= 0x3030303030303030ull;
      int k = bad ? std::countr_zero(bad) / 8 : 8;
      // The k digits move to the top; the zero bytes below weigh nothing (none left for k 0).
      uint64_t top = k == 8 ? w : (w << (63 - 8 * k)) << 1;
      m = m * kPow10[k] + eightDigits(top);
      p += k;
      if (k < 8)
        return p;
    }
  }
  while (p < end && unsigned(*p - '0') < 10)
    m = m * 10 + unsigned(*p++ - '0');
  return p;
}

// Plain decimal text with at most 19 significant digits and a short exponent, read in one pass;
// anything else (and every malformed text) goes to the general reader. The value is
// mant * 10^exp10; mant is exact where decimalIsExact can tell the difference (exp10 within
// -45..27: trailing zeros of 19 digits lift it by at most 18), and 0 or 1 beyond.
bool scanShortDecimal(std::string_view text, uint64_t &mant, int64_t &exp10, std::string_view &body,
                      bool &negative) {
  const char *p = text.data(), *end = p + text.size();
  negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+'))
    ++p;
  body = std::string_view(p, size_t(end - p));
  const char *start = p;
  int64_t e = 0;
  // Integer digits: leading zeros add nothing; at most 19 significant digits in all. The digits
  // are read as they are passed; past 19 the sum wraps, but then the text is refused.
  uint64_t m = 0;
  while (p < end && *p == '0')
    ++p;
  const char *intStart = p;
  p = readDigits(p, end, m);
  const char *intEnd = p, *fracStart = p, *fracEnd = p;
  if (p < end && *p == '.') {
    const char *f = ++p;
    if (intStart == intEnd) {
      while (p < end && *p == '0')
        ++p;
    }
    fracStart = p;
    p = readDigits(p, end, m);
    fracEnd = p;
    e -= int64_t(p - f);
    if (p == start + 1)
      return false; // "." alone
  }
  int64_t sig = (intEnd - intStart) + (fracEnd - fracStart);
  if (sig > 19 || p == start)
    return false;
  if (p < end) {
    if ((*p | 0x20) != 'e')
      return false;
    ++p;
    bool en = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
      ++p;
    // The exponent runs to the end of the text: one to six digits.
    size_t r = size_t(end - p);
    if (r == 0 || r > 6)
      return false;
    int64_t x = 0;
    if (std::endian::native == std::endian::little && end - text.data() >= 8) {
      // The last word of the text, the bytes before the exponent replaced by '0'.
      uint64_t w;
      std::memcpy(&w, end - 8, 8);
      uint64_t keep = ~0ull << (8 * (8 - r));
      w = (w & keep) | (0x3030303030303030ull & ~keep);
      if (((w + 0x4646464646464646ull) | (w - 0x3030303030303030ull)) & 0x8080808080808080ull)
        return false;
      x = int64_t(eightDigits(w - 0x3030303030303030ull));
    } else {
      for (; p < end; ++p) {
        if (unsigned(*p - '0') >= 10)
          return false;
        x = x * 10 + (*p - '0');
      }
    }
    e += en ? -x : x;
  }
  mant = sig != 0 && e >= -45 && e <= 27 ? m : uint64_t(sig != 0);
  exp10 = e;
  return true;
}

// Whether no text of `len` characters can be exactly the normal value with these bits (sign
// clear) of a format with `fracBits` stored fraction bits: the value's exact decimal expansion
// has more significant digits than that. `maxPow5` bounds the power of five dividing a
// significand, hence the trailing zeros of an integral value.
bool surelyInexact(uint64_t bits, int fracBits, int bias, int maxPow5, size_t len) {
  int be = int(bits >> fracBits);
  uint64_t sig = (bits & ((uint64_t(1) << fracBits) - 1)) | (uint64_t(1) << fracBits);
  int e2 = be - bias - fracBits + std::countr_zero(sig);
  // value = N / 10^-e2 with N = odd * 5^-e2 not a multiple of 10: over -e2 * log10(5) digits.
  int64_t fraction = int64_t(-e2) * 69 - int64_t(len) * 100;
  // An integer of over (be - bias) * log10(2) digits, fewer than maxPow5 of them trailing zeros.
  int64_t integer = int64_t(be - bias) * 301 - (int64_t(len) + maxPow5) * 1000;
  // A select rather than a branch: the sign of e2 follows the data.
  return (e2 < 0 ? fraction : integer) > 0;
}

// The powers of ten that a double holds exactly (a single holds those up to 1e10).
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Single and double, nearest-even decimal text: the host's correctly rounded reader. Exactness
// follows from the length of the text for most values, from the digits for the rest; values at
// the edges of the range take the exact path, which also decides underflow and overflow.
template <typename T> bool hostDecimal(std::string_view text, uint64_t &out, opStatus &status) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  constexpr int fracBits = std::numeric_limits<T>::digits - 1;
  constexpr int bias = std::numeric_limits<T>::max_exponent - 1;
  constexpr int maxPow5 = sizeof(T) == 8 ? 23 : 11;
  const char *p = text.data(), *end = p + text.size();
  bool negative = p < end && *p == '-';
  Bits sign = Bits(negative) << (sizeof(T) * 8 - 1);
  if (p < end && (*p == '-' || *p == '+'))
    ++p;
  // A second sign is malformed here but the host reader would take it.
  if (p == end || *p == '-' || *p == '+')
    return false;
  uint64_t mant;
  int64_t exp10;
  std::string_view body;
  bool neg;
  bool scanned = scanShortDecimal(text, mant, exp10, body, neg);
  // A significand and a power of ten both exact in T: one correctly rounded multiplication or
  // division is the correctly rounded value, with no reader at all.
  constexpr uint64_t exactMant = uint64_t(1) << (fracBits + 1);
  constexpr int64_t exactPow10 = sizeof(T) == 8 ? 22 : 10;
  if (scanned && mant <= exactMant && exp10 >= -exactPow10 && exp10 <= exactPow10) {
    T scale = T(kExactPow10[exp10 < 0 ? -exp10 : exp10]);
    T v = exp10 < 0 ? T(mant) / scale : T(mant) * scale;
    out = std::bit_cast<Bits>(v) | sign;
    status = decimalIsExact(mant, exp10, fracBits + 1) ? APFloatBase::opOK : APFloatBase::opInexact;
    return true;
  }
  T v;
  auto res = std::from_chars(p, end, v);
  if (res.ec != std::errc() || res.ptr != end)
    return false;
  Bits bits = std::bit_cast<Bits>(v);
  if (v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max()) {
    if (surelyInexact(bits, fracBits, bias, maxPow5, text.size())) {
      out = bits | sign;
      status = APFloatBase::opInexact;
      return true;
    }
  } else if (v != 0) {
    return false; // subnormal, infinite or NaN
  }
  if (!scanned)
    return false;
  // A zero from nonzero digits underflowed.
  if (v == 0 && mant != 0)
    return false;
  out = bits | sign;
  status = decimalIsExact(mant, exp10, fracBits + 1) ? APFloatBase::opOK : APFloatBase::opInexact;
  return true;
}

bool fastDecimal(const fltSemantics &sem, std::string_view text, uint64_t &out, opStatus &status) {
  return sem.index == APFloatBase::S_IEEEdouble ? hostDecimal<double>(text, out, status)
                                                : hostDecimal<float>(text, out, status);
}

} // namespace

NumberOrError<opStatus> APFloat::convertFromString(std::string_view text, roundingMode rm) {
  using R = NumberOrError<opStatus>;
  if (rm == rmNearestTiesToEven && (sem_->index == S_IEEEdouble || sem_->index == S_IEEEsingle)) {
    uint64_t bits;
    opStatus st;
    if (fastDecimal(*sem_, text, bits, st)) {
      bits_[0] = bits;
      bits_[1] = 0;
      return R::value(st);
    }
  }
  ParsedNumber n;
  std::string err = parseNumber(text, n);
  if (!err.empty())
    return R::error(err);
  if (APFloatImpl::isDoubleDouble(*sem_)) {
    APFloat l(PPCDoubleDoubleLegacy());
    R r = l.convertFromString(text, rm);
    if (!r)
      return r;
    opStatus st = *r;
    *this = APFloatImpl::fromLegacy(l, st);
    return R::value(st);
  }
  switch (n.kind) {
  case ParsedNumber::Infinity:
    makeInf(n.negative);
    return R::value(semanticsHasInf(*sem_) ? opOK : opInexact);
  case ParsedNumber::NaN:
    if (!semanticsHasNaN(*sem_))
      return R::error(std::string("the format ") + sem_->name + " has no NaN");
    makeNaN(false, n.negative, nullptr);
    return R::value(opOK);
  case ParsedNumber::Hex: {
    Unpacked u;
    opStatus st = hexToFloat(*sem_, n, rm, u);
    *this = APFloatImpl::pack(*sem_, u);
    return R::value(st);
  }
  case ParsedNumber::Decimal:
    break;
  }
  Unpacked u;
  opStatus st = decimalToFloat(*sem_, n, rm, u);
  *this = APFloatImpl::pack(*sem_, u);
  return R::value(st);
}

namespace {

// A finite nonzero value as m * 2^e.
void exactParts(const APFloat &v, APInt &m, int64_t &e) {
  APFloat x = APFloatImpl::isDoubleDouble(v.getSemantics()) ? APFloatImpl::toLegacy(v) : v;
  Unpacked u = APFloatImpl::unpack(x);
  uint64_t words[2] = {uint64_t(u.sig), uint64_t(u.sig >> 64)};
  m = APInt(128, 2, words);
  e = int64_t(u.exp) - (int(x.getSemantics().precision) - 1);
}

// |v| rounded half-even to n significant digits: digits (n of them) and the decimal exponent of
// the first digit.
void roundToDigits(const APFloat &v, unsigned n, std::string &digits, int &exp10) {
  APInt m;
  int64_t e;
  exactParts(v, m, e);
  int lead = int(m.getActiveBits()) - 1;
  // log10(2) slightly below its value, so the estimate is the exponent or one less.
  int64_t x = int64_t(std::floor(double(e + lead) * 0.30102999566398114));
  for (int attempt = 0; attempt < 4; ++attempt) {
    int64_t s = int64_t(n) - 1 - x; // scale: v * 10^s has n digits
    int64_t twos = e + s;
    unsigned absS = unsigned(s < 0 ? -s : s);
    unsigned width = 128 + unsigned(std::abs(twos)) + absS * 3 + unsigned(n) * 4 + 64;
    APInt num = m.zext(width), den(width, 1);
    if (s >= 0)
      num *= pow5(unsigned(s), width);
    else
      den = pow5(unsigned(-s), width);
    if (twos >= 0)
      num.shlInPlace(unsigned(twos));
    else
      den.shlInPlace(unsigned(-twos));
    APInt q, r;
    APInt::udivrem(num, den, q, r);
    std::string t = q.toString(10, false);
    if (t.size() != n) {
      // The estimate of the decimal exponent was one off.
      x += t.size() > n ? 1 : -1;
      continue;
    }
    APInt twoR = r.shl(1);
    int c = twoR.compare(den);
    if (c > 0 || (c == 0 && q[0])) {
      q += 1;
      t = q.toString(10, false);
    }
    if (t.size() == n + 1) {
      // Rounding carried into a new digit: exactly 10^n.
      t.pop_back();
      ++x;
    }
    digits = t;
    exp10 = int(x);
    return;
  }
  digits = std::string(n, '0');
  exp10 = 0;
}

unsigned maxRoundTripDigits(const fltSemantics &s) {
  // 1 + ceil(p * log10 2) digits always identify a p-bit value.
  return 1 + (s.precision * 30103 + 99999) / 100000;
}

// The host's shortest digits of a single or double into `digits` (at most 17); returns the count.
int hostShortest(const APFloat &v, char *digits, int &exp10) {
  char buf[64];
  std::to_chars_result res =
      v.getSemantics().index == APFloatBase::S_IEEEdouble
          ? std::to_chars(buf, buf + sizeof buf, std::fabs(v.convertToDouble()),
                          std::chars_format::scientific)
          : std::to_chars(buf, buf + sizeof buf, std::fabs(v.convertToFloat()),
                          std::chars_format::scientific);
  const char *p = buf, *end = res.ptr;
  int n = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.')
      digits[n++] = *p;
  // The exponent: 'e', a sign, then digits.
  int ex = 0;
  bool neg = p + 1 < end && p[1] == '-';
  for (const char *q = p + 2; q < end; ++q)
    ex = ex * 10 + (*q - '0');
  exp10 = neg ? -ex : ex;
  return n;
}

bool hostFormat(const fltSemantics &sem) {
  return sem.index == APFloatBase::S_IEEEdouble || sem.index == APFloatBase::S_IEEEsingle;
}

// Shortest digits that read back to v in its own format.
void shortestDigits(const APFloat &v, std::string &digits, int &exp10) {
  const fltSemantics &sem = v.getSemantics();
  if (hostFormat(sem)) {
    char buf[32];
    int n = hostShortest(v, buf, exp10);
    digits.assign(buf, size_t(n));
    return;
  }
  // More digits are never farther from the value, so reading back succeeds for every digit
  // count from the shortest one up and bisection finds it. At a power of two the interval that
  // reads back is narrower below than above, which breaks that order: count up from one there.
  unsigned lo = 1, hi = maxRoundTripDigits(sem);
  APFloat target = v;
  target.clearSign();
  APInt m;
  int64_t e;
  exactParts(target, m, e);
  bool bisect = !m.isPowerOf2();
  auto readsBack = [&](unsigned n, std::string &d, int &x) {
    roundToDigits(target, n, d, x);
    std::string text = d + "e" + std::to_string(x - int(n) + 1);
    APFloat back(sem);
    auto r = back.convertFromString(text, APFloat::rmNearestTiesToEven);
    return r && back.bitwiseIsEqual(target);
  };
  std::string best;
  int bestX = 0;
  if (!bisect) {
    for (unsigned n = 1; n <= hi; ++n)
      if (readsBack(n, best, bestX) || n == hi)
        break;
    digits = best;
    exp10 = bestX;
  } else if (!readsBack(hi, best, bestX)) {
    // No digit count reads back (a double-double whose parts overlap): the longest one stands.
    digits = best;
    exp10 = bestX;
  } else {
    while (lo < hi) {
      unsigned mid = (lo + hi) / 2;
      std::string d;
      int x;
      if (readsBack(mid, d, x)) {
        hi = mid;
        best = d;
        bestX = x;
      } else {
        lo = mid + 1;
      }
    }
    digits = best;
    exp10 = bestX;
  }
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
}

// Correctly rounded significant digits; single and double through the host's exact printer.
void fixedDigits(const APFloat &v, unsigned n, std::string &digits, int &exp10) {
  const fltSemantics &sem = v.getSemantics();
  if (n <= 700 && (&sem == &APFloat::IEEEdouble() || &sem == &APFloat::IEEEsingle())) {
    std::string buf(n + 32, '\0');
    double d = std::fabs(v.convertToDouble());
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific,
                             int(n) - 1);
    const char *p = buf.data(), *end = res.ptr;
    digits.clear();
    for (; p < end && *p != 'e'; ++p)
      if (*p != '.')
        digits.push_back(*p);
    int ex = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, ex);
    exp10 = ex;
    return;
  }
  APFloat a = v;
  a.clearSign();
  roundToDigits(a, n, digits, exp10);
}

bool special(const APFloat &v, std::string &out) {
  if (v.isNaN()) {
    out += v.isNegative() ? "-NaN" : "NaN";
    return true;
  }
  if (v.isInfinity()) {
    out += v.isNegative() ? "-Inf" : "Inf";
    return true;
  }
  return false;
}

// Writes e±dd (at least two exponent digits) at `o`; returns the end of what it wrote.
char *writeExponent(char *o, int exp10) {
  *o++ = 'e';
  *o++ = exp10 < 0 ? '-' : '+';
  unsigned a = unsigned(exp10 < 0 ? -exp10 : exp10);
  char rev[12];
  int k = 0;
  do {
    rev[k++] = char('0' + a % 10);
    a /= 10;
  } while (a);
  if (k < 2)
    rev[k++] = '0';
  while (k)
    *o++ = rev[--k];
  return o;
}

void appendExponent(std::string &out, int exp10) {
  char buf[16];
  out.append(buf, size_t(writeExponent(buf, exp10) - buf));
}

} // namespace

void APFloat::toDecimalDigits(std::string &digits, int &exponent) const {
  digits.clear();
  exponent = 0;
  if (isNaN() || isInfinity())
    return;
  if (isZero()) {
    digits.assign(1, '0');
    exponent = 1;
    return;
  }
  shortestDigits(*this, digits, exponent);
  ++exponent;
}

namespace {

// Lays out digits d1..dn with the value d1.d2...dn * 10^x as documented at APFloat::toString,
// into buf (room for n + max(pad, 0) + 24 characters); returns the length.
size_t layoutDigits(char *buf, const char *digits, int n, int x, int pad) {
  char *o = buf;
  if (x >= 0 && x + 1 - n <= pad) {
    if (x + 1 >= n) {
      std::memcpy(o, digits, size_t(n));
      o += n;
      std::memset(o, '0', size_t(x + 1 - n));
      o += x + 1 - n;
      *o++ = '.';
      *o++ = '0';
    } else {
      std::memcpy(o, digits, size_t(x + 1));
      o += x + 1;
      *o++ = '.';
      std::memcpy(o, digits + x + 1, size_t(n - x - 1));
      o += n - x - 1;
    }
    return size_t(o - buf);
  }
  if (x < 0 && -x - 1 <= pad) {
    *o++ = '0';
    *o++ = '.';
    std::memset(o, '0', size_t(-x - 1));
    o += -x - 1;
    std::memcpy(o, digits, size_t(n));
    return size_t(o + n - buf);
  }
  *o++ = digits[0];
  *o++ = '.';
  if (n > 1) {
    std::memcpy(o, digits + 1, size_t(n - 1));
    o += n - 1;
  } else {
    *o++ = '0';
  }
  return size_t(writeExponent(o, x) - buf);
}

// The shortest text of a finite nonzero single or double, laid out as layoutDigits does, straight
// from the host's scientific form d[.ddd]e±xx[x]; returns the length (at most pad + 32).
size_t hostText(const APFloat &v, int pad, char *out) {
  char *o = out;
  if (v.isNegative())
    *o++ = '-';
  char sci[40];
  uint64_t bits = APFloatImpl::word(v, 0);
  std::to_chars_result r =
      v.getSemantics().index == APFloatBase::S_IEEEdouble
          ? std::to_chars(sci, sci + sizeof sci, std::bit_cast<double>(bits & ~(1ull << 63)),
                          std::chars_format::scientific)
          : std::to_chars(sci, sci + sizeof sci, std::bit_cast<float>(uint32_t(bits) & ~(1u << 31)),
                          std::chars_format::scientific);
  const char *end = r.ptr;
  // The exponent has two or three digits.
  const char *e = end[-4] == 'e' ? end - 4 : end - 5;
  int x = (e[2] - '0') * 10 + (e[3] - '0');
  if (end - e == 5)
    x = x * 10 + (e[4] - '0');
  if (e[1] == '-')
    x = -x;
  // Digits: sci[0], then sci[2..e) after the point when there is more than one.
  int n = e - sci > 1 ? int(e - sci) - 1 : 1;
  const char *rest = sci + 2;
  if (x >= 0 && x + 1 - n <= pad) {
    *o++ = sci[0];
    if (x + 1 >= n) {
      std::memcpy(o, rest, size_t(n - 1));
      o += n - 1;
      std::memset(o, '0', size_t(x + 1 - n));
      o += x + 1 - n;
      *o++ = '.';
      *o++ = '0';
    } else {
      std::memcpy(o, rest, size_t(x));
      o += x;
      *o++ = '.';
      std::memcpy(o, rest + x, size_t(n - 1 - x));
      o += n - 1 - x;
    }
    return size_t(o - out);
  }
  if (x < 0 && -x - 1 <= pad) {
    *o++ = '0';
    *o++ = '.';
    std::memset(o, '0', size_t(-x - 1));
    o += -x - 1;
    *o++ = sci[0];
    std::memcpy(o, rest, size_t(n - 1));
    return size_t(o + n - 1 - out);
  }
  // Scientific: the host's form, with ".0" after a lone digit.
  if (n == 1) {
    *o++ = sci[0];
    *o++ = '.';
    *o++ = '0';
    std::memcpy(o, e, size_t(end - e));
    return size_t(o + (end - e) - out);
  }
  std::memcpy(o, sci, size_t(end - sci));
  return size_t(o + (end - sci) - out);
}

void formatDigits(std::string &out, const char *digits, int n, int x, int pad) {
  size_t room = size_t(n) + size_t(std::max(pad, 0)) + 24;
  size_t old = out.size();
  out.resize(old + room);
  out.resize(old + layoutDigits(out.data() + old, digits, n, x, pad));
}

} // namespace

void APFloat::toString(std::string &out, unsigned formatPrecision, unsigned formatMaxPadding,
                       bool truncateZero) const {
  int pad = int(formatMaxPadding);
  if (formatPrecision == 0 && pad <= 64 && hostFormat(*sem_) && isFiniteNonZero()) {
    char text[128];
    out.append(text, hostText(*this, pad, text));
    return;
  }
  if (special(*this, out))
    return;
  if (isNegative())
    out += '-';
  std::string digits;
  int x;
  if (isZero()) {
    digits.assign(1, '0');
    x = 0;
    if (formatPrecision && !truncateZero)
      digits = std::string(formatPrecision, '0');
  } else if (formatPrecision == 0) {
    shortestDigits(*this, digits, x);
  } else {
    fixedDigits(*this, formatPrecision, digits, x);
    if (truncateZero)
      while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
  }
  formatDigits(out, digits.data(), int(digits.size()), x, pad);
}

std::string APFloat::toString(unsigned formatPrecision, unsigned formatMaxPadding,
                              bool truncateZero) const {
  std::string s;
  toString(s, formatPrecision, formatMaxPadding, truncateZero);
  return s;
}

std::string APFloat::toScientificString(unsigned significantDigits) const {
  std::string out;
  if (special(*this, out))
    return out;
  if (isNegative())
    out += '-';
  std::string digits;
  int x = 0;
  if (isZero())
    digits = std::string(significantDigits ? significantDigits : 1, '0');
  else if (significantDigits == 0)
    shortestDigits(*this, digits, x);
  else
    fixedDigits(*this, significantDigits, digits, x);
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1, std::string::npos);
  } else if (significantDigits == 0) {
    out += ".0";
  }
  appendExponent(out, x);
  return out;
}

std::string APFloat::convertToHexString(unsigned hexDigits, bool upperCase, roundingMode rm) const {
  std::string out;
  if (special(*this, out))
    return out;
  if (isNegative())
    out += '-';
  out += upperCase ? "0X" : "0x";
  if (isZero()) {
    out += '0';
    if (hexDigits) {
      out += '.';
      out.append(hexDigits, '0');
    }
    out += upperCase ? "P+0" : "p+0";
    return out;
  }
  APInt m;
  int64_t e;
  exactParts(*this, m, e);
  // Normalise to 1.fff * 2^exp2 with the fraction left-aligned in whole nibbles.
  unsigned lead = m.getActiveBits() - 1;
  int64_t exp2 = e + lead;
  unsigned nibbles = (lead + 3) / 4;
  APInt frac = m.zext(256);
  frac.clearBit(lead);
  frac.shlInPlace(nibbles * 4 - lead);
  if (hexDigits == 0) {
    while (nibbles && (frac.getZExtValue() & 0xf) == 0) {
      frac.lshrInPlace(4);
      --nibbles;
    }
  } else if (hexDigits < nibbles) {
    unsigned drop = (nibbles - hexDigits) * 4;
    bool rb = frac[drop - 1];
    bool sticky = frac.countTrailingZeros() < drop - 1;
    frac.lshrInPlace(drop);
    bool up = false;
    switch (rm) {
    case rmNearestTiesToEven:
      up = rb && (sticky || frac[0]);
      break;
    case rmNearestTiesToAway:
      up = rb;
      break;
    case rmTowardZero:
      up = false;
      break;
    case rmTowardPositive:
      up = (rb || sticky) && !isNegative();
      break;
    case rmTowardNegative:
      up = (rb || sticky) && isNegative();
      break;
    }
    if (up)
      frac += 1;
    nibbles = hexDigits;
    if (frac.getActiveBits() > nibbles * 4) {
      // The fraction carried into the leading digit: 2.000 is 1.000 of the next binade.
      frac = APInt::getZero(256);
      ++exp2;
    }
  } else {
    frac.shlInPlace((hexDigits - nibbles) * 4);
    nibbles = hexDigits;
  }
  out += '1';
  if (nibbles) {
    out += '.';
    std::string h = frac.toString(16, false, upperCase);
    out.append(nibbles - h.size(), '0');
    out += h;
  }
  out += upperCase ? 'P' : 'p';
  out += exp2 < 0 ? '-' : '+';
  out += std::to_string(exp2 < 0 ? -exp2 : exp2);
  return out;
}

} // namespace oskel
