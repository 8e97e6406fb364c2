// Fixed-width two's-complement integers of any width, the integer half of the number library.
//
// An APInt holds a bit width (0 to APInt::kMaxBitWidth) and a value modulo 2^width; it is
// signless: the operations that care about sign say so in their names (sdiv, slt, ashr...).
// Widths up to 64 live inline, wider values own a heap array of 64-bit words, least significant
// word first, with the unused high bits of the top word always zero.
#pragma once

#include <oskel/Compiler.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace oskel {

// The outcome of reading a number from text: a value, or the reason the text was refused.
template <typename T> class NumberOrError {
public:
  static NumberOrError value(T v) { return NumberOrError(std::move(v), std::string()); }
  static NumberOrError error(std::string reason) {
    return NumberOrError(std::nullopt, std::move(reason));
  }

  bool ok() const { return val_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T &operator*() const { return *val_; }
  T &operator*() { return *val_; }
  const T *operator->() const { return &*val_; }
  T *operator->() { return &*val_; }
  const T &get() const { return *val_; }
  // Empty on success.
  const std::string &getError() const { return err_; }

private:
  NumberOrError(std::optional<T> v, std::string e) : val_(std::move(v)), err_(std::move(e)) {}
  std::optional<T> val_;
  std::string err_;
};

class OSKEL_EXPORT APInt {
public:
  using WordType = uint64_t;
  static constexpr unsigned APINT_BITS_PER_WORD = 64;
  static constexpr unsigned APINT_WORD_SIZE = 8;
  // Widest supported integer; constructors clamp wider requests to it.
  static constexpr unsigned kMaxBitWidth = (1u << 24) - 1;

  // A 1-bit zero.
  APInt() : BitWidth(1) { U.VAL = 0; }
  // `val` truncated to `numBits`; with isSigned, a wider width is filled with val's sign.
  APInt(unsigned numBits, uint64_t val, bool isSigned = false);
  // The words least significant first; missing words are zero, extra words are ignored.
  APInt(unsigned numBits, unsigned numWords, const uint64_t *words);
  APInt(const APInt &that);
  APInt(APInt &&that) noexcept : BitWidth(that.BitWidth) {
    U = that.U;
    that.BitWidth = 0;
  }
  ~APInt() {
    if (!isSingleWord())
      delete[] U.pVal;
  }
  APInt &operator=(const APInt &rhs);
  APInt &operator=(APInt &&rhs) noexcept;
  // Keeps the width.
  APInt &operator=(uint64_t rhs);

  static APInt getZero(unsigned numBits) { return APInt(numBits, 0); }
  static APInt getOne(unsigned numBits) { return APInt(numBits, 1); }
  static APInt getAllOnes(unsigned numBits) { return APInt(numBits, ~uint64_t(0), true); }
  static APInt getOneBitSet(unsigned numBits, unsigned bitNo);
  static APInt getSignMask(unsigned numBits) {
    return getOneBitSet(numBits, numBits ? numBits - 1 : 0);
  }
  static APInt getMaxValue(unsigned numBits) { return getAllOnes(numBits); }
  static APInt getMinValue(unsigned numBits) { return getZero(numBits); }
  static APInt getSignedMaxValue(unsigned numBits);
  static APInt getSignedMinValue(unsigned numBits) { return getSignMask(numBits); }
  // Bits [loBit, hiBit) set.
  static APInt getBitsSet(unsigned numBits, unsigned loBit, unsigned hiBit);
  static APInt getLowBitsSet(unsigned numBits, unsigned loBitsSet) {
    return getBitsSet(numBits, 0, loBitsSet);
  }
  static APInt getHighBitsSet(unsigned numBits, unsigned hiBitsSet);

  // Reads `text` in `radix` (2, 8, 10, 16 or 36) into `numBits` bits: an optional '-' or '+'
  // then digits, with no prefix; a value outside the width (unsigned, or signed with '-') is
  // refused with a reason, as are empty text, stray characters and a bad radix.
  static NumberOrError<APInt> fromString(unsigned numBits, std::string_view text, unsigned radix);

  unsigned getBitWidth() const { return BitWidth; }
  unsigned getNumWords() const { return getNumWords(BitWidth); }
  static unsigned getNumWords(unsigned bitWidth) {
    return bitWidth == 0 ? 1 : (bitWidth + 63) / 64;
  }
  bool isSingleWord() const { return BitWidth <= 64; }
  const uint64_t *getRawData() const { return isSingleWord() ? &U.VAL : U.pVal; }

  // Low 64 bits; the value is expected to fit (bits above are ignored).
  uint64_t getZExtValue() const { return isSingleWord() ? U.VAL : U.pVal[0]; }
  // Sign-extended low 64 bits of the value.
  int64_t getSExtValue() const;
  // The value if it fits in 64 bits (unsigned resp. signed), else nullopt.
  std::optional<uint64_t> tryZExtValue() const;
  std::optional<int64_t> trySExtValue() const;
  uint64_t getLimitedValue(uint64_t limit = ~uint64_t(0)) const;

  bool isZero() const;
  bool isOne() const { return BitWidth != 0 && getActiveBits() == 1; }
  bool isAllOnes() const;
  bool isNegative() const { return isSignBitSet(); }
  bool isNonNegative() const { return !isNegative(); }
  bool isStrictlyPositive() const { return isNonNegative() && !isZero(); }
  bool isSignBitSet() const { return BitWidth != 0 && getBit(BitWidth - 1); }
  bool isSignBitClear() const { return !isSignBitSet(); }
  bool isSignMask() const;
  bool isMaxValue() const { return isAllOnes(); }
  bool isMinValue() const { return isZero(); }
  bool isMaxSignedValue() const;
  bool isMinSignedValue() const { return isSignMask(); }
  bool isPowerOf2() const { return popcount() == 1; }
  bool getBit(unsigned bitPosition) const {
    return (getRawData()[bitPosition / 64] >> (bitPosition % 64)) & 1;
  }
  bool operator[](unsigned bitPosition) const { return getBit(bitPosition); }
  void setBit(unsigned bitPosition);
  void clearBit(unsigned bitPosition);
  void setBitVal(unsigned bitPosition, bool v) { v ? setBit(bitPosition) : clearBit(bitPosition); }
  void flipBit(unsigned bitPosition);
  void setAllBits();
  void clearAllBits();
  void flipAllBits();
  void negate();

  // Counts; all of them give the width for zero where the count runs off the end.
  unsigned countLeadingZeros() const;
  unsigned countLeadingOnes() const;
  unsigned countTrailingZeros() const;
  unsigned countTrailingOnes() const;
  unsigned popcount() const;
  unsigned countl_zero() const { return countLeadingZeros(); }
  unsigned countr_zero() const { return countTrailingZeros(); }
  // Bits needed for the unsigned value (0 for zero), and for the signed value (at least 1).
  unsigned getActiveBits() const { return BitWidth - countLeadingZeros(); }
  unsigned getSignificantBits() const;
  unsigned logBase2() const { return getActiveBits() - 1; }
  // log2 if the value is a power of two, else -1.
  int32_t exactLogBase2() const { return isPowerOf2() ? int32_t(logBase2()) : -1; }

  // Arithmetic modulo 2^width; operands of two APInts must have the same width.
  APInt &operator+=(const APInt &rhs);
  APInt &operator+=(uint64_t rhs);
  APInt &operator-=(const APInt &rhs);
  APInt &operator-=(uint64_t rhs);
  APInt &operator*=(const APInt &rhs);
  APInt &operator*=(uint64_t rhs);
  APInt &operator&=(const APInt &rhs);
  APInt &operator|=(const APInt &rhs);
  APInt &operator^=(const APInt &rhs);
  APInt &operator<<=(unsigned shiftAmt) {
    shlInPlace(shiftAmt);
    return *this;
  }
  APInt &operator++() { return *this += 1; }
  APInt &operator--() { return *this -= 1; }
  APInt operator~() const {
    APInt r(*this);
    r.flipAllBits();
    return r;
  }
  APInt operator-() const {
    APInt r(*this);
    r.negate();
    return r;
  }
  bool operator!() const { return isZero(); }

  // Shifts by at least the width give zero (shl, lshr) or the sign fill (ashr).
  APInt shl(unsigned shiftAmt) const {
    APInt r(*this);
    r.shlInPlace(shiftAmt);
    return r;
  }
  APInt lshr(unsigned shiftAmt) const {
    APInt r(*this);
    r.lshrInPlace(shiftAmt);
    return r;
  }
  APInt ashr(unsigned shiftAmt) const {
    APInt r(*this);
    r.ashrInPlace(shiftAmt);
    return r;
  }
  APInt shl(const APInt &shiftAmt) const {
    return shl(unsigned(shiftAmt.getLimitedValue(BitWidth)));
  }
  APInt lshr(const APInt &shiftAmt) const {
    return lshr(unsigned(shiftAmt.getLimitedValue(BitWidth)));
  }
  APInt ashr(const APInt &shiftAmt) const {
    return ashr(unsigned(shiftAmt.getLimitedValue(BitWidth)));
  }
  APInt rotl(unsigned rotateAmt) const;
  APInt rotr(unsigned rotateAmt) const;
  void shlInPlace(unsigned shiftAmt);
  void lshrInPlace(unsigned shiftAmt);
  void ashrInPlace(unsigned shiftAmt);

  // Division by zero gives zero quotient and the dividend as remainder (never a trap); the
  // signed forms truncate toward zero and the remainder takes the dividend's sign.
  APInt udiv(const APInt &rhs) const;
  APInt sdiv(const APInt &rhs) const;
  APInt urem(const APInt &rhs) const;
  APInt srem(const APInt &rhs) const;
  static void udivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder);
  static void sdivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder);

  // Overflow-reporting forms: the wrapped result, with `overflow` set when it wrapped.
  APInt uadd_ov(const APInt &rhs, bool &overflow) const;
  APInt sadd_ov(const APInt &rhs, bool &overflow) const;
  APInt usub_ov(const APInt &rhs, bool &overflow) const;
  APInt ssub_ov(const APInt &rhs, bool &overflow) const;
  APInt umul_ov(const APInt &rhs, bool &overflow) const;
  APInt smul_ov(const APInt &rhs, bool &overflow) const;

  // The most negative value stays itself.
  APInt abs() const { return isNegative() ? -*this : *this; }

  bool eq(const APInt &rhs) const { return *this == rhs; }
  bool ne(const APInt &rhs) const { return !(*this == rhs); }
  bool ult(const APInt &rhs) const { return compare(rhs) < 0; }
  bool ule(const APInt &rhs) const { return compare(rhs) <= 0; }
  bool ugt(const APInt &rhs) const { return compare(rhs) > 0; }
  bool uge(const APInt &rhs) const { return compare(rhs) >= 0; }
  bool slt(const APInt &rhs) const { return compareSigned(rhs) < 0; }
  bool sle(const APInt &rhs) const { return compareSigned(rhs) <= 0; }
  bool sgt(const APInt &rhs) const { return compareSigned(rhs) > 0; }
  bool sge(const APInt &rhs) const { return compareSigned(rhs) >= 0; }
  bool ult(uint64_t rhs) const;
  bool ugt(uint64_t rhs) const;
  bool slt(int64_t rhs) const;
  bool sgt(int64_t rhs) const;
  // -1, 0 or 1.
  int compare(const APInt &rhs) const;
  int compareSigned(const APInt &rhs) const;
  bool operator==(const APInt &rhs) const;
  bool operator==(uint64_t rhs) const;
  bool operator!=(const APInt &rhs) const { return !(*this == rhs); }
  bool operator!=(uint64_t rhs) const { return !(*this == rhs); }
  // Same width and same bits, without requiring equal widths.
  static bool isSameValue(const APInt &a, const APInt &b);

  // Width changes: zext/sext need width >= current, trunc width <= current; a request in the
  // wrong direction leaves the value's width unchanged.
  APInt zext(unsigned width) const;
  APInt sext(unsigned width) const;
  APInt trunc(unsigned width) const;
  APInt zextOrTrunc(unsigned width) const;
  APInt sextOrTrunc(unsigned width) const;
  // Bits [bitPosition, bitPosition + numBits) as a numBits-wide value.
  APInt extractBits(unsigned numBits, unsigned bitPosition) const;
  uint64_t extractBitsAsZExtValue(unsigned numBits, unsigned bitPosition) const;
  void insertBits(const APInt &subBits, unsigned bitPosition);
  APInt concat(const APInt &low) const;
  APInt byteSwap() const;
  APInt reverseBits() const;

  // Text of the value in radix 2, 8, 10, 16 or 36 (digits lower case unless `upperCase`), with a
  // leading '-' for negative signed values; no prefix. Width 0 prints "0".
  std::string toString(unsigned radix, bool isSigned, bool upperCase = false) const;
  void toString(std::string &out, unsigned radix, bool isSigned, bool upperCase = false) const;
  std::string toStringUnsigned(unsigned radix = 10) const { return toString(radix, false); }
  std::string toStringSigned(unsigned radix = 10) const { return toString(radix, true); }

  // Rounded to the nearest double; signed reads the top bit as sign.
  double roundToDouble(bool isSigned) const;
  double signedRoundToDouble() const { return roundToDouble(true); }

  friend OSKEL_EXPORT std::size_t hash_value(const APInt &v);

