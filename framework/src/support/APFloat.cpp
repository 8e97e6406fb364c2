// Software floating point: the format table, bit-pattern packing, the NaN rules, the rounding
// kernel and the IEEE 754 arithmetic, comparison and conversions of APFloat.
#include "APFloatImpl.h"

#include <cmath>
#include <cstring>

namespace oskel {

using opStatus = APFloatBase::opStatus;
using fltCategory = APFloatBase::fltCategory;

namespace {

// Computes in software for formats described by a table of precision, exponent range and
// special-value encoding. An operation unpacks stored bits into category, sign, exponent and
// integer significand, settles NaN, infinity and zero first, then computes a finite result exactly
// or with a sticky tail. One rounding kernel turns that into the target format and reports the
// status, and packing writes the bits back. Double-double values take a detour: they are converted
// to a single wide format, computed there and split again into two doubles.
constexpr fltSemantics makeSemantics(uint8_t index, unsigned precision, int maxExponent,
                                     int minExponent, unsigned sizeInBits, fltNonfiniteBehavior nf,
                                     fltNanEncoding ne, bool isSigned, fltLayout layout,
                                     const char *name) {
  fltSemantics s{index,  precision, maxExponent, minExponent, sizeInBits, nf, ne, isSigned,
                 layout, name,      false,       0,           0,          0,  0};
  // Marks formats with plain IEEE fields in one 64-bit word, for which the masks below are filled
  // in.
  s.simpleIEEE =
      layout == fltLayout::Packed && nf == fltNonfiniteBehavior::IEEE754 && sizeInBits <= 64;
  if (s.simpleIEEE) {
    // For 32 bits and precision 24 the masks are 0x80000000 for the sign, 0x007fffff for the
    // fraction and 0x7f800000 for the exponent.
    s.signMask = uint64_t(1) << (sizeInBits - 1);
    s.fracMask = (uint64_t(1) << (precision - 1)) - 1;
    s.expMask = (s.signMask - 1) & ~s.fracMask;
  }
  // Left unset where NaN occupies the negative zero pattern: flipping the top bit of a zero there
  // would produce NaN.
  if (layout == fltLayout::Packed && sizeInBits <= 64 && ne != fltNanEncoding::NegativeZero)
    s.signFlipMask = uint64_t(1) << (sizeInBits - 1);
  return s;
}

// Indexed directly by the enumerator, so the rows must stay in the enumeration's order.
const fltSemantics kSemantics[] = {
#define OSKEL_FLOAT_FORMAT(Enum, Accessor, P, MaxE, MinE, Bits, NF, NE, S, L)                      \
  makeSemantics(APFloatBase::S_##Enum, P, MaxE, MinE, Bits, fltNonfiniteBehavior::NF,              \
                fltNanEncoding::NE, S, fltLayout::L, #Enum),
#include <oskel/FloatFormats.def>
};

// Shifting a 128-bit value by 128 is undefined, hence the separate case. A width of 0 gives an
// empty mask.
u128 mask128(int bits) { return bits >= 128 ? ~u128(0) : (u128(1) << bits) - 1; }

// Bit-field geometry of a stored format.
int storedFracBits(const fltSemantics &s) {
  // An explicit-integer format stores its leading bit along with the fraction, 64 bits in all.
  // Other formats imply that bit, so precision 24 stores 23.
  return s.layout == fltLayout::ExplicitInt ? 64 : int(s.precision) - 1;
}
int expFieldBits(const fltSemantics &s) { return int(s.sizeInBits) - 1 - storedFracBits(s); }
// Makes the least normal exponent map to field value 1, leaving 0 for zeros and subnormals. A
// minimum of -126 gives a bias of 127.
int bias(const fltSemantics &s) { return 1 - s.minExponent; }
uint32_t infNanField(const fltSemantics &s) {
  // Computed from the range rather than taken as all ones, because a format's exponent field may
  // be wider than its range. Single precision gives 127 + 1 + 127 = 255.
  if (s.nonFiniteBehavior == fltNonfiniteBehavior::IEEE754)
    return uint32_t(s.maxExponent + 1 + bias(s));
  return uint32_t(mask128(expFieldBits(s)));
}
bool hasInf(const fltSemantics &s) { return s.nonFiniteBehavior == fltNonfiniteBehavior::IEEE754; }
bool hasNaN(const fltSemantics &s) {
  return s.nonFiniteBehavior != fltNonfiniteBehavior::FiniteOnly;
}
bool hasNegZero(const fltSemantics &s) { return s.nanEncoding != fltNanEncoding::NegativeZero; }
u128 largestSig(const fltSemantics &s) {
  u128 all = mask128(int(s.precision));
  // Where the all-ones pattern means NaN, the largest finite significand is one less: with
  // precision 4, 14 instead of 15.
  return s.nanEncoding == fltNanEncoding::AllOnes ? all - 1 : all;
}

Unpacked makeZeroU(const fltSemantics &s, bool neg) {
  Unpacked u;
  u.cat = APFloatBase::fcZero;
  // A format without negative zero silently gets the positive one.
  u.sign = neg && hasNegZero(s);
  return u;
}
Unpacked makeFinite(bool neg, int32_t exp, u128 sig) {
  Unpacked u;
  u.cat = APFloatBase::fcNormal;
  u.sign = neg;
  u.exp = exp;
  u.sig = sig;
  return u;
}
Unpacked makeLargestU(const fltSemantics &s, bool neg) {
  return makeFinite(neg, s.maxExponent, largestSig(s));
}
Unpacked makeInfU(const fltSemantics &s, bool neg) {
  // A format without infinity saturates to its largest finite value, so overflow and division by
  // zero end there too.
  if (!hasInf(s))
    return makeLargestU(s, neg);
  Unpacked u;
  u.cat = APFloatBase::fcInfinity;
  u.sign = neg;
  return u;
}

} // namespace

// The NaN rules, in one place: what a NaN looks like in each format, how it is quieted, which
// operand's NaN an operation returns, and what stands in for NaN where a format has none.
namespace nanrules {

// The second test matters because a finite-only format may still be listed with the IEEE encoding.
bool ieeeStyle(const fltSemantics &s) { return s.nanEncoding == fltNanEncoding::IEEE && hasNaN(s); }
// Fraction bits a NaN carries (quiet bit included), 0 in formats with a single NaN pattern.
int payloadBits(const fltSemantics &s) { return ieeeStyle(s) ? int(s.precision) - 1 : 0; }
u128 quietBit(const fltSemantics &s) { return ieeeStyle(s) ? u128(1) << (s.precision - 2) : 0; }
// Formats with a single NaN pattern have no quiet bit to test, so their NaN counts as quiet.
bool isSignalling(const fltSemantics &s, const Unpacked &u) {
  return u.cat == APFloatBase::fcNaN && ieeeStyle(s) && !(u.sig & quietBit(s));
}
Unpacked quiet(const fltSemantics &s, Unpacked u) {
  u.sig |= quietBit(s);
  return u;
}
// The NaN an invalid operation produces: positive, quiet, no payload. Formats without NaN get +0.
Unpacked defaultNaN(const fltSemantics &s) {
  if (!hasNaN(s))
    return makeZeroU(s, false);
  Unpacked u;
  u.cat = APFloatBase::fcNaN;
  u.sig = quietBit(s);
  return u;
}
Unpacked make(const fltSemantics &s, bool signalling, bool negative, u128 payload) {
  if (!hasNaN(s))
    return makeZeroU(s, false);
  Unpacked u;
  u.cat = APFloatBase::fcNaN;
  // The NaN in the negative zero pattern has no sign of its own; its set top bit is added when
  // packing.
  u.sign = negative && s.nanEncoding != fltNanEncoding::NegativeZero;
  if (!ieeeStyle(s))
    return u;
  // Cuts the payload to the bits below the quiet bit. In single precision a quiet NaN with payload
  // 5 becomes 0x7fc00005, and a signalling one with payload 0 becomes 0x7f800001.
  u128 low = payload & (quietBit(s) - 1);
  if (signalling) {
    // A signalling NaN needs a nonzero fraction to stay a NaN.
    u.sig = low ? low : 1;
  } else {
    u.sig = low | quietBit(s);
  }
  return u;
}
// The result of an operation with NaN operands: the first NaN, quieted; invalid when any NaN
// operand signals.
Unpacked propagate(const fltSemantics &s, const Unpacked *ops, int n, opStatus &status) {
  // At least one operand must be a NaN, since the pointer is dereferenced without a test. The
  // first NaN in operand order wins even when a later one is the signalling one.
  const Unpacked *first = nullptr;
  for (int i = 0; i < n; ++i) {
    if (ops[i].cat != APFloatBase::fcNaN)
      continue;
    if (!first)
      first = &ops[i];
    if (isSignalling(s, ops[i]))
      status |= APFloatBase::opInvalidOp;
  }
  return quiet(s, *first);
}
// A NaN moved to another format keeps its sign and the top bits of its payload, and comes out
// quiet; losesInfo reports payload bits that did not fit.
Unpacked convert(const fltSemantics &from, const fltSemantics &to, const Unpacked &u,
                 opStatus &status, bool &losesInfo) {
  if (isSignalling(from, u))
    status |= APFloatBase::opInvalidOp;
  if (!hasNaN(to)) {
    status |= APFloatBase::opInvalidOp;
    losesInfo = true;
    return defaultNaN(to);
  }
  Unpacked r;
  r.cat = APFloatBase::fcNaN;
  r.sign = u.sign && to.nanEncoding != fltNanEncoding::NegativeZero;
  int fb = payloadBits(from), tb = payloadBits(to);
  u128 frac = u.sig;
  losesInfo = false;
  // With no payload field on one side, the result is the target's plain quiet NaN. Loss is
  // reported only if the source carried bits besides its quiet bit.
  if (fb == 0 || tb == 0) {
    r.sig = quietBit(to);
    losesInfo = fb != 0 && (u.sig & ~quietBit(from)) != 0;
    return r;
  }
  // Payloads are aligned at the top so that quiet bit lands on quiet bit. From double to single,
  // 52 fraction bits become 23, and the low 29 count as lost if any is set.
  if (tb >= fb) {
    frac <<= (tb - fb);
  } else {
    losesInfo = (frac & mask128(fb - tb)) != 0;
    frac >>= (fb - tb);
  }
  r.sig = frac | quietBit(to);
  return r;
}

} // namespace nanrules

const fltSemantics &APFloatBase::EnumToSemantics(Semantics s) {
  unsigned i = unsigned(s);
  // A value beyond the last enumerator falls back to double precision instead of reading past the
  // table.
  return kSemantics[i <= unsigned(S_MaxSemantics) ? i : unsigned(S_IEEEdouble)];
}

#define OSKEL_FLOAT_FORMAT(Enum, Accessor, P, MaxE, MinE, Bits, NF, NE, S, L)                      \
  const fltSemantics &APFloatBase::Accessor() { return kSemantics[S_##Enum]; }
#include <oskel/FloatFormats.def>

bool APFloatBase::isRepresentableBy(const fltSemantics &src, const fltSemantics &dst) {
  if (&src == &dst)
    return true;
  // Nothing but double-double itself can hold a double-double value. In the other direction the
  // source must fit the high double alone, so the low one can be zero.
  if (src.layout == fltLayout::DoubleDouble || dst.layout == fltLayout::DoubleDouble)
    return &dst == &PPCDoubleDouble() && (&src == &IEEEdouble() || src.precision <= 53) &&
           src.maxExponent <= 1023 && src.minExponent - int(src.precision) >= -1022 - 53 &&
           (semanticsHasInf(dst) || !semanticsHasInf(src));
  if (semanticsHasInf(src) && !semanticsHasInf(dst))
    return false;
  if (semanticsHasNaN(src) && !semanticsHasNaN(dst))
    return false;
  if (semanticsHasSignedZero(src) && !semanticsHasSignedZero(dst))
    return false;
  // The last comparison is about the smallest subnormal, whose exponent is the minimum exponent
  // less precision plus one. Half fits in single because 15 <= 127, 11 <= 24 and -14 - 11 >= -126
  // - 24.
  return src.maxExponent <= dst.maxExponent && src.precision <= dst.precision &&
         src.minExponent - int(src.precision) >= dst.minExponent - int(dst.precision);
}

// Bit patterns.

APFloat APFloatImpl::fromWords(const fltSemantics &sem, uint64_t lo, uint64_t hi) {
  APFloat r(sem);
  // The words are stored as given, so the caller must supply a pattern that is valid for the
  // format.
  r.bits_[0] = lo;
  r.bits_[1] = hi;
  return r;
}

// Splits a pattern so that a finite nonzero value equals sig * 2^(exp - (precision - 1)). The
// normal category also covers subnormals, recognisable by a significand whose bit precision-1 is
// clear while the exponent is the minimum. Arithmetic, comparison and packing depend on this
// convention.
Unpacked APFloatImpl::unpack(const APFloat &v) {
  const fltSemantics &s = *v.sem_;
  Unpacked u;
  u128 b = (u128(v.bits_[1]) << 64) | v.bits_[0];
  if (s.layout == fltLayout::DoubleDouble) {
    // Only the high-order double is unpacked here; arithmetic goes through toLegacy.
    return unpack(fromWords(APFloat::IEEEdouble(), v.bits_[0], 0));
  }
  // Single 0x3fc00000 has exponent field 127 and fraction 0x400000; it unpacks to exponent 0 and
  // significand 0xc00000, which is 1.5.
  int fb = storedFracBits(s), eb = expFieldBits(s);
  u.sign = (b >> (s.sizeInBits - 1)) & 1;
  uint32_t ef = uint32_t((b >> fb) & mask128(eb));
  u128 frac = b & mask128(fb);
  int p = int(s.precision);
  if (s.layout == fltLayout::ExplicitInt) {
    bool intBit = (frac >> 63) & 1;
    u128 f63 = frac & mask128(63);
    if (ef == infNanField(s)) {
      if (intBit && f63 == 0) {
        u.cat = APFloatBase::fcInfinity;
      } else {
        // Pseudo-infinities and pseudo-NaNs read as quiet NaNs with their payload.
        u.cat = APFloatBase::fcNaN;
        // With the integer bit set the payload is kept as it is, so a signalling NaN stays
        // recognisable.
        u.sig = intBit ? f63 : (f63 | nanrules::quietBit(s));
      }
      return u;
    }
    if (ef == 0) {
      if (frac == 0) {
        u.cat = APFloatBase::fcZero;
        return u;
      }
      // Denormals, and pseudo-denormals with their integer bit set, share the minimum exponent.
      u.cat = APFloatBase::fcNormal;
      u.exp = s.minExponent;
      // A pseudo-denormal has its leading bit in place here and is therefore packed later with
      // exponent field 1, the regular encoding of the same value.
      u.sig = frac;
      return u;
    }
    if (!intBit) {
      // Unnormals have no value; they read as quiet NaNs.
      u.cat = APFloatBase::fcNaN;
      u.sig = f63 | nanrules::quietBit(s);
      return u;
    }
    u.cat = APFloatBase::fcNormal;
    u.exp = int32_t(ef) - bias(s);
    u.sig = frac;
    return u;
  }
  if (s.layout == fltLayout::Internal && ef > infNanField(s)) {
    // The working format's exponent field is wider than its range: the excess reads as NaN.
    u.cat = APFloatBase::fcNaN;
    u.sig = frac | nanrules::quietBit(s);
    return u;
  }
  switch (s.nanEncoding) {
  case fltNanEncoding::IEEE:
    // A finite-only format skips this test, and its top exponent field is read as ordinary numbers
    // below.
    if (hasNaN(s) && ef == infNanField(s)) {
      u.cat = frac ? APFloatBase::fcNaN : APFloatBase::fcInfinity;
      u.sig = frac;
      return u;
    }
    break;
  case fltNanEncoding::AllOnes:
    // Just one fraction pattern in the top exponent field is NaN; the others there are finite
    // values and fall through.
    if (ef == infNanField(s) && frac == mask128(fb)) {
      u.cat = APFloatBase::fcNaN;
      return u;
    }
    break;
  case fltNanEncoding::NegativeZero:
    if (u.sign && ef == 0 && frac == 0) {
      u.cat = APFloatBase::fcNaN;
      // The sign is cleared so that this NaN has one unpacked form.
      u.sign = false;
      return u;
    }
    break;
  }
  if (ef == 0) {
    if (frac == 0) {
      u.cat = APFloatBase::fcZero;
      return u;
    }
    u.cat = APFloatBase::fcNormal;
    // Subnormals use the minimum exponent, not one less, because they have the same spacing as the
    // lowest normal values.
    u.exp = s.minExponent;
    u.sig = frac;
    return u;
  }
  u.cat = APFloatBase::fcNormal;
  u.exp = int32_t(ef) - bias(s);
  // Restores the leading 1 that the stored pattern implies.
  u.sig = frac | (u128(1) << (p - 1));
  return u;
}

// The inverse of unpack. A finite value must already be rounded to the format's precision and
// exponent range, because nothing is checked or rounded here and excess bits would run into
// neighbouring fields.
APFloat APFloatImpl::pack(const fltSemantics &s, const Unpacked &u) {
  if (s.layout == fltLayout::DoubleDouble) {
    // Fills the high double and leaves the low one zero, which suits values that a single double
    // can hold.
    APFloat hi = pack(APFloat::IEEEdouble(), u);
    return fromWords(s, hi.bits_[0], 0);
  }
  int fb = storedFracBits(s), p = int(s.precision);
  u128 ef = 0, frac = 0;
  bool sign = u.sign;
  switch (u.cat) {
  case APFloatBase::fcZero:
    // In a format whose NaN is the negative zero pattern, a sign kept here would turn zero into
    // NaN.
    sign = sign && hasNegZero(s);
    break;
  case APFloatBase::fcNormal:
    // A clear leading bit means subnormal, and the exponent field then stays 0.
    if (u.sig >> (p - 1)) {
      ef = u128(u.exp + bias(s));
      frac = s.layout == fltLayout::ExplicitInt ? u.sig : (u.sig & mask128(p - 1));
    } else {
      frac = u.sig;
    }
    break;
  case APFloatBase::fcInfinity:
    ef = infNanField(s);
    frac = s.layout == fltLayout::ExplicitInt ? (u128(1) << 63) : 0;
    break;
  case APFloatBase::fcNaN:
    switch (s.nanEncoding) {
    case fltNanEncoding::IEEE:
      ef = infNanField(s);
      frac = u.sig & mask128(p - 1);
      // An empty fraction with this exponent field would read back as infinity.
      if (!frac)
        frac = nanrules::quietBit(s);
      if (s.layout == fltLayout::ExplicitInt)
        frac |= u128(1) << 63;
      break;
    case fltNanEncoding::AllOnes:
      ef = infNanField(s);
      frac = mask128(fb);
      break;
    case fltNanEncoding::NegativeZero:
      // The sign alone, over zero exponent and fraction, is this format's NaN.
      sign = true;
      break;
    }
    break;
  }
  u128 b = (u128(sign) << (s.sizeInBits - 1)) | (ef << fb) | frac;
  return fromWords(s, uint64_t(b), uint64_t(b >> 64));
}

namespace {

// Decides whether a truncated magnitude goes up by one unit, so the directed modes must look at
// the sign. On a tie under nearest-even, 2 stays and 3 becomes 4.
bool roundsUp(RoundingMode rm, bool sign, bool lsbOdd, bool roundBit, bool sticky) {
  switch (rm) {
  case RoundingMode::NearestTiesToEven:
    return roundBit && (sticky || lsbOdd);
  case RoundingMode::NearestTiesToAway:
    return roundBit;
  case RoundingMode::TowardZero:
    return false;
  case RoundingMode::TowardPositive:
    return (roundBit || sticky) && !sign;
  case RoundingMode::TowardNegative:
    return (roundBit || sticky) && sign;
  }
  return false;
}

// The bits of mag at and above `shift` (shift may be negative: a left shift), the bit just
// below them and whether anything lower is set.
void extractAt(const Wide &mag, int64_t shift, u128 &mant, bool &roundBit, bool &sticky) {
  if (shift <= 0) {
    // A left shift discards nothing, so there is nothing to round.
    mant = mag.bitsFrom(0) << (-shift);
    roundBit = sticky = false;
    return;
  }
  mant = mag.bitsFrom(shift);
  roundBit = mag.bit(shift - 1);
  sticky = mag.anyBelow(shift - 1);
}

opStatus overflowResult(const fltSemantics &s, bool sign, RoundingMode rm, Unpacked &out) {
  // Modes that round away from zero on this side give infinity; the others stop at the largest
  // finite value. Toward positive, a negative overflow therefore stays finite.
  bool toInf = rm == RoundingMode::NearestTiesToEven || rm == RoundingMode::NearestTiesToAway ||
               (rm == RoundingMode::TowardPositive && !sign) ||
               (rm == RoundingMode::TowardNegative && sign);
  out = toInf ? makeInfU(s, sign) : makeLargestU(s, sign);
  return APFloatBase::opOverflow | APFloatBase::opInexact;
}

} // namespace

opStatus APFloatImpl::roundInto(const fltSemantics &s, bool sign, const Wide &mag, int64_t exp,
                                bool sticky, RoundingMode rm, Unpacked &out) {
  // Rounds mag * 2^exp, plus a tail below bit 0 when sticky is set, to the nearest allowed value
  // of the format. Callers hand over an exact result and get a single rounding, with overflow,
  // underflow and inexact derived from it.
  const int p = int(s.precision);
  int top = mag.msb();
  if (top < 0 && !sticky) {
    out = makeZeroU(s, sign);
    return APFloatBase::opOK;
  }
  // A bare sticky tail lies just below bit 0.
  int64_t e = top >= 0 ? exp + top : exp - 1;
  // Holding the exponent at the minimum gives subnormals fewer bits instead of a smaller exponent.
  // In single precision a leading bit at 2^-130 puts the last kept bit at 2^-149, leaving 20 of 24
  // bits.
  int64_t lsb = std::max<int64_t>(e, s.minExponent) - (p - 1);
  int64_t shift = lsb - exp;
  u128 mant;
  bool rb, st;
  extractAt(mag, shift, mant, rb, st);
  st = st || sticky;
  bool inexact = rb || st;
  bool tiny = e < s.minExponent;
  // Just below the minimum exponent is the only place where rounding can still reach it, so lower
  // values need no second look.
  if (tiny && inexact && e == s.minExponent - 1) {
    // Tininess is judged after rounding: with an unbounded exponent this value keeps one more
    // bit, and it is not tiny if that rounding reaches 2^minExponent.
    u128 m2;
    bool rb2, st2;
    // Shifting by one less keeps the extra bit. Only an all-ones significand that rounds up
    // carries into the next power of two, and all ones is odd, hence the fixed argument below.
    extractAt(mag, shift - 1, m2, rb2, st2);
    st2 = st2 || sticky;
    if (m2 == mask128(p) && roundsUp(rm, sign, true, rb2, st2))
      tiny = false;
  }
  if (roundsUp(rm, sign, mant & 1, rb, st)) {
    ++mant;
    // A carry out of the top leaves 2^precision, so halving loses nothing. A subnormal that
    // carries needs no step: its leading bit simply appears and packing treats it as normal.
    if (mant >> p) {
      mant >>= 1;
      ++lsb;
    }
  }
  opStatus status = inexact ? APFloatBase::opInexact : APFloatBase::opOK;
  if (tiny && inexact)
    status |= APFloatBase::opUnderflow;
  // Everything was rounded away. The zero keeps the sign, and the status already says inexact and
  // underflow.
  if (mant == 0) {
    out = makeZeroU(s, sign);
    return status;
  }
  int64_t E = lsb + p - 1;
  // The significand matters at the top exponent, where an all-ones value may be the NaN pattern
  // and must count as overflow.
  if (E > s.maxExponent || (E == s.maxExponent && mant > largestSig(s)))
    return overflowResult(s, sign, rm, out);
  out = makeFinite(sign, int32_t(E), mant);
  return status;
}

// Double-double.

APFloat APFloatImpl::toLegacy(const APFloat &dd) {
  // Joins the two doubles into one number by adding them in the wide format. That format is not
  // itself double-double, so convert and add take their ordinary path here instead of recursing.
  const fltSemantics &L = APFloat::PPCDoubleDoubleLegacy();
  APFloat hi = fromWords(APFloat::IEEEdouble(), dd.bits_[0], 0);
  APFloat lo = fromWords(APFloat::IEEEdouble(), dd.bits_[1], 0);
  bool ignored;
  hi.convert(L, RoundingMode::NearestTiesToEven, &ignored);
  // A zero, infinite or NaN high double decides the value by itself, and the low double is
  // ignored.
  if (!hi.isFiniteNonZero())
    return hi;
  lo.convert(L, RoundingMode::NearestTiesToEven, &ignored);
  if (!lo.isFinite())
    return hi;
  hi.add(lo, RoundingMode::NearestTiesToEven);
  return hi;
}

APFloat APFloatImpl::fromLegacy(const APFloat &legacy, opStatus &status) {
  // Splits a wide value into its nearest double and the remainder, also rounded to a double. The
  // status is passed in so that the caller's flags survive and only overflow is added.
  const fltSemantics &D = APFloat::IEEEdouble();
  APFloat hi = legacy;
  bool ignored;
  // Rounding to the high double is not a loss: the low double carries the rest.
  hi.convert(D, RoundingMode::NearestTiesToEven, &ignored);
  uint64_t loBits = 0;
  if (hi.isFiniteNonZero()) {
    APFloat back = hi;
    // The high part goes back to the wide format so that the subtraction yields what the first
    // rounding left over.
    back.convert(APFloat::PPCDoubleDoubleLegacy(), RoundingMode::NearestTiesToEven, &ignored);
    APFloat rest = legacy;
    rest.subtract(back, RoundingMode::NearestTiesToEven);
    rest.convert(D, RoundingMode::NearestTiesToEven, &ignored);
    // A zero remainder leaves the low word all zero, whatever sign the subtraction gave it.
    if (!rest.isZero())
      loBits = rest.bits_[0];
  } else if (hi.isInfinity() && !legacy.isInfinity()) {
    // The value was finite in the wide format but rounded beyond the largest double.
    status |= APFloatBase::opOverflow | APFloatBase::opInexact;
  }
  return fromWords(APFloat::PPCDoubleDouble(), hi.bits_[0], loBits);
}

// Construction.

APFloat::APFloat(const fltSemantics &sem) : sem_(&sem), bits_{0, 0} {}

// Takes a number, not a bit pattern: 1 gives 1.0. Integers wider than the precision are rounded to
// nearest-even and the status is dropped.
APFloat::APFloat(const fltSemantics &sem, uint64_t value) : APFloat(sem) {
  convertFromAPInt(APInt(64, value), false, rmNearestTiesToEven);
}

APFloat::APFloat(const fltSemantics &sem, const APInt &bits) : APFloat(sem) {
  // Reads the argument as a pattern and clears bits above the format's width, so equal values do
  // not differ in unused storage.
  APInt b = bits.zextOrTrunc(128).trunc(sem.sizeInBits).zext(128);
  bits_[0] = b.getRawData()[0];
  bits_[1] = b.getRawData()[1];
  // Unpacking and packing again rewrites the irregular patterns of this layout to regular ones,
  // which bitwise comparison and hashing need.
  if (sem.layout == fltLayout::ExplicitInt)
    *this = APFloatImpl::pack(sem, APFloatImpl::unpack(*this));
}

APFloat::APFloat(float f) : sem_(&IEEEsingle()), bits_{std::bit_cast<uint32_t>(f), 0} {}
APFloat::APFloat(double d) : sem_(&IEEEdouble()), bits_{std::bit_cast<uint64_t>(d), 0} {}

APFloat APFloat::getZero(const fltSemantics &sem, bool negative) {
  APFloat r(sem);
  r.makeZero(negative);
  return r;
}
APFloat APFloat::getOne(const fltSemantics &sem, bool negative) {
  APFloat r(sem, uint64_t(1));
  if (negative)
    r.changeSign();
  return r;
}
APFloat APFloat::getInf(const fltSemantics &sem, bool negative) {
  APFloat r(sem);
  r.makeInf(negative);
  return r;
}
APFloat APFloat::getNaN(const fltSemantics &sem, bool negative, uint64_t payload) {
  APFloat r(sem);
  APInt fill(64, payload);
  // A null fill and a zero payload give the same NaN.
  r.makeNaN(false, negative, payload ? &fill : nullptr);
  return r;
}
APFloat APFloat::getQNaN(const fltSemantics &sem, bool negative, const APInt *payload) {
  APFloat r(sem);
  r.makeNaN(false, negative, payload);
  return r;
}
APFloat APFloat::getSNaN(const fltSemantics &sem, bool negative, const APInt *payload) {
  APFloat r(sem);
  r.makeNaN(true, negative, payload);
  return r;
}
APFloat APFloat::getLargest(const fltSemantics &sem, bool negative) {
  APFloat r(sem);
  r.makeLargest(negative);
  return r;
}
APFloat APFloat::getSmallest(const fltSemantics &sem, bool negative) {
  APFloat r(sem);
  r.makeSmallest(negative);
  return r;
}
APFloat APFloat::getSmallestNormalized(const fltSemantics &sem, bool negative) {
  APFloat r(sem);
  r.makeSmallestNormalized(negative);
  return r;
}
APFloat APFloat::getAllOnesValue(const fltSemantics &sem) {
  return APFloat(sem, APInt::getAllOnes(sem.sizeInBits));
}

void APFloat::makeZero(bool negative) {
  *this = APFloatImpl::pack(*sem_, makeZeroU(*sem_, negative));
}
void APFloat::makeInf(bool negative) {
  // Written directly because the infinity belongs in the high double and the low one must be zero.
  if (APFloatImpl::isDoubleDouble(*sem_)) {
    if (negative)
      *this = APFloatImpl::fromWords(*sem_, 0xfff0000000000000ull, 0);
    else
      *this = APFloatImpl::fromWords(*sem_, 0x7ff0000000000000ull, 0);
    return;
  }
  *this = APFloatImpl::pack(*sem_, makeInfU(*sem_, negative));
}
void APFloat::makeNaN(bool signalling, bool negative, const APInt *fill) {
  u128 payload = 0;
  if (fill) {
    APInt f = fill->zextOrTrunc(128);
    payload = (u128(f.getRawData()[1]) << 64) | f.getRawData()[0];
  }
  *this = APFloatImpl::pack(
      *sem_, nanrules::make(APFloatImpl::isDoubleDouble(*sem_) ? IEEEdouble() : *sem_, signalling,
                            negative, payload));
}
void APFloat::makeLargest(bool negative) {
  if (APFloatImpl::isDoubleDouble(*sem_)) {
    // Both halves get the same sign, so the low double adds to the magnitude. The high word is the
    // largest double, and the low one lies just under half a unit in its last place, so the pair
    // does not round up to the next power of two.
    uint64_t s = negative ? 0x8000000000000000ull : 0;
    *this = APFloatImpl::fromWords(*sem_, 0x7fefffffffffffffull | s, 0x7c8ffffffffffffeull | s);
    return;
  }
  *this = APFloatImpl::pack(*sem_, makeLargestU(*sem_, negative));
}
void APFloat::makeSmallest(bool negative) {
  if (APFloatImpl::isDoubleDouble(*sem_)) {
    *this = APFloatImpl::fromWords(*sem_, 1 | (negative ? 0x8000000000000000ull : 0), 0);
    return;
  }
  *this = APFloatImpl::pack(*sem_, makeFinite(negative, sem_->minExponent, 1));
}
void APFloat::makeSmallestNormalized(bool negative) {
  // Exponent field 0x036 is 54, hence 2^-969. A low double 53 binary places further down, at
  // 2^-1022, is still normal.
  if (APFloatImpl::isDoubleDouble(*sem_)) {
    *this = APFloatImpl::fromWords(
        *sem_, 0x0360000000000000ull | (negative ? 0x8000000000000000ull : 0), 0);
    return;
  }
  *this = APFloatImpl::pack(
      *sem_, makeFinite(negative, sem_->minExponent, u128(1) << (sem_->precision - 1)));
}

// Classification.

fltCategory APFloat::getCategorySlow() const { return APFloatImpl::unpack(*this).cat; }

bool APFloat::isDenormalSlow() const {
  Unpacked u = APFloatImpl::unpack(*this);
  // Unpacking a double-double yields just its high double, so the precision to test against is
  // that of double.
  const fltSemantics &s = APFloatImpl::isDoubleDouble(*sem_) ? IEEEdouble() : *sem_;
  return u.cat == fcNormal && !(u.sig >> (s.precision - 1));
}

bool APFloat::isNegativeSlow() const { return APFloatImpl::unpack(*this).sign; }

bool APFloat::isSignalingSlow() const {
  const fltSemantics &s = APFloatImpl::isDoubleDouble(*sem_) ? IEEEdouble() : *sem_;
  return nanrules::isSignalling(s, APFloatImpl::unpack(*this));
}

void APFloat::changeSignSlow() {
  // The value is the sum of both doubles, so negating it means flipping both signs.
  if (APFloatImpl::isDoubleDouble(*sem_)) {
    bits_[0] ^= 0x8000000000000000ull;
    bits_[1] ^= 0x8000000000000000ull;
    return;
  }
  Unpacked u = APFloatImpl::unpack(*this);
  // Formats whose NaN is the -0 pattern have one zero and one NaN, both without sign.
  if (sem_->nanEncoding == fltNanEncoding::NegativeZero && (u.cat == fcZero || u.cat == fcNaN))
    return;
  u.sign = !u.sign;
  *this = APFloatImpl::pack(*sem_, u);
}

bool APFloat::isSmallest() const {
  if (APFloatImpl::isDoubleDouble(*sem_))
    return (bits_[0] & ~0x8000000000000000ull) == 1 && (bits_[1] << 1) == 0;
  Unpacked u = APFloatImpl::unpack(*this);
  return u.cat == fcNormal && u.exp == sem_->minExponent && u.sig == 1;
}

bool APFloat::isSmallestNormalized() const {
  // The reference value takes this value's sign, so both the positive and the negative one
  // qualify.
  APFloat t = getSmallestNormalized(*sem_, isNegative());
  return bitwiseIsEqual(t);
}

bool APFloat::isLargest() const {
  APFloat t = getLargest(*sem_, isNegative());
  return bitwiseIsEqual(t);
}

bool APFloat::isInteger() const {
  if (!isFinite())
    return false;
  // Truncates a copy and compares by value, so either zero counts as an integer while infinities
  // and NaN were rejected above.
  APFloat t = *this;
  t.roundToIntegral(rmTowardZero);
  return t.compare(*this) == cmpEqual;
}

bool APFloat::isExactlyValue(double v) const {
  APFloat t(v);
  bool loses;
  t.convert(*sem_, rmNearestTiesToEven, &loses);
  // The bitwise test separates the zeros: -0 is not exactly 0.0. In single precision 0.1 fails
  // already because the conversion loses bits.
  return !loses && bitwiseIsEqual(t);
}

// Arithmetic.

namespace {

using RM = RoundingMode;

// The magnitude and LSB exponent of a finite nonzero unpacked value.
void magOf(const fltSemantics &s, const Unpacked &u, u128 &m, int64_t &lsbExp) {
  m = u.sig;
  // Gives the weight of the lowest significand bit, so the value is m * 2^lsbExp. Single 1.5 has m
  // = 0xc00000 and exponent -23.
  lsbExp = int64_t(u.exp) - (int(s.precision) - 1);
}

// An exact zero from operands of opposite sign is +0, except when rounding toward negative, where
// it is -0.
bool zeroSumSign(RM rm) { return rm == RM::TowardNegative; }

// Returns -1 for zero, since counting leading zeros of an empty low word gives 64.
int msb128(u128 v) {
  uint64_t hi = uint64_t(v >> 64);
  return hi ? 127 - std::countl_zero(hi) : 63 - std::countl_zero(uint64_t(v));
}

// Exact sum of (-1)^sa * ma * 2^ea and (-1)^sb * mb * 2^eb up to a sticky tail, rounded into s.
opStatus addExact(const fltSemantics &s, bool sa, Wide ma, int64_t ea, bool sb, Wide mb, int64_t eb,
                  RM rm, Unpacked &out) {
  int ta = ma.msb(), tb = mb.msb();
  // A zero addend leaves just a rounding of the other operand; the fused operation relies on this
  // when its addend is zero.
  if (tb < 0)
    return APFloatImpl::roundInto(s, sa, ma, ea, false, rm, out);
  if (ta < 0)
    return APFloatImpl::roundInto(s, sb, mb, eb, false, rm, out);
  // Puts the operand with the higher leading bit in A, so that only B can lose bits during
  // alignment.
  if (ea + ta < eb + tb) {
    std::swap(sa, sb);
    std::swap(ma, mb);
    std::swap(ea, eb);
    std::swap(ta, tb);
  }
  // Put A's leading bit just below the top of the window, then align B to it.
  int up = Wide::kBits - 2 - ta;
  ma.shl(up);
  ea -= up;
  int64_t shift = eb - ea;
  // Records nonzero bits of B pushed off the low end; B may lie so far below A that nothing else
  // of it remains.
  bool sticky = false;
  if (shift >= 0)
    mb.shl(int(shift));
  else
    sticky = mb.shrSticky(-shift);
  bool sign = sa;
  if (sa == sb) {
    ma.add(mb);
  } else if (ma.cmp(mb) >= 0) {
    ma.sub(mb);
    // The lost tail of B belongs to the subtrahend: borrow one unit and keep the tail sticky.
    if (sticky)
      ma.decrement();
  } else {
    // B can be larger only when both leading bits coincide; the result then takes B's sign.
    mb.sub(ma);
    ma = mb;
    sign = sb;
  }
  // A true zero needs the sign rule for sums, which the rounding kernel does not know.
  if (ma.isZero() && !sticky) {
    out = makeZeroU(s, zeroSumSign(rm));
    return APFloatBase::opOK;
  }
  return APFloatImpl::roundInto(s, sign, ma, ea, sticky, rm, out);
}

// An operand of another format is first converted to the format of the operation (nearest-even).
const APFloat &sameFormat(const APFloat &v, const fltSemantics &sem, APFloat &scratch) {
  // The result refers either to the argument or to the scratch object, so both must outlive its
  // use.
  if (&v.getSemantics() == &sem)
    return v;
  scratch = v;
  bool loses;
  scratch.convert(sem, RoundingMode::NearestTiesToEven, &loses);
  return scratch;
}

struct DDGuard {
  static bool is(const APFloat &v) { return APFloatImpl::isDoubleDouble(v.getSemantics()); }
};

} // namespace

opStatus APFloat::add(const APFloat &rhsIn, roundingMode rm) {
  APFloat scratch(*sem_);
  const APFloat &rhs = sameFormat(rhsIn, *sem_, scratch);
  if (DDGuard::is(*this)) {
    // The wide sum is rounded there with the requested mode, and the split back into doubles then
    // uses nearest-even.
    APFloat a = APFloatImpl::toLegacy(*this), b = APFloatImpl::toLegacy(rhs);
    opStatus st = a.add(b, rm);
    *this = APFloatImpl::fromLegacy(a, st);
    return st;
  }
  const fltSemantics &s = *sem_;
  Unpacked ops[2] = {APFloatImpl::unpack(*this), APFloatImpl::unpack(rhs)};
  Unpacked &a = ops[0], &b = ops[1];
  opStatus st = opOK;
  Unpacked r;
  if (a.cat == fcNaN || b.cat == fcNaN) {
    r = nanrules::propagate(s, ops, 2, st);
  } else if (a.cat == fcInfinity || b.cat == fcInfinity) {
    // Infinities of opposite sign have no defined sum. In the remaining cases the infinite operand
    // is the result, sign included.
    if (a.cat == fcInfinity && b.cat == fcInfinity && a.sign != b.sign) {
      r = nanrules::defaultNaN(s);
      st = opInvalidOp;
    } else {
      r = a.cat == fcInfinity ? a : b;
    }
  } else if (a.cat == fcZero && b.cat == fcZero) {
    // Zeros of equal sign keep it; +0 and -0 follow the rule for exact zero sums.
    r = makeZeroU(s, a.sign == b.sign ? a.sign : zeroSumSign(rm));
  } else if (a.cat == fcZero) {
    // Adding zero is exact, so the other operand passes through without rounding.
    r = b;
  } else if (b.cat == fcZero) {
    r = a;
  } else {
    u128 ma, mb;
    int64_t ea, eb;
    magOf(s, a, ma, ea);
    magOf(s, b, mb, eb);
    st = addExact(s, a.sign, Wide::of(ma), ea, b.sign, Wide::of(mb), eb, rm, r);
  }
  *this = APFloatImpl::pack(s, r);
  return st;
}

opStatus APFloat::subtract(const APFloat &rhs, roundingMode rm) {
  // The sign of a NaN is left alone, so the NaN handed back is the one passed in. Other operands
  // are negated and added.
  if (rhs.isNaN())
    return add(rhs, rm);
  APFloat n = rhs;
  n.changeSign();
  return add(n, rm);
}

opStatus APFloat::multiply(const APFloat &rhsIn, roundingMode rm) {
  APFloat scratch(*sem_);
  const APFloat &rhs = sameFormat(rhsIn, *sem_, scratch);
  if (DDGuard::is(*this)) {
    APFloat a = APFloatImpl::toLegacy(*this), b = APFloatImpl::toLegacy(rhs);
    opStatus st = a.multiply(b, rm);
    *this = APFloatImpl::fromLegacy(a, st);
    return st;
  }
  const fltSemantics &s = *sem_;
  Unpacked ops[2] = {APFloatImpl::unpack(*this), APFloatImpl::unpack(rhs)};
  Unpacked &a = ops[0], &b = ops[1];
  bool sign = a.sign != b.sign;
  opStatus st = opOK;
  Unpacked r;
  if (a.cat == fcNaN || b.cat == fcNaN) {
    r = nanrules::propagate(s, ops, 2, st);
  } else if ((a.cat == fcInfinity && b.cat == fcZero) || (a.cat == fcZero && b.cat == fcInfinity)) {
    r = nanrules::defaultNaN(s);
    st = opInvalidOp;
  } else if (a.cat == fcInfinity || b.cat == fcInfinity) {
    r = makeInfU(s, sign);
  } else if (a.cat == fcZero || b.cat == fcZero) {
    r = makeZeroU(s, sign);
  } else {
    u128 ma, mb;
    int64_t ea, eb;
    magOf(s, a, ma, ea);
    magOf(s, b, mb, eb);
    // The double-width product is exact and the exponents of the lowest bits simply add, so one
    // rounding gives the final result.
    st = APFloatImpl::roundInto(s, sign, Wide::mul(ma, mb), ea + eb, false, rm, r);
  }
  *this = APFloatImpl::pack(s, r);
  return st;
}

opStatus APFloat::divide(const APFloat &rhsIn, roundingMode rm) {
  APFloat scratch(*sem_);
  const APFloat &rhs = sameFormat(rhsIn, *sem_, scratch);
  if (DDGuard::is(*this)) {
    APFloat a = APFloatImpl::toLegacy(*this), b = APFloatImpl::toLegacy(rhs);
    opStatus st = a.divide(b, rm);
    *this = APFloatImpl::fromLegacy(a, st);
    return st;
  }
  const fltSemantics &s = *sem_;
  Unpacked ops[2] = {APFloatImpl::unpack(*this), APFloatImpl::unpack(rhs)};
  Unpacked &a = ops[0], &b = ops[1];
  bool sign = a.sign != b.sign;
  opStatus st = opOK;
  Unpacked r;
  if (a.cat == fcNaN || b.cat == fcNaN) {
    // unused
    r = nanrules::propagate(s, ops, 2, st);
  } else if ((a.cat == fcInfinity && b.cat == fcInfinity) || (a.cat == fcZero && b.cat == fcZero)) {
    r = nanrules::defaultNaN(s);
    st = opInvalidOp;
  } else if (a.cat == fcInfinity) {
    // Tested before the zero divisor, so infinity divided by zero is an exact infinity without the
    // division-by-zero status.
    r = makeInfU(s, sign);
  } else if (b.cat == fcZero) {
    r = makeInfU(s, sign);
    st = opDivByZero;
  } else if (a.cat == fcZero || b.cat == fcInfinity) {
    r = makeZeroU(s, sign);
  } else {
    const int p = int(s.precision);
    u128 ma, mb;
    int64_t ea, eb;
    magOf(s, a, ma, ea);
    magOf(s, b, mb, eb);
    // Normalise both so their leading bits sit at p-1, then make ma >= mb.
    int la = msb128(ma), lb = msb128(mb);
    // Subnormals have leading zeros that would cost quotient bits, so they are shifted up with the
    // exponent adjusted to match.
    ma <<= (p - 1 - la);
    ea -= (p - 1 - la);
    mb <<= (p - 1 - lb);
    eb -= (p - 1 - lb);
    // Brings the ratio into [1, 2), which fixes the quotient's length. For 1/3 in single
    // precision, ma doubles from 2^23 to 2^24 against mb = 3 * 2^22.
    if (ma < mb) {
      ma <<= 1;
      --ea;
    }
    // q = floor(ma * 2^(p+1) / mb) has p+2 bits; the remainder is the sticky tail.
    u128 q = 0;
    bool sticky;
    if (2 * p + 2 <= 127) {
      // The numerator needs up to 2p + 2 bits, which the test above keeps within 127. For 1/3 the
      // quotient is 44739242, a 26-bit number for precision 24, with a nonzero remainder.
      u128 num = ma << (p + 1);
      q = num / mb;
      sticky = (num % mb) != 0;
    } else {
      // Wider formats use long division, one quotient bit per round. The remainder stays below mb
      // after each subtraction, so doubling it cannot skip a bit.
      u128 rem = ma;
      for (int i = 0; i < p + 2; ++i) {
        q <<= 1;
        if (rem >= mb) {
          rem -= mb;
          q |= 1;
        }
        rem <<= 1;
      }
      sticky = rem != 0;
    }
    // Removes the scaling by 2^(p+1). The quotient's two bits beyond the precision and the sticky
    // tail are enough for correct rounding in all modes.
    st = APFloatImpl::roundInto(s, sign, Wide::of(q), ea - eb - (p + 1), sticky, rm, r);
  }
  *this = APFloatImpl::pack(s, r);
  return st;
}

opStatus APFloat::fusedMultiplyAdd(const APFloat &multiplicandIn, const APFloat &addendIn,
                                   roundingMode rm) {
  APFloat scratchM(*sem_), scratchA(*sem_);
  const APFloat &multiplicand = sameFormat(multiplicandIn, *sem_, scratchM);
  const APFloat &addend = sameFormat(addendIn, *sem_, scratchA);
  if (DDGuard::is(*this)) {
    APFloat a = APFloatImpl::toLegacy(*this), b = APFloatImpl::toLegacy(multiplicand),
            c = APFloatImpl::toLegacy(addend);
    // The wide operation already combines product and addend in one step; computing them
    // separately here would round twice.
    opStatus st = a.fusedMultiplyAdd(b, c, rm);
    *this = APFloatImpl::fromLegacy(a, st);
    return st;
  }
  const fltSemantics &s = *sem_;
  Unpacked ops[3] = {APFloatImpl::unpack(*this), APFloatImpl::unpack(multiplicand),
                     APFloatImpl::unpack(addend)};
  Unpacked &a = ops[0], &b = ops[1], &c = ops[2];
  // The product's sign is needed before its value, to detect opposing infinities and to choose the
  // sign of a zero sum.
  bool ps = a.sign != b.sign;
  opStatus st = opOK;
  Unpacked r;
  if (a.cat == fcNaN || b.cat == fcNaN || c.cat == fcNaN) {
    r = nanrules::propagate(s, ops, 3, st);
    // inf * 0 is invalid even when the addend is a quiet NaN.
    if ((a.cat == fcInfinity && b.cat == fcZero) || (a.cat == fcZero && b.cat == fcInfinity))
      st |= opInvalidOp;
  } else if ((a.cat == fcInfinity && b.cat == fcZero) || (a.cat == fcZero && b.cat == fcInfinity)) {
    r = nanrules::defaultNaN(s);
    st = opInvalidOp;
  } else if (a.cat == fcInfinity || b.cat == fcInfinity) {
    // An infinite product and an opposite infinite addend cancel to an invalid operation, as in
    // plain addition.
    if (c.cat == fcInfinity && c.sign != ps) {
      r = nanrules::defaultNaN(s);
      st = opInvalidOp;
    } else {
      r = makeInfU(s, ps);
    }
  } else if (c.cat == fcInfinity) {
    r = c;
  } else if (a.cat == fcZero || b.cat == fcZero) {
    // An exact zero product leaves the addend unchanged, unless both are zero and the sign rule
    // for zero sums applies.
    if (c.cat == fcZero)
      r = makeZeroU(s, ps == c.sign ? ps : zeroSumSign(rm));
    else
      r = c;
  } else {
    u128 ma, mb, mc = 0;
    int64_t ea, eb, ec = 0;
    magOf(s, a, ma, ea);
    magOf(s, b, mb, eb);
    // A zero addend keeps mc at 0, which addExact answers by rounding the product alone.
    if (c.cat != fcZero)
      magOf(s, c, mc, ec);
    // The product enters the sum unrounded, so product and sum share one rounding.
    st = addExact(s, ps, Wide::mul(ma, mb), ea + eb, c.sign, Wide::of(mc), ec, rm, r);
  }
  *this = APFloatImpl::pack(s, r);
  return st;
}

namespace {

// |a| reduced modulo |b| (both finite nonzero), exact, with the low bit of the integer quotient.
// The result is r * 2^e.
void reduceMagnitude(const fltSemantics &s, const Unpacked &a, const Unpacked &b, u128 &r,
                     int64_t &e, bool &qOdd) {
  u128 ma, mb;
  int64_t ea, eb;
  magOf(s, a, ma, ea);
  magOf(s, b, mb, eb);
  qOdd = false;
  if (ea >= eb) {
    // ma * 2^(ea-eb) mod mb, one doubling at a time (mb < 2^113, so 2r fits).
    r = ma % mb;
    qOdd = ((ma / mb) & 1) != 0;
    // Each doubling also doubles the quotient, so its low bit is just the outcome of this round.
    // For 5 * 2 mod 3, r goes from 2 to 4 to 1, and the quotient 3 is odd. The number of rounds is
    // the exponent difference.
    for (int64_t i = 0; i < ea - eb; ++i) {
      r <<= 1;
      qOdd = false;
      if (r >= mb) {
        r -= mb;
        qOdd = true;
      }
    }
    e = eb;
  } else {
    int64_t d = eb - ea;
    // |a| >= |b| was not required: a smaller a simply stays.
    if (d >= 127 || (mb >> (127 - d)) != 0) {
      // The divisor would not fit in 127 bits at this scale, so it exceeds the dividend: the
      // quotient is 0 and qOdd stays false.
      r = ma;
      e = ea;
      return;
    }
    // Scales the divisor up to the dividend's lower exponent, so a single division is enough.
    u128 B = mb << d;
    qOdd = ((ma / B) & 1) != 0;
    r = ma % B;
    e = ea;
  }
}

} // namespace

opStatus APFloat::mod(const APFloat &rhsIn) {
  APFloat scratch(*sem_);
  const APFloat &rhs = sameFormat(rhsIn, *sem_, scratch);
  if (DDGuard::is(*this)) {
    APFloat a = APFloatImpl::toLegacy(*this), b = APFloatImpl::toLegacy(rhs);
    opStatus st = a.mod(b);
    *this = APFloatImpl::fromLegacy(a, st);
    return st;
  }
  const fltSemantics &s = *sem_;
  Unpacked ops[2] = {APFloatImpl::unpack(*this), APFloatImpl::unpack(rhs)};
  Unpacked &a = ops[0], &b = ops[1];
  opStatus st = opOK;
  Unpacked r;
  if (a.cat == fcNaN || b.cat == fcNaN) {
    r = nanrules::propagate(s, ops, 2, st);
  } else if (a.cat == fcInfinity || b.cat == fcZero) {
    r = nanrules::defaultNaN(s);
    st = opInvalidOp;
  } else if (a.cat == fcZero || b.cat == fcInfinity) {
    // A zero dividend or an infinite divisor leaves the dividend as the remainder.
    r = a;
  } else {
    u128 m;
    int64_t e;
    bool odd;
    // The parity is needed only by remainder. The reduced magnitude fits the format, so the
    // rounding below is exact and its status is not used; the sign is the dividend's, so -5 mod 3
    // is -2.
    reduceMagnitude(s, a, b, m, e, odd);
    if (m == 0)
      r = makeZeroU(s, a.sign);
    else
      APFloatImpl::roundInto(s, a.sign, Wide::of(m), e, false, RM::NearestTiesToEven, r);
  }
  *this = APFloatImpl::pack(s, r);
  return st;
}

opStatus APFloat::remainder(const APFloat &rhsIn) {
  APFloat scratch(*sem_);
  const APFloat &rhs = sameFormat(rhsIn, *sem_, scratch);
  if (DDGuard::is(*this)) {
    APFloat a = APFloatImpl::toLegacy(*this), b = APFloatImpl::toLegacy(rhs);
    opStatus st = a.remainder(b);
    *this = APFloatImpl::fromLegacy(a, st);
    return st;
  }
  const fltSemantics &s = *sem_;
  Unpacked ops[2] = {APFloatImpl::unpack(*this), APFloatImpl::unpack(rhs)};
  Unpacked &a = ops[0], &b = ops[1];
  opStatus st = opOK;
  Unpacked r;
  if (a.cat == fcNaN || b.cat == fcNaN) {
    r = nanrules::propagate(s, ops, 2, st);
  } else if (a.cat == fcInfinity || b.cat == fcZero) {
    r = nanrules::defaultNaN(s);
    st = opInvalidOp;
  } else if (a.cat == fcZero || b.cat == fcInfinity) {
    r = a;
  } else {
    u128 m;
    int64_t e;
    bool odd;
    reduceMagnitude(s, a, b, m, e, odd);
    // Compare 2m with |b| at the scale 2^e: m is below |b|, so |b| fits the same scale.
    u128 mb;
    int64_t eb;
    magOf(s, b, mb, eb);
    bool sign = a.sign;
    // When the divisor does not fit at this scale it is far more than twice m, and m is already
    // the nearest remainder. The limit of 126 bits also leaves room for 2 * m.
    if (eb >= e && eb - e < 126 && (mb >> (126 - (eb - e))) == 0) {
      u128 B = mb << (eb - e);
      // Chooses the nearest multiple, and the even quotient on a tie. For 5 and 3, m = 2 becomes
      // -1. For 3 and 2, m = 1 ties with quotient 1, so the result is -1, while 1 and 2 keep
      // quotient 0 and give 1.
      if (2 * m > B || (2 * m == B && odd)) {
        m = B - m;
        sign = !sign;
      }
    }
    if (m == 0)
      r = makeZeroU(s, a.sign);
    else
      APFloatImpl::roundInto(s, sign, Wide::of(m), e, false, RM::NearestTiesToEven, r);
  }
  *this = APFloatImpl::pack(s, r);
  return st;
}

opStatus APFloat::roundToIntegralSlow(roundingMode rm) {
  if (DDGuard::is(*this)) {
    APFloat a = APFloatImpl::toLegacy(*this);
    opStatus st = a.roundToIntegral(rm);
    *this = APFloatImpl::fromLegacy(a, st);
    return st;
  }
  const fltSemantics &s = *sem_;
  Unpacked u = APFloatImpl::unpack(*this);
  opStatus st = opOK;
  if (u.cat == fcNaN) {
    u = nanrules::propagate(s, &u, 1, st);
  } else if (u.cat == fcNormal) {
    const int p = int(s.precision);
    // The lowest significand bit already weighs at least 1, so there is no fraction to remove.
    if (u.exp >= p - 1)
      return opOK;
    // Keep the integer part of the significand, rounding away the fraction bits.
    int64_t fracBits = int64_t(p - 1) - u.exp;
    // The tests on fracBits here and below keep shift counts under 128 when the value is tiny.
    u128 intPart = fracBits >= 128 ? 0 : u.sig >> fracBits;
    bool rb = fracBits <= 128 && ((u.sig >> (fracBits - 1)) & 1);
    bool sticky = fracBits - 1 >= 128 ? u.sig != 0 : (u.sig & mask128(int(fracBits - 1))) != 0;
    if (rb || sticky)
      st = opInexact;
    // Single 2.5 has 22 fraction bits, integer part 2 and only the round bit set, so nearest-even
    // leaves 2. If the result is 0 it keeps the sign, so -0.25 becomes -0.
    if (roundsUp(rm, u.sign, intPart & 1, rb, sticky))
      ++intPart;
    // The integral value can overflow only a finite-only format whose largest value is not
    // integral.
    if (intPart == 0)
      u = makeZeroU(s, u.sign);
    else
      st |=
          APFloatImpl::roundInto(s, u.sign, Wide::of(intPart), 0, false, RM::NearestTiesToEven, u);
  }
  *this = APFloatImpl::pack(s, u);
  return st;
}

opStatus APFloat::next(bool nextDown) {
  // The value below x is the negated value above -x, so one direction is enough.
  if (nextDown) {
    changeSign();
    opStatus st = next(false);
    changeSign();
    return st;
  }
  if (isNaN()) {
    opStatus st = opOK;
    if (isSignaling()) {
      st = opInvalidOp;
      Unpacked u = APFloatImpl::unpack(*this);
      *this = APFloatImpl::pack(*sem_, nanrules::quiet(*sem_, u));
    }
    return st;
  }
  if (isInfinity()) {
    // Positive infinity has nothing above it and stays; negative infinity steps to the lowest
    // finite value.
    if (isNegative())
      makeLargest(true);
    return opOK;
  }
  if (isLargest() && !isNegative()) {
    // Without an infinity to step to, the largest value stays where it is.
    if (semanticsHasInf(*sem_))
      makeInf(false);
    return opOK;
  }
  // Noted before the addition: the negative value nearest zero sums to +0, and its successor has
  // to be -0 where the format has one.
  bool wasNeg = isNegative() && !isZero();
  APFloat tiny = getSmallest(*sem_);
  // The smallest value is never more than one step, so rounding the sum upward lands on the next
  // representable number. The inexact status of this helper addition is not passed on.
  add(tiny, rmTowardPositive);
  if (wasNeg && isZero() && semanticsHasSignedZero(*sem_))
    makeZero(true);
  return opOK;
}

// The operators round to nearest-even and discard the status; callers that need the flags use the
// named operations.
APFloat APFloat::operator+(const APFloat &rhs) const {
  APFloat r = *this;
  r.add(rhs, rmNearestTiesToEven);
  return r;
}
APFloat APFloat::operator-(const APFloat &rhs) const {
  APFloat r = *this;
  r.subtract(rhs, rmNearestTiesToEven);
  return r;
}
APFloat APFloat::operator*(const APFloat &rhs) const {
  APFloat r = *this;
  r.multiply(rhs, rmNearestTiesToEven);
  return r;
}
APFloat APFloat::operator/(const APFloat &rhs) const {
  APFloat r = *this;
  r.divide(rhs, rmNearestTiesToEven);
  return r;
}

// Conversions.

opStatus APFloat::convert(const fltSemantics &to, roundingMode rm, bool *losesInfo) {
  bool lost = false;
  opStatus st = opOK;
  // The same format returns early without touching the bits, so a signalling NaN is not quieted on
  // this path.
  if (sem_ == &to) {
    if (losesInfo)
      *losesInfo = false;
    return opOK;
  }
  if (DDGuard::is(*this)) {
    APFloat l = APFloatImpl::toLegacy(*this);
    st = l.convert(to, rm, &lost);
    *this = l;
    if (losesInfo)
      *losesInfo = lost;
    return st;
  }
  if (APFloatImpl::isDoubleDouble(to)) {
    APFloat l = *this;
    st = l.convert(PPCDoubleDoubleLegacy(), rm, &lost);
    *this = APFloatImpl::fromLegacy(l, st);
    // Rounding into the wide format and overflow in the split both count as loss.
    if (losesInfo)
      *losesInfo = lost || (st & opInexact);
    return st;
  }
  // Between single and double the host converts exactly what needs no rounding: every
  // widening (quieting NaNs as the NaN rule does) and narrowing of values single holds exactly.
  if (sem_->index == S_IEEEsingle && to.index == S_IEEEdouble) {
    float f = std::bit_cast<float>(uint32_t(bits_[0]));
    // Read before the assignment, after which the original single-precision pattern is gone.
    bool signalling = isSignaling();
    *this = APFloat(double(f));
    if (losesInfo)
      *losesInfo = false;
    return signalling ? opInvalidOp : opOK;
  }
  if (sem_->index == S_IEEEdouble && to.index == S_IEEEsingle) {
    double d = std::bit_cast<double>(bits_[0]);
    float f = float(d);
    // NaN fails the equality and takes the general path, as do inexact values, which need the
    // rounding mode. Nonzero results below 2^-126, the least normal single, also go there.
    if (double(f) == d && (f == 0 || std::fabs(f) >= 0x1p-126f)) {
      *this = APFloat(f);
      if (losesInfo)
        *losesInfo = false;
      return opOK;
    }
  }
  const fltSemantics &from = *sem_;
  Unpacked u = APFloatImpl::unpack(*this), r;
  switch (u.cat) {
  case fcNaN:
    r = nanrules::convert(from, to, u, st, lost);
    break;
  case fcInfinity:
    // Becomes the largest finite value when the target has no infinity, and is then reported as
    // inexact and lossy.
    r = makeInfU(to, u.sign);
    if (!semanticsHasInf(to)) {
      st = opInexact;
      lost = true;
    }
    break;
  case fcZero:
    r = makeZeroU(to, u.sign);
    // Only the sign of a negative zero can be lost, and no status flag is raised for it.
    lost = u.sign && !semanticsHasSignedZero(to);
    break;
  case fcNormal: {
    u128 m;
    int64_t e;
    magOf(from, u, m, e);
    st = APFloatImpl::roundInto(to, u.sign, Wide::of(m), e, false, rm, r);
    // Any flag from rounding means that the value changed.
    lost = st != opOK;
    break;
  }
  }
  *this = APFloatImpl::pack(to, r);
  if (losesInfo)
    *losesInfo = lost;
  return st;
}

opStatus APFloat::convertFromAPInt(const APInt &value, bool isSigned, roundingMode rm) {
  if (DDGuard::is(*this)) {
    APFloat l(PPCDoubleDoubleLegacy());
    opStatus st = l.convertFromAPInt(value, isSigned, rm);
    *this = APFloatImpl::fromLegacy(l, st);
    return st;
  }
  bool neg = isSigned && value.isNegative();
  // Negating the minimum value wraps to the same bits, which is right because the magnitude is
  // read as unsigned from here on: 8-bit -128 gives 128.
  APInt mag = neg ? -value : value;
  if (mag.isZero()) {
    makeZero(false);
    return opOK;
  }
  // Keep the top 256 bits exactly and fold the rest into a sticky tail.
  unsigned bits = mag.getActiveBits();
  int64_t exp = 0;
  bool sticky = false;
  if (bits > 256) {
    unsigned drop = bits - 256;
    // Must look at the low bits before they are shifted out. A 300-bit magnitude drops 44 bits and
    // gets exponent 44, and the tail is sticky if any of those bits is set.
    sticky = mag.countTrailingZeros() < drop;
    mag.lshrInPlace(drop);
    exp = drop;
  }
  APInt top = mag.zextOrTrunc(256);
  Wide w;
  for (int i = 0; i < 4; ++i)
    w.w[i] = top.getRawData()[i];
  Unpacked r;
  opStatus st = APFloatImpl::roundInto(*sem_, neg, w, exp, sticky, rm, r);
  *this = APFloatImpl::pack(*sem_, r);
  return st;
}

// The width of the passed-in result selects the target range. Values outside it saturate and NaN
// gives 0, both reported as invalid with isExact false.
opStatus APFloat::convertToInteger(APInt &result, bool isSigned, roundingMode rm,
                                   bool *isExact) const {
  unsigned width = result.getBitWidth();
  if (isExact)
    *isExact = false;
  APFloat v = *this;
  if (DDGuard::is(v))
    v = APFloatImpl::toLegacy(v);
  const fltSemantics &s = v.getSemantics();
  Unpacked u = APFloatImpl::unpack(v);
  auto saturate = [&](bool negative) {
    if (isSigned)
      result = negative ? APInt::getSignedMinValue(width) : APInt::getSignedMaxValue(width);
    else
      result = negative ? APInt::getZero(width) : APInt::getAllOnes(width);
    return opInvalidOp;
  };
  if (u.cat == fcNaN) {
    result = APInt::getZero(width);
    return opInvalidOp;
  }
  if (u.cat == fcInfinity)
    return saturate(u.sign);
  if (u.cat == fcZero) {
    result = APInt::getZero(width);
    if (isExact)
      *isExact = true;
    return opOK;
  }
  // Anything at or above 2^(width+1) is out of range whatever the rounding.
  if (u.exp > int32_t(width) + 1)
    return saturate(u.sign);
  const int p = int(s.precision);
  // After the range test the leading bit sits no higher than width + 1, so this width holds the
  // shifted significand and a rounding carry.
  unsigned wide = std::max<unsigned>(width, unsigned(p)) + 4;
  uint64_t sigWords[2] = {uint64_t(u.sig), uint64_t(u.sig >> 64)};
  APInt mag(wide, 2, sigWords);
  bool inexact = false;
  if (u.exp >= p - 1) {
    mag.shlInPlace(unsigned(u.exp - (p - 1)));
  } else {
    // Bit fracBits - 1 weighs one half and everything lower is sticky, so 2.5 leaves 2 with the
    // round bit set.
    int64_t fracBits = int64_t(p - 1) - u.exp;
    bool rb = fracBits <= int64_t(wide) && mag[unsigned(fracBits - 1)];
    bool sticky = fracBits - 1 >= int64_t(wide) ? !mag.isZero()
                                                : mag.countTrailingZeros() < unsigned(fracBits - 1);
    // The value lies so far below one half that it contributes just a sticky tail.
    if (fracBits > int64_t(wide)) {
      rb = false;
      sticky = !mag.isZero();
      mag = APInt::getZero(wide);
    } else {
      mag.lshrInPlace(unsigned(fracBits));
    }
    inexact = rb || sticky;
    if (roundsUp(rm, u.sign, mag[0], rb, sticky))
      mag += 1;
  }
  // Range check on the rounded magnitude.
  if (isSigned) {
    // The signed limit is 2^(width-1), which a negative value may reach and a positive one may
    // not. With 8 bits -128 is accepted, while 128 saturates to 127.
    APInt lim = APInt::getOneBitSet(wide, width ? width - 1 : 0);
    if (width == 0 ? !mag.isZero() : (u.sign ? mag.ugt(lim) : mag.uge(lim)))
      return saturate(u.sign);
  } else {
    // Checked after rounding, so -0.25 rounded toward zero is accepted as an inexact 0, whereas -1
    // saturates to 0 and is invalid.
    if (u.sign && !mag.isZero())
      return saturate(true);
    if (mag.getActiveBits() > width)
      return saturate(false);
  }
  if (u.sign)
    mag.negate();
  result = mag.trunc(width);
  if (isExact)
    *isExact = !inexact;
  return inexact ? opInexact : opOK;
}

opStatus APFloat::convertToInteger(APSInt &result, roundingMode rm, bool *isExact) const {
  // Works on a plain integer of the same width and then restores the signedness, so the caller's
  // type is preserved.
  APInt r(result.getBitWidth(), 0);
  opStatus st = convertToInteger(r, result.isSigned(), rm, isExact);
  result = APSInt(r, result.isUnsigned());
  return st;
}

float APFloat::convertToFloat() const {
  if (sem_ == &IEEEsingle())
    return std::bit_cast<float>(uint32_t(bits_[0]));
  APFloat t = *this;
  bool loses;
  // Values that do not fit are rounded to nearest-even, and neither loss nor status reaches the
  // caller.
  t.convert(IEEEsingle(), rmNearestTiesToEven, &loses);
  return std::bit_cast<float>(uint32_t(t.bits_[0]));
}

double APFloat::convertToDouble() const {
  if (sem_ == &IEEEdouble())
    return std::bit_cast<double>(bits_[0]);
  APFloat t = *this;
  bool loses;
  t.convert(IEEEdouble(), rmNearestTiesToEven, &loses);
  return std::bit_cast<double>(t.bits_[0]);
}

APInt APFloat::bitcastToAPInt() const { return APInt(sem_->sizeInBits, 2, bits_); }

// Comparison and hashing.

APFloatBase::cmpResult APFloat::compare(const APFloat &rhs) const {
  // Operands of different formats are not converted, so even equal numbers compare as unordered.
  if (sem_ != rhs.sem_)
    return cmpUnordered;
  if (DDGuard::is(*this))
    return APFloatImpl::toLegacy(*this).compare(APFloatImpl::toLegacy(rhs));
  Unpacked a = APFloatImpl::unpack(*this), b = APFloatImpl::unpack(rhs);
  if (a.cat == fcNaN || b.cat == fcNaN)
    return cmpUnordered;
  // Zeros are equal whatever their signs, and the sign test below ignores the sign of a zero for
  // the same reason.
  if (a.cat == fcZero && b.cat == fcZero)
    return cmpEqual;
  // Order as (sign, category rank, exponent, significand).
  auto key = [](const Unpacked &u, int &rank) {
    rank = u.cat == fcZero ? 0 : u.cat == fcNormal ? 1 : 2;
  };
  int ra, rb;
  key(a, ra);
  key(b, rb);
  bool an = a.sign && a.cat != fcZero, bn = b.sign && b.cat != fcZero;
  if (an != bn)
    return an ? cmpLessThan : cmpGreaterThan;
  int mag;
  // Settles zero, finite and infinite first. Between finite values the exponent decides before the
  // significand, which also orders subnormals because they share the minimum exponent but lack the
  // leading bit.
  if (ra != rb)
    mag = ra < rb ? -1 : 1;
  else if (ra != 1)
    mag = 0;
  else if (a.exp != b.exp)
    mag = a.exp < b.exp ? -1 : 1;
  else
    mag = a.sig < b.sig ? -1 : a.sig > b.sig ? 1 : 0;
  // Among negative values the larger magnitude is the smaller number.
  if (an)
    mag = -mag;
  return mag < 0 ? cmpLessThan : mag > 0 ? cmpGreaterThan : cmpEqual;
}

// Compares representations, not values: +0 and -0 differ, and a NaN equals another with the same
// bits.
bool APFloat::bitwiseIsEqual(const APFloat &rhs) const {
  return sem_ == rhs.sem_ && bits_[0] == rhs.bits_[0] && bits_[1] == rhs.bits_[1];
}

std::size_t hash_value(const APFloat &v) {
  // Starts from the format so that equal patterns of different formats tend to hash apart. The
  // hash agrees with bitwise equality, not with compare, under which the two zeros are equal.
  uint64_t h = 0x9E3779B97F4A7C15ull * (uint64_t(v.getSemantics().index) + 1);
  for (int i = 0; i < 2; ++i) {
    h ^= APFloatImpl::word(v, i) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
  }
  return std::size_t(h);
}

// Exponent helpers and min/max.

int ilogb(const APFloat &x) {
  APFloat v = APFloatImpl::isDoubleDouble(x.getSemantics()) ? APFloatImpl::toLegacy(x) : x;
  Unpacked u = APFloatImpl::unpack(v);
  if (u.cat == APFloatBase::fcNaN)
    return APFloat::IEK_NaN;
  if (u.cat == APFloatBase::fcZero)
    return APFloat::IEK_Zero;
  if (u.cat == APFloatBase::fcInfinity)
    return APFloat::IEK_Inf;
  int p = int(v.getSemantics().precision);
  // Subtracts the leading zeros of a subnormal. The smallest single has exponent -126 and its only
  // bit at position 0, so the result is -126 - 23 = -149.
  return u.exp - (p - 1 - msb128(u.sig));
}

APFloat scalbn(APFloat x, int exp, APFloatBase::roundingMode rm) {
  if (APFloatImpl::isDoubleDouble(x.getSemantics())) {
    APFloat l = scalbn(APFloatImpl::toLegacy(x), exp, rm);
    APFloatBase::opStatus st = APFloatBase::opOK;
    return APFloatImpl::fromLegacy(l, st);
  }
  const fltSemantics &s = x.getSemantics();
  Unpacked u = APFloatImpl::unpack(x);
  if (u.cat != APFloatBase::fcNormal) {
    // Scaling leaves zeros and infinities alone, but a signalling NaN comes out quiet.
    if (u.cat == APFloatBase::fcNaN)
      u = nanrules::quiet(s, u);
    return APFloatImpl::pack(s, u);
  }
  u128 m;
  int64_t e;
  magOf(s, u, m, e);
  Unpacked r;
  // Only the exponent changes, so rounding matters just when the result becomes subnormal or
  // overflows. The status is discarded.
  APFloatImpl::roundInto(s, u.sign, Wide::of(m), e + exp, false, rm, r);
  return APFloatImpl::pack(s, r);
}

APFloat frexp(const APFloat &x, int &exp, APFloatBase::roundingMode rm) {
  exp = 0;
  if (!x.isFiniteNonZero()) {
    APFloat r = x;
    // Scaling by 0 is used for its side effect of quieting the NaN.
    if (r.isNaN())
      r = scalbn(r, 0, rm);
    return r;
  }
  // For 8 the exponent is 3 + 1 = 4 and the returned fraction 0.5, since 0.5 * 2^4 = 8.
  exp = ilogb(x) + 1;
  return scalbn(x, -exp, rm);
}

APFloat minnum(const APFloat &a, const APFloat &b) {
  // A NaN gives way to the other operand, so the result is NaN only when both are.
  if (a.isNaN())
    return b;
  if (b.isNaN())
    return a;
  // Zeros compare equal, so the comparison below could not pick the negative one.
  if (a.isZero() && b.isZero() && a.isNegative() != b.isNegative())
    return a.isNegative() ? a : b;
  return b < a ? b : a;
}

APFloat maxnum(const APFloat &a, const APFloat &b) {
  if (a.isNaN())
    return b;
  if (b.isNaN())
    return a;
  if (a.isZero() && b.isZero() && a.isNegative() != b.isNegative())
    return a.isNegative() ? b : a;
  return a < b ? b : a;
}

APFloat minimum(const APFloat &a, const APFloat &b) {
  // Unlike minnum, a NaN operand is the result, and the first one wins. It is returned as it is,
  // without being quieted.
  if (a.isNaN())
    return a;
  if (b.isNaN())
    return b;
  if (a.isZero() && b.isZero() && a.isNegative() != b.isNegative())
    return a.isNegative() ? a : b;
  return b < a ? b : a;
}

APFloat maximum(const APFloat &a, const APFloat &b) {
  if (a.isNaN())
    return a;
  if (b.isNaN())
    return b;
  // The positive zero counts as the greater one, which the ordinary comparison cannot tell.
  if (a.isZero() && b.isZero() && a.isNegative() != b.isNegative())
    return a.isNegative() ? b : a;
  return a < b ? b : a;
}

} // namespace oskel