private:
  union {
    uint64_t VAL;
    uint64_t *pVal;
  } U;
  unsigned BitWidth;

  void clearUnusedBits();
  uint64_t *words() { return isSingleWord() ? &U.VAL : U.pVal; }
  void initSlow(uint64_t val, bool isSigned);
  friend class APIntImpl;
};

inline APInt operator+(APInt a, const APInt &b) { return a += b; }
inline APInt operator+(APInt a, uint64_t b) { return a += b; }
inline APInt operator-(APInt a, const APInt &b) { return a -= b; }
inline APInt operator-(APInt a, uint64_t b) { return a -= b; }
inline APInt operator*(APInt a, const APInt &b) { return a *= b; }
inline APInt operator*(APInt a, uint64_t b) { return a *= b; }
inline APInt operator&(APInt a, const APInt &b) { return a &= b; }
inline APInt operator|(APInt a, const APInt &b) { return a |= b; }
inline APInt operator^(APInt a, const APInt &b) { return a ^= b; }
inline APInt operator<<(const APInt &a, unsigned s) { return a.shl(s); }

OSKEL_EXPORT std::size_t hash_value(const APInt &v);

namespace APIntOps {
inline const APInt &smin(const APInt &a, const APInt &b) { return a.slt(b) ? a : b; }
inline const APInt &smax(const APInt &a, const APInt &b) { return a.sgt(b) ? a : b; }
inline const APInt &umin(const APInt &a, const APInt &b) { return a.ult(b) ? a : b; }
inline const APInt &umax(const APInt &a, const APInt &b) { return a.ugt(b) ? a : b; }
OSKEL_EXPORT APInt GreatestCommonDivisor(APInt a, APInt b);
} // namespace APIntOps

} // namespace oskel

template <> struct std::hash<oskel::APInt> {
  std::size_t operator()(const oskel::APInt &v) const { return oskel::hash_value(v); }
};
