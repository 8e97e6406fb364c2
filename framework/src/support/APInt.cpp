// Fixed-width integer arithmetic: word-array kernels and the APInt operations built on them.
#include <oskel/APInt.h>
#include <oskel/APSInt.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace oskel {

namespace {

using u128 = unsigned __int128;

// Widths above the maximum are silently reduced, not rejected, so a constructed value may be
// narrower than the caller asked for.
unsigned clampWidth(unsigned w) { return w > APInt::kMaxBitWidth ? APInt::kMaxBitWidth : w; }

// The explicit case for 64 is needed because shifting a 64-bit word by its full width is undefined
// in C++. lowMask(3) is 7.
uint64_t lowMask(unsigned bits) { return bits >= 64 ? ~uint64_t(0) : ((uint64_t(1) << bits) - 1); }

// Adds b into a (n words each) with carry in; returns carry out.
uint64_t addWords(uint64_t *a, const uint64_t *b, unsigned n, uint64_t carry) {
  for (unsigned i = 0; i < n; ++i) {
    // The largest possible sum is two full words plus a carry of 1, which is below 2^65, so the
    // carry out is 0 or 1.
    u128 s = u128(a[i]) + b[i] + carry;
    a[i] = uint64_t(s);
    carry = uint64_t(s >> 64);
  }
  return carry;
}

uint64_t subWords(uint64_t *a, const uint64_t *b, unsigned n, uint64_t borrow) {
  for (unsigned i = 0; i < n; ++i) {
    uint64_t bi = b[i];
    uint64_t d = a[i] - bi - borrow;
    // The borrow must be worked out before a[i] is overwritten. The equality case matters: with
    // a[i] = b[i] = 5 and an incoming borrow, the difference is -1, so the word wraps to all ones
    // and borrows again.
    borrow = (a[i] < bi || (a[i] == bi && borrow)) ? 1 : 0;
    a[i] = d;
  }
  return borrow;
}

// dst (n words) = a * b truncated to n words; dst must not alias a or b.
void mulWords(uint64_t *dst, const uint64_t *a, const uint64_t *b, unsigned n) {
  std::memset(dst, 0, n * sizeof(uint64_t));
  // Only the words up to each operand's highest nonzero one contribute.
  unsigned na = n, nb = n;
  while (na && a[na - 1] == 0)
    --na;
  while (nb && b[nb - 1] == 0)
    --nb;
  for (unsigned i = 0; i < na; ++i) {
    if (a[i] == 0)
      continue;
    uint64_t carry = 0;
    unsigned j = 0;
    for (; j < nb && i + j < n; ++j) {
      // This cannot overflow: (2^64-1)^2 plus two further full words is exactly 2^128-1.
      u128 p = u128(a[i]) * b[j] + dst[i + j] + carry;
      dst[i + j] = uint64_t(p);
      carry = uint64_t(p >> 64);
    }
    // Carries the row's last high half past b's top word. Once i + j reaches n the carry is
    // dropped, which is what truncates the product.
    for (; carry && i + j < n; ++j) {
      u128 p = u128(dst[i + j]) + carry;
      dst[i + j] = uint64_t(p);
      carry = uint64_t(p >> 64);
    }
  }
}

int cmpWords(const uint64_t *a, const uint64_t *b, unsigned n) {
  // The highest differing word decides, so the scan runs from the top down.
  for (unsigned i = n; i-- > 0;)
    if (a[i] != b[i])
      return a[i] < b[i] ? -1 : 1;
  return 0;
}

// Divides u (m 32-bit digits) by v (n digits, v[n-1] != 0): quotient q (m-n+1 digits) and
// remainder r (n digits). Knuth's algorithm D.
void divDigits(const uint32_t *u, unsigned m, const uint32_t *v, unsigned n, uint32_t *q,
               uint32_t *r) {
  // A one-digit divisor needs its own path because the general loop reads vn[n - 2]. Here rem
  // stays below v[0], so each partial quotient fits in 32 bits.
  if (n == 1) {
    uint64_t rem = 0;
    for (unsigned i = m; i-- > 0;) {
      uint64_t cur = (rem << 32) | u[i];
      q[i] = uint32_t(cur / v[0]);
      rem = cur % v[0];
    }
    r[0] = uint32_t(rem);
    return;
  }
  // Shifts both operands left until the divisor's top bit is set. This keeps the trial digit below
  // at most two too large, and scaling both sides leaves the quotient unchanged. The dividend
  // gains an extra top digit, un[m], for the bits shifted out.
  unsigned s = unsigned(std::countl_zero(v[n - 1]));
  std::vector<uint32_t> vn(n), un(m + 1);
  for (unsigned i = n - 1; i > 0; --i)
    vn[i] = (v[i] << s) | (s ? uint32_t(uint64_t(v[i - 1]) >> (32 - s)) : 0);
  vn[0] = v[0] << s;
  un[m] = s ? uint32_t(uint64_t(u[m - 1]) >> (32 - s)) : 0;
  for (unsigned i = m - 1; i > 0; --i)
    un[i] = (u[i] << s) | (s ? uint32_t(uint64_t(u[i - 1]) >> (32 - s)) : 0);
  un[0] = u[0] << s;
  const uint64_t b = uint64_t(1) << 32;
  // Produces quotient digits from the highest down. The unsigned count m - n + 1 requires m >= n,
  // which the caller ensures by handling a smaller dividend itself.
  for (unsigned j = m - n + 1; j-- > 0;) {
    uint64_t num = (uint64_t(un[j + n]) << 32) | un[j + n - 1];
    uint64_t qhat = num / vn[n - 1];
    uint64_t rhat = num % vn[n - 1];
    // Refines the guess, made from the top divisor digit alone, by bringing in the second one.
    // Once rhat reaches 2^32 the test can no longer succeed and rhat << 32 would lose bits, hence
    // the break.
    while (qhat >= b || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >= b)
        break;
    }
    // Subtracts qhat * vn from the current window of un in one pass. carry holds the high halves
    // of the products, while borrow (0 or 1) records that the previous digit went negative and
    // wrapped.
    int64_t borrow = 0;
    uint64_t carry = 0;
    for (unsigned i = 0; i < n; ++i) {
      uint64_t p = qhat * vn[i] + carry;
      carry = p >> 32;
      int64_t t = int64_t(un[i + j]) - borrow - int64_t(p & 0xffffffffu);
      un[i + j] = uint32_t(t);
      borrow = t < 0 ? 1 : 0;
    }
    int64_t t = int64_t(un[j + n]) - borrow - int64_t(carry);
    un[j + n] = uint32_t(t);
    // A negative top digit means qhat was still one too large, so the divisor is added back once.
    // The carry out of that addition cancels the earlier wrap in un[j + n].
    if (t < 0) {
      --qhat;
      uint64_t c = 0;
      for (unsigned i = 0; i < n; ++i) {
        uint64_t sum = uint64_t(un[i + j]) + vn[i] + c;
        un[i + j] = uint32_t(sum);
        c = sum >> 32;
      }
      un[j + n] = uint32_t(uint64_t(un[j + n]) + c);
    }
    q[j] = uint32_t(qhat);
  }
  // The remainder is left in the low n digits of un, still scaled by 2^s, so it is shifted back
  // down. Reading un[i + 1] at i = n - 1 stays in bounds because un has m + 1 digits and m >= n.
  for (unsigned i = 0; i < n; ++i)
    r[i] = (un[i] >> s) | (s ? uint32_t(uint64_t(un[i + 1]) << (32 - s)) : 0);
}

} // namespace

// Kernels with access to the representation.
class APIntImpl {
public:
  static uint64_t *words(APInt &v) { return v.words(); }
  static void clearUnused(APInt &v) { v.clearUnusedBits(); }

  // Unsigned division of equal-width values; rhs nonzero.
  static void udivremNonZero(const APInt &lhs, const APInt &rhs, APInt *quot, APInt *rem) {
    unsigned w = lhs.getBitWidth();
    if (lhs.isSingleWord()) {
      uint64_t a = lhs.U.VAL, b = rhs.U.VAL;
      if (quot)
        *quot = APInt(w, a / b);
      if (rem)
        *rem = APInt(w, a % b);
      return;
    }
    unsigned nw = lhs.getNumWords();
    const uint64_t *a = lhs.getRawData(), *b = rhs.getRawData();
    unsigned m = nw * 2, n = nw * 2;
    std::vector<uint32_t> u(m), v(n);
    for (unsigned i = 0; i < nw; ++i) {
      u[2 * i] = uint32_t(a[i]);
      u[2 * i + 1] = uint32_t(a[i] >> 32);
      v[2 * i] = uint32_t(b[i]);
      v[2 * i + 1] = uint32_t(b[i] >> 32);
    }
    // Drops leading zero digits, since divDigits needs a nonzero top divisor digit. At least one
    // digit is kept so that a zero dividend still has something to divide.
    while (m > 1 && u[m - 1] == 0)
      --m;
    while (n > 1 && v[n - 1] == 0)
      --n;
    std::vector<uint64_t> qw(nw, 0), rw(nw, 0);
    // A dividend smaller than the divisor gives quotient 0 and itself as remainder. Taking this
    // path also keeps m - n from going below zero.
    if (m < n || (m == n && cmpDigits(u.data(), v.data(), m) < 0)) {
      std::memcpy(rw.data(), a, nw * 8);
    } else {
      std::vector<uint32_t> q(m - n + 1), r(n);
      divDigits(u.data(), m, v.data(), n, q.data(), r.data());
      // Pairs the 32-bit digits back into 64-bit words: even indexes fill the low half, odd ones
      // the high half.
      for (unsigned i = 0; i < q.size(); ++i)
        qw[i / 2] |= uint64_t(q[i]) << (32 * (i % 2));
      for (unsigned i = 0; i < r.size(); ++i)
        rw[i / 2] |= uint64_t(r[i]) << (32 * (i % 2));
    }
    if (quot)
      *quot = APInt(w, nw, qw.data());
    if (rem)
      *rem = APInt(w, nw, rw.data());
  }

  static int cmpDigits(const uint32_t *a, const uint32_t *b, unsigned n) {
    for (unsigned i = n; i-- > 0;)
      if (a[i] != b[i])
        return a[i] < b[i] ? -1 : 1;
    return 0;
  }
};

namespace {
// Operands of another width are read zero-extended or truncated to this one: a misuse, but one
// that must not read past the words of the narrower value.
const APInt &sameWidth(const APInt &rhs, unsigned width, APInt &scratch) {
  // Returns rhs itself when the widths match, avoiding a copy. Otherwise the result refers to
  // scratch, so the caller's scratch must live as long as the reference is used.
  if (rhs.getBitWidth() == width)
    return rhs;
  scratch = rhs.zextOrTrunc(width);
  return scratch;
}
} // namespace

// BitWidth is set first because it decides whether the union holds an inline word or an owned
// array. In the inline case isSigned plays no part, and val is cut to the width: 0x1FF at 8 bits
// becomes 0xFF.
APInt::APInt(unsigned numBits, uint64_t val, bool isSigned) : BitWidth(clampWidth(numBits)) {
  if (isSingleWord()) {
    U.VAL = val;
    clearUnusedBits();
  } else {
    initSlow(val, isSigned);
  }
}

void APInt::initSlow(uint64_t val, bool isSigned) {
  unsigned n = getNumWords();
  U.pVal = new uint64_t[n];
  // A negative signed val is extended through the upper words, so -1 at 128 bits is all ones.
  // Unsigned input leaves them zero.
  uint64_t fill = (isSigned && int64_t(val) < 0) ? ~uint64_t(0) : 0;
  U.pVal[0] = val;
  for (unsigned i = 1; i < n; ++i)
    U.pVal[i] = fill;
  clearUnusedBits();
}

APInt::APInt(unsigned numBits, unsigned numWords, const uint64_t *src)
    : BitWidth(clampWidth(numBits)) {
  unsigned n = getNumWords();
  uint64_t *dst;
  if (isSingleWord()) {
    dst = &U.VAL;
  } else {
    U.pVal = new uint64_t[n];
    dst = U.pVal;
  }
  // Words beyond numWords, or all words when src is null, become zero, and surplus source words
  // are ignored. zext and trunc rely on both behaviours.
  for (unsigned i = 0; i < n; ++i)
    dst[i] = (src && i < numWords) ? src[i] : 0;
  clearUnusedBits();
}

APInt::APInt(const APInt &that) : BitWidth(that.BitWidth) {
  if (isSingleWord()) {
    U.VAL = that.U.VAL;
  } else {
    U.pVal = new uint64_t[getNumWords()];
    std::memcpy(U.pVal, that.U.pVal, getNumWords() * 8);
  }
}

APInt &APInt::operator=(const APInt &rhs) {
  if (this == &rhs)
    return *this;
  if (isSingleWord() && rhs.isSingleWord()) {
    U.VAL = rhs.U.VAL;
    BitWidth = rhs.BitWidth;
    return *this;
  }
  // With equal word counts the existing array is reused, even if the bit widths differ.
  if (!isSingleWord() && !rhs.isSingleWord() && getNumWords() == rhs.getNumWords()) {
    std::memcpy(U.pVal, rhs.U.pVal, getNumWords() * 8);
    BitWidth = rhs.BitWidth;
    return *this;
  }
  // The copy is completed before *this is touched, so a failed allocation leaves the old value in
  // place. The move then frees the old array if there was one.
  APInt tmp(rhs);
  *this = std::move(tmp);
  return *this;
}

APInt &APInt::operator=(APInt &&rhs) noexcept {
  if (this == &rhs)
    return *this;
  if (!isSingleWord())
    delete[] U.pVal;
  U = rhs.U;
  BitWidth = rhs.BitWidth;
  // Width 0 marks rhs as inline storage, so its destructor will not free the array that now
  // belongs to *this.
  rhs.BitWidth = 0;
  return *this;
}

// Changes the value but keeps the width, so bits of rhs that do not fit are dropped.
APInt &APInt::operator=(uint64_t rhs) {
  uint64_t *w = words();
  w[0] = rhs;
  for (unsigned i = 1; i < getNumWords(); ++i)
    w[i] = 0;
  clearUnusedBits();
  return *this;
}

// Keeps the central invariant: bits above BitWidth in the top word are zero. Comparison, counting,
// hashing and division read whole words and depend on it, so an operation that may set those bits
// must end here. At 70 bits, r is 6 and the top word is masked with 0x3F.
void APInt::clearUnusedBits() {
  unsigned r = BitWidth % 64;
  if (BitWidth == 0) {
    U.VAL = 0;
    return;
  }
  if (r)
    words()[getNumWords() - 1] &= lowMask(r);
}

APInt APInt::getOneBitSet(unsigned numBits, unsigned bitNo) {
  APInt r(numBits, 0);
  if (bitNo < r.BitWidth)
    r.setBit(bitNo);
  return r;
}

APInt APInt::getSignedMaxValue(unsigned numBits) {
  APInt r = getAllOnes(numBits);
  if (r.BitWidth)
    r.clearBit(r.BitWidth - 1);
  return r;
}

APInt APInt::getBitsSet(unsigned numBits, unsigned loBit, unsigned hiBit) {
  APInt r(numBits, 0);
  hiBit = std::min(hiBit, r.BitWidth);
  // Sets the half-open range [loBit, hiBit) a word at a time. For 60 to 70, the first step sets 4
  // bits at offset 60 of word 0, the second sets 6 bits at offset 0 of word 1.
  for (unsigned i = loBit; i < hiBit;) {
    unsigned off = i % 64, take = std::min(64 - off, hiBit - i);
    r.words()[i / 64] |= lowMask(take) << off;
    i += take;
  }
  return r;
}

APInt APInt::getHighBitsSet(unsigned numBits, unsigned hiBitsSet) {
  unsigned w = clampWidth(numBits);
  hiBitsSet = std::min(hiBitsSet, w);
  return getBitsSet(w, w - hiBitsSet, w);
}

int64_t APInt::getSExtValue() const {
  if (BitWidth == 0)
    return 0;
  if (BitWidth >= 64)
    return int64_t(getRawData()[0]);
  // Moves the sign bit up to bit 63, then shifts back arithmetically to copy it down. At 8 bits,
  // 0x80 is shifted by 56 each way and comes out as -128.
  unsigned sh = 64 - BitWidth;
  return int64_t(U.VAL << sh) >> sh;
}

std::optional<uint64_t> APInt::tryZExtValue() const {
  if (getActiveBits() > 64)
    return std::nullopt;
  return getZExtValue();
}

std::optional<int64_t> APInt::trySExtValue() const {
  if (getSignificantBits() > 64)
    return std::nullopt;
  return getSExtValue();
}

// Saturates instead of failing: a value too wide for a word, or above limit, yields limit.
uint64_t APInt::getLimitedValue(uint64_t limit) const {
  if (getActiveBits() > 64)
    return limit;
  uint64_t v = getZExtValue();
  return v > limit ? limit : v;
}

bool APInt::isZero() const {
  const uint64_t *w = getRawData();
  for (unsigned i = 0; i < getNumWords(); ++i)
    if (w[i])
      return false;
  return true;
}

bool APInt::isAllOnes() const {
  if (BitWidth == 0)
    return true;
  return countTrailingOnes() == BitWidth;
}

bool APInt::isSignMask() const {
  return BitWidth != 0 && isSignBitSet() && countTrailingZeros() == BitWidth - 1;
}

// At 1 bit the largest signed value is 0, and the test agrees: the sign bit is clear and there are
// zero trailing ones.
bool APInt::isMaxSignedValue() const {
  if (BitWidth == 0)
    return true;
  return !isSignBitSet() && countTrailingOnes() == BitWidth - 1;
}

// Out-of-range positions are ignored here and in clearBit and flipBit, which keeps the unused top
// bits zero.
void APInt::setBit(unsigned b) {
  if (b < BitWidth)
    words()[b / 64] |= uint64_t(1) << (b % 64);
}

void APInt::clearBit(unsigned b) {
  if (b < BitWidth)
    words()[b / 64] &= ~(uint64_t(1) << (b % 64));
}

void APInt::flipBit(unsigned b) {
  if (b < BitWidth)
    words()[b / 64] ^= uint64_t(1) << (b % 64);
}

void APInt::setAllBits() {
  uint64_t *w = words();
  for (unsigned i = 0; i < getNumWords(); ++i)
    w[i] = ~uint64_t(0);
  clearUnusedBits();
}

void APInt::clearAllBits() {
  uint64_t *w = words();
  for (unsigned i = 0; i < getNumWords(); ++i)
    w[i] = 0;
}

void APInt::flipAllBits() {
  uint64_t *w = words();
  for (unsigned i = 0; i < getNumWords(); ++i)
    w[i] = ~w[i];
  clearUnusedBits();
}

// Two's complement negation wraps for the minimum value: 0x80 at 8 bits flips to 0x7F, and adding
// 1 gives 0x80 again. sdiv and toString depend on that pattern being the right unsigned magnitude.
void APInt::negate() {
  flipAllBits();
  *this += 1;
}

unsigned APInt::countLeadingZeros() const {
  if (BitWidth == 0)
    return 0;
  const uint64_t *w = getRawData();
  unsigned n = getNumWords();
  // The top word's unused bits are zero and would be counted, so they are subtracted. For value 1
  // at 70 bits, 64 + 63 zeros minus 58 unused gives 69.
  unsigned unused = n * 64 - BitWidth;
  unsigned count = 0;
  for (unsigned i = n; i-- > 0;) {
    if (w[i]) {
      count += unsigned(std::countl_zero(w[i]));
      return count - unused;
    }
    count += 64;
  }
  return BitWidth;
}

unsigned APInt::countLeadingOnes() const {
  if (BitWidth == 0)
    return 0;
  return (~*this).countLeadingZeros();
}

unsigned APInt::countTrailingZeros() const {
  const uint64_t *w = getRawData();
  for (unsigned i = 0; i < getNumWords(); ++i)
    if (w[i])
      return std::min(BitWidth, i * 64 + unsigned(std::countr_zero(w[i])));
  return BitWidth;
}

unsigned APInt::countTrailingOnes() const {
  const uint64_t *w = getRawData();
  unsigned count = 0;
  for (unsigned i = 0; i < getNumWords(); ++i) {
    if (w[i] != ~uint64_t(0))
      return std::min(BitWidth, count + unsigned(std::countr_one(w[i])));
    count += 64;
  }
  return std::min(BitWidth, count);
}

unsigned APInt::popcount() const {
  const uint64_t *w = getRawData();
  unsigned count = 0;
  for (unsigned i = 0; i < getNumWords(); ++i)
    count += unsigned(std::popcount(w[i]));
  return count;
}

// Counts the bits needed in signed form: repeated copies of the sign bit are removed and one is
// kept. At 8 bits, 5 has five leading zeros and needs 4 bits, while -1 needs 1.
unsigned APInt::getSignificantBits() const {
  if (BitWidth == 0)
    return 0;
  unsigned redundant = isNegative() ? countLeadingOnes() : countLeadingZeros();
  return BitWidth - redundant + 1 > BitWidth ? BitWidth : BitWidth - redundant + 1;
}

APInt &APInt::operator+=(const APInt &rhs) {
  APInt scratch;
  // Matching the widths first also guarantees that both operands use the same storage form, so one
  // isSingleWord test covers both union reads.
  const APInt &rhsW = sameWidth(rhs, BitWidth, scratch);
  if (isSingleWord())
    U.VAL += rhsW.U.VAL;
  else
    addWords(U.pVal, rhsW.U.pVal, getNumWords(), 0);
  clearUnusedBits();
  return *this;
}

APInt &APInt::operator+=(uint64_t rhs) {
  uint64_t *w = words();
  uint64_t carry = rhs;
  // carry starts as the whole addend and is 0 or 1 after the first word, so the loop usually ends
  // early. A sum smaller than w[i] shows that the word wrapped.
  for (unsigned i = 0; i < getNumWords() && carry; ++i) {
    uint64_t s = w[i] + carry;
    carry = s < w[i] ? 1 : 0;
    w[i] = s;
  }
  clearUnusedBits();
  return *this;
}

APInt &APInt::operator-=(const APInt &rhs) {
  APInt scratch;
  const APInt &rhsW = sameWidth(rhs, BitWidth, scratch);
  if (isSingleWord())
    U.VAL -= rhsW.U.VAL;
  else
    subWords(U.pVal, rhsW.U.pVal, getNumWords(), 0);
  clearUnusedBits();
  return *this;
}

APInt &APInt::operator-=(uint64_t rhs) {
  uint64_t *w = words();
  uint64_t borrow = rhs;
  for (unsigned i = 0; i < getNumWords() && borrow; ++i) {
    uint64_t d = w[i] - borrow;
    // borrow must be compared with w[i] before that word is replaced. Like the addition above, the
    // loop stops once nothing is left to take from higher words.
    borrow = w[i] < borrow ? 1 : 0;
    w[i] = d;
  }
  clearUnusedBits();
  return *this;
}

APInt &APInt::operator*=(const APInt &rhs) {
  APInt scratch;
  const APInt &rhsW = sameWidth(rhs, BitWidth, scratch);
  if (isSingleWord()) {
    U.VAL *= rhsW.U.VAL;
  } else {
    unsigned n = getNumWords();
    // mulWords clears its destination first, so the product needs a separate buffer. Only the low
    // BitWidth bits are kept, and those are the same for signed and unsigned operands.
    std::vector<uint64_t> out(n);
    mulWords(out.data(), U.pVal, rhsW.getRawData(), n);
    std::memcpy(U.pVal, out.data(), n * 8);
  }
  clearUnusedBits();
  return *this;
}

APInt &APInt::operator*=(uint64_t rhs) {
  if (isSingleWord()) {
    U.VAL *= rhs;
  } else {
    uint64_t carry = 0;
    for (unsigned i = 0; i < getNumWords(); ++i) {
      u128 p = u128(U.pVal[i]) * rhs + carry;
      U.pVal[i] = uint64_t(p);
      carry = uint64_t(p >> 64);
    }
  }
  clearUnusedBits();
  return *this;
}

APInt &APInt::operator&=(const APInt &rhs) {
  APInt scratch;
  const APInt &rhsW = sameWidth(rhs, BitWidth, scratch);
  uint64_t *w = words();
  const uint64_t *r = rhsW.getRawData();
  // No clearUnusedBits is needed here or in |= and ^=, because both operands already have zeros
  // there and these operations keep them zero.
  for (unsigned i = 0; i < getNumWords(); ++i)
    w[i] &= r[i];
  return *this;
}

APInt &APInt::operator|=(const APInt &rhs) {
  APInt scratch;
  const APInt &rhsW = sameWidth(rhs, BitWidth, scratch);
  uint64_t *w = words();
  const uint64_t *r = rhsW.getRawData();
  for (unsigned i = 0; i < getNumWords(); ++i)
    w[i] |= r[i];
  return *this;
}

APInt &APInt::operator^=(const APInt &rhs) {
  APInt scratch;
  const APInt &rhsW = sameWidth(rhs, BitWidth, scratch);
  uint64_t *w = words();
  const uint64_t *r = rhsW.getRawData();
  for (unsigned i = 0; i < getNumWords(); ++i)
    w[i] ^= r[i];
  return *this;
}

void APInt::shlInPlace(unsigned s) {
  // Catches shifts that C++ leaves undefined on a word, and width 0 as well.
  if (s >= BitWidth) {
    clearAllBits();
    return;
  }
  if (isSingleWord()) {
    U.VAL <<= s;
    clearUnusedBits();
    return;
  }
  unsigned n = getNumWords(), ws = s / 64, bs = s % 64;
  uint64_t *w = U.pVal;
  // Works from the top down because each word is built from lower ones that must still be
  // unshifted. A shift of 70 moves by one word and 6 bits. The bs test avoids a shift by 64.
  for (unsigned i = n; i-- > 0;) {
    uint64_t v = 0;
    if (i >= ws) {
      v = w[i - ws] << bs;
      if (bs && i > ws)
        v |= w[i - ws - 1] >> (64 - bs);
    }
    w[i] = v;
  }
  clearUnusedBits();
}

void APInt::lshrInPlace(unsigned s) {
  if (s >= BitWidth) {
    clearAllBits();
    return;
  }
  if (isSingleWord()) {
    U.VAL >>= s;
    return;
  }
  unsigned n = getNumWords(), ws = s / 64, bs = s % 64;
  uint64_t *w = U.pVal;
  // Runs upwards, the reverse of shlInPlace, since each word now draws on higher ones. Zeros enter
  // at the top, so no masking is needed afterwards.
  for (unsigned i = 0; i < n; ++i) {
    uint64_t v = 0;
    if (i + ws < n) {
      v = w[i + ws] >> bs;
      if (bs && i + ws + 1 < n)
        v |= w[i + ws + 1] << (64 - bs);
    }
    w[i] = v;
  }
}

void APInt::ashrInPlace(unsigned s) {
  // The sign must be read before the logical shift clears it; the vacated top bits are then filled
  // with ones. At 8 bits, 0x90 shifted by 2 gives 0x24, and OR with 0xC0 gives 0xE4, which is -112
  // / 4 = -28.
  bool neg = isNegative();
  if (s >= BitWidth) {
    if (neg)
      setAllBits();
    else
      clearAllBits();
    return;
  }
  lshrInPlace(s);
  if (neg && s)
    *this |= getHighBitsSet(BitWidth, s);
}

APInt APInt::rotl(unsigned r) const {
  if (BitWidth == 0)
    return *this;
  // Reduces the count to less than a full turn; width 0 has to return earlier because it would
  // make this a division by zero. At 8 bits, 0x81 rotated left by 1 is 0x02 | 0x01 = 0x03.
  r %= BitWidth;
  if (r == 0)
    return *this;
  return shl(r) | lshr(BitWidth - r);
}

APInt APInt::rotr(unsigned r) const {
  if (BitWidth == 0)
    return *this;
  r %= BitWidth;
  if (r == 0)
    return *this;
  return lshr(r) | shl(BitWidth - r);
}

APInt APInt::udiv(const APInt &rhs) const {
  APInt scratch;
  const APInt &rhsW = sameWidth(rhs, BitWidth, scratch);
  // Division by zero is defined here rather than trapping: the quotient is 0 and urem returns the
  // dividend, so quotient * divisor + remainder still equals the dividend.
  if (rhsW.isZero())
    return APInt(BitWidth, 0);
  APInt q;
  APIntImpl::udivremNonZero(*this, rhsW, &q, nullptr);
  return q;
}

APInt APInt::urem(const APInt &rhs) const {
  APInt scratch;
  const APInt &rhsW = sameWidth(rhs, BitWidth, scratch);
  if (rhsW.isZero())
    return *this;
  APInt r;
  APIntImpl::udivremNonZero(*this, rhsW, nullptr, &r);
  return r;
}

// Divides magnitudes and then restores the sign, so results round toward zero: -7 / 2 is -3, and
// srem gives -1. The minimum value divided by -1 wraps back to the minimum.
APInt APInt::sdiv(const APInt &rhs) const {
  bool ln = isNegative(), rn = rhs.isNegative();
  APInt q = (ln ? -*this : *this).udiv(rn ? -rhs : rhs);
  return ln != rn ? -q : q;
}

APInt APInt::srem(const APInt &rhs) const {
  bool ln = isNegative(), rn = rhs.isNegative();
  APInt r = (ln ? -*this : *this).urem(rn ? -rhs : rhs);
  return ln ? -r : r;
}

void APInt::udivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder) {
  APInt scratch;
  const APInt &r = sameWidth(rhs, lhs.getBitWidth(), scratch);
  if (r.isZero()) {
    quotient = APInt(lhs.BitWidth, 0);
    remainder = lhs;
    return;
  }
  APIntImpl::udivremNonZero(lhs, r, &quotient, &remainder);
}

void APInt::sdivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder) {
  bool ln = lhs.isNegative(), rn = rhs.isNegative();
  udivrem(ln ? -lhs : lhs, rn ? -rhs : rhs, quotient, remainder);
  if (ln != rn)
    quotient.negate();
  // The remainder takes the dividend's sign, whatever the divisor's sign is.
  if (ln)
    remainder.negate();
}

APInt APInt::uadd_ov(const APInt &rhs, bool &overflow) const {
  APInt r = *this + rhs;
  // An unsigned sum wrapped exactly when it is smaller than an operand: at 8 bits, 200 + 100 gives
  // 44, which is below 100.
  overflow = r.ult(rhs);
  return r;
}

APInt APInt::sadd_ov(const APInt &rhs, bool &overflow) const {
  APInt r = *this + rhs;
  // Only operands of equal sign can overflow, and then the result's sign flips: at 8 bits, 100 +
  // 100 reads as -56.
  overflow = isNonNegative() == rhs.isNonNegative() && r.isNonNegative() != isNonNegative();
  return r;
}

APInt APInt::usub_ov(const APInt &rhs, bool &overflow) const {
  APInt r = *this - rhs;
  // A difference larger than the starting value means it wrapped below zero: at 8 bits, 5 - 10
  // gives 251.
  overflow = r.ugt(*this);
  return r;
}

APInt APInt::ssub_ov(const APInt &rhs, bool &overflow) const {
  APInt r = *this - rhs;
  // Subtraction can overflow only when the signs differ: at 8 bits, -128 - 1 gives 127.
  overflow = isNonNegative() != rhs.isNonNegative() && r.isNonNegative() != isNonNegative();
  return r;
}

APInt APInt::umul_ov(const APInt &rhs, bool &overflow) const {
  APInt wide = zext(BitWidth * 2) * rhs.zext(BitWidth * 2);
  // Overflow shows as set bits above the original width: at 8 bits, 16 * 16 = 256 needs 9 bits and
  // the returned value is 0.
  overflow = wide.getActiveBits() > BitWidth;
  return wide.trunc(BitWidth);
}

APInt APInt::smul_ov(const APInt &rhs, bool &overflow) const {
  APInt wide = sext(BitWidth * 2) * rhs.sext(BitWidth * 2);
  APInt r = wide.trunc(BitWidth);
  // Checks that the truncated product survives sign extension: at 8 bits, 64 * 2 truncates to
  // 0x80, which extends to -128 rather than 128.
  overflow = r.sext(BitWidth * 2) != wide;
  return r;
}

bool APInt::ult(uint64_t rhs) const { return getActiveBits() <= 64 && getZExtValue() < rhs; }
bool APInt::ugt(uint64_t rhs) const { return getActiveBits() > 64 || getZExtValue() > rhs; }
bool APInt::slt(int64_t rhs) const {
  // More than 64 significant bits puts the value outside the int64_t range, so its sign alone
  // settles the comparison.
  return getSignificantBits() > 64 ? isNegative() : getSExtValue() < rhs;
}
bool APInt::sgt(int64_t rhs) const {
  return getSignificantBits() > 64 ? !isNegative() : getSExtValue() > rhs;
}

int APInt::compare(const APInt &rhs) const {
  APInt scratch;
  const APInt &rhsW = sameWidth(rhs, BitWidth, scratch);
  if (isSingleWord())
    return U.VAL < rhsW.U.VAL ? -1 : U.VAL > rhsW.U.VAL ? 1 : 0;
  return cmpWords(U.pVal, rhsW.U.pVal, getNumWords());
}

int APInt::compareSigned(const APInt &rhs) const {
  bool ln = isNegative(), rn = rhs.isNegative();
  if (ln != rn)
    return ln ? -1 : 1;
  // With equal signs, two's complement order matches unsigned order: at 8 bits, -2 is 0xFE and -3
  // is 0xFD.
  return compare(rhs);
}

bool APInt::operator==(const APInt &rhs) const {
  APInt scratch;
  const APInt &rhsW = sameWidth(rhs, BitWidth, scratch);
  if (isSingleWord())
    return U.VAL == rhsW.U.VAL;
  return cmpWords(U.pVal, rhsW.U.pVal, getNumWords()) == 0;
}

bool APInt::operator==(uint64_t rhs) const {
  return getActiveBits() <= 64 && getZExtValue() == rhs;
}

bool APInt::isSameValue(const APInt &a, const APInt &b) {
  if (a.BitWidth == b.BitWidth)
    return a == b;
  unsigned w = std::max(a.BitWidth, b.BitWidth);
  // Widens to the larger width so that high bits still count. An 8-bit 1 equals a 16-bit 1 but not
  // a 16-bit 257.
  return a.zext(w) == b.zext(w);
}

APInt APInt::zext(unsigned width) const {
  width = clampWidth(width);
  if (width <= BitWidth)
    return width == BitWidth ? *this : trunc(width);
  return APInt(width, getNumWords(), getRawData());
}

APInt APInt::sext(unsigned width) const {
  width = clampWidth(width);
  if (width <= BitWidth)
    return width == BitWidth ? *this : trunc(width);
  APInt r = zext(width);
  // zext has filled the new bits with zeros, so a negative value needs ones from the old width
  // upwards.
  if (isNegative())
    r |= getBitsSet(width, BitWidth, width);
  return r;
}

APInt APInt::trunc(unsigned width) const {
  if (width >= BitWidth)
    return *this;
  return APInt(width, getNumWords(), getRawData());
}

APInt APInt::zextOrTrunc(unsigned width) const {
  return width > BitWidth ? zext(width) : trunc(width);
}
APInt APInt::sextOrTrunc(unsigned width) const {
  return width > BitWidth ? sext(width) : trunc(width);
}

APInt APInt::extractBits(unsigned numBits, unsigned bitPosition) const {
  // Shifting first makes positions past the top read as zero. The final zext gives the result
  // exactly the requested width even when numBits is larger than this value's own width.
  return lshr(bitPosition).trunc(std::min(numBits, BitWidth)).zext(numBits);
}

uint64_t APInt::extractBitsAsZExtValue(unsigned numBits, unsigned bitPosition) const {
  uint64_t r = 0;
  for (unsigned i = 0; i < numBits && i < 64 && bitPosition + i < BitWidth; ++i)
    r |= uint64_t(getBit(bitPosition + i)) << i;
  return r;
}

void APInt::insertBits(const APInt &sub, unsigned bitPosition) {
  for (unsigned i = 0; i < sub.BitWidth && bitPosition + i < BitWidth; ++i)
    setBitVal(bitPosition + i, sub.getBit(i));
}

APInt APInt::concat(const APInt &low) const {
  // Widens before shifting so the high part is not lost. This value becomes the upper half: 8-bit
  // 0x12 with low 0x34 gives 0x1234.
  APInt r = zext(BitWidth + low.BitWidth);
  r <<= low.BitWidth;
  r |= low.zext(BitWidth + low.BitWidth);
  return r;
}

APInt APInt::byteSwap() const {
  APInt r(BitWidth, 0);
  unsigned bytes = BitWidth / 8;
  for (unsigned i = 0; i < bytes; ++i)
    r.insertBits(extractBits(8, i * 8), (bytes - 1 - i) * 8);
  return r;
}

APInt APInt::reverseBits() const {
  APInt r(BitWidth, 0);
  for (unsigned i = 0; i < BitWidth; ++i)
    if (getBit(i))
      r.setBit(BitWidth - 1 - i);
  return r;
}

NumberOrError<APInt> APInt::fromString(unsigned numBits, std::string_view text, unsigned radix) {
  using R = NumberOrError<APInt>;
  if (radix != 2 && radix != 8 && radix != 10 && radix != 16 && radix != 36)
    return R::error("radix " + std::to_string(radix) + " is not one of 2, 8, 10, 16, 36");
  // Text parsing reports an excessive width as an error, whereas the constructors clamp it.
  if (numBits > kMaxBitWidth)
    return R::error("integer width " + std::to_string(numBits) + " exceeds the maximum of " +
                    std::to_string(kMaxBitWidth));
  bool neg = false;
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    neg = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty())
    return R::error("expected digits in integer text '" + std::string(text) + "'");
  // Accumulate chunks of digits in a word wider than the target so overflow stays visible.
  unsigned accBits = numBits + 65;
  APInt acc(accBits, 0);
  APInt limit = APInt::getOneBitSet(accBits, numBits);
  std::string tooWide = "integer text '" + std::string(text) + "' does not fit in " +
                        std::to_string(numBits) + " bits";
  size_t i = 0;
  while (i < digits.size()) {
    uint64_t chunk = 0, scale = 1;
    // Twelve digits per chunk keep both chunk and scale within one word even at radix 36, where
    // 36^12 is about 4.7 * 10^18.
    for (unsigned k = 0; k < 12 && i < digits.size(); ++k, ++i) {
      char c = digits[i];
      unsigned d;
      if (c >= '0' && c <= '9')
        d = unsigned(c - '0');
      else if (c >= 'a' && c <= 'z')
        d = unsigned(c - 'a') + 10;
      else if (c >= 'A' && c <= 'Z')
        d = unsigned(c - 'A') + 10;
      else
        return R::error(std::string("unexpected character '") + c + "' in integer text");
      // Prefixes are not recognised: in "0x1F" at radix 16, 'x' maps to 33 and is refused here.
      if (d >= radix)
        return R::error(std::string("digit '") + c + "' is out of range for radix " +
                        std::to_string(radix));
      chunk = chunk * radix + d;
      scale *= radix;
    }
    acc *= scale;
    acc += chunk;
    // acc < 2^numBits before the step, so one step cannot wrap the wider accumulator.
    if (acc.uge(limit))
      return R::error(tooWide);
  }
  // Non-negative text is held only to the unsigned range, so at 8 bits both "255" and "-128" are
  // accepted while "-129" is not. "-0" is simply zero.
  if (neg && !acc.isZero()) {
    // The magnitude of a negative value may reach 2^(width-1).
    if (numBits == 0 || acc.ugt(APInt::getOneBitSet(accBits, numBits - 1)))
      return R::error("negative " + tooWide);
    acc.negate();
  }
  return R::value(acc.trunc(numBits));
}

void APInt::toString(std::string &out, unsigned radix, bool isSigned, bool upperCase) const {
  const char *digitsLo = "0123456789abcdefghijklmnopqrstuvwxyz";
  const char *digitsUp = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const char *dig = upperCase ? digitsUp : digitsLo;
  if (radix < 2 || radix > 36)
    radix = 10;
  APInt v = *this;
  bool neg = isSigned && isNegative();
  // The digits are then taken from v as unsigned, so the minimum value prints correctly although
  // negating it changes nothing: 0x80 at 8 bits reads as 128 and prints as "-128".
  if (neg)
    v.negate();
  if (v.isZero()) {
    out += '0';
    return;
  }
  std::string rev;
  if (v.isSingleWord()) {
    uint64_t x = v.U.VAL;
    while (x) {
      rev += dig[x % radix];
      x /= radix;
    }
  } else {
    // Peel off the largest power of the radix that fits a word, one word division per chunk.
    uint64_t chunk = radix, chunkDigits = 1;
    // The bound is tested before multiplying so chunk cannot wrap. For radix 10 it ends at 10^19
    // with 19 digits.
    while (chunk <= ~uint64_t(0) / radix) {
      chunk *= radix;
      ++chunkDigits;
    }
    std::vector<uint64_t> w(v.getRawData(), v.getRawData() + v.getNumWords());
    size_t n = w.size();
    while (n > 0) {
      u128 rem = 0;
      for (size_t i = n; i-- > 0;) {
        // rem is below chunk, so it fits in 64 bits: the shift loses nothing and the quotient fits
        // back into w[i].
        u128 cur = (rem << 64) | w[i];
        w[i] = uint64_t(cur / chunk);
        rem = cur % chunk;
      }
      while (n > 0 && w[n - 1] == 0)
        --n;
      uint64_t r = uint64_t(rem);
      for (uint64_t k = 0; k < chunkDigits; ++k) {
        // Inner chunks must print all their digits, including high zeros. Only when no words
        // remain does a zero r end the loop, which avoids leading zeros in the final text.
        if (n == 0 && r == 0)
          break;
        rev += dig[r % radix];
        r /= radix;
      }
    }
  }
  if (neg)
    out += '-';
  out.append(rev.rbegin(), rev.rend());
}

std::string APInt::toString(unsigned radix, bool isSigned, bool upperCase) const {
  std::string s;
  toString(s, radix, isSigned, upperCase);
  return s;
}

double APInt::roundToDouble(bool isSigned) const {
  bool neg = isSigned && isNegative();
  APInt m = neg ? -*this : *this;
  unsigned bits = m.getActiveBits();
  if (bits <= 64) {
    double d = double(m.getZExtValue());
    return neg ? -d : d;
  }
  // Keep 64 top bits plus a sticky bit so the conversion to double rounds once, correctly.
  unsigned shift = bits - 63;
  // Records whether any set bit is about to be shifted out and folds it into bit 0 of top. For
  // 2^100 + 2^47 + 1, the trailing 1 is lost to the shift, but the sticky bit shows the value is
  // above the halfway point, so it rounds up.
  bool sticky = m.countTrailingZeros() < shift;
  uint64_t top = m.lshr(shift).getZExtValue() | (sticky ? 1 : 0);
  double d = __builtin_ldexp(double(top), int(shift));
  return neg ? -d : d;
}

std::size_t hash_value(const APInt &v) {
  // The width seeds the hash, so equal numbers of different widths start from different states.
  // Hashing whole words relies on the unused top bits being zero.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ v.getBitWidth();
  const uint64_t *w = v.getRawData();
  for (unsigned i = 0; i < v.getNumWords(); ++i) {
    h ^= w[i] + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
  }
  return std::size_t(h);
}

APInt APIntOps::GreatestCommonDivisor(APInt a, APInt b) {
  // Euclid's algorithm: 48 and 18 become 18 and 12, then 12 and 6, then 6 and 0, giving 6. If one
  // argument is zero the other is returned. The remainder must be taken before b is moved into a.
  while (!b.isZero()) {
    APInt t = a.urem(b);
    a = std::move(b);
    b = std::move(t);
  }
  return a;
}

int APSInt::compareValues(const APSInt &rhs) const {
  // The extra bit lets an unsigned value with its top bit set remain non-negative in the signed
  // comparison. Unsigned 8-bit 255 becomes 0x0FF and signed -1 becomes 0x1FF at 9 bits, so 255
  // ranks higher.
  unsigned w = std::max(getBitWidth(), rhs.getBitWidth()) + 1;
  APInt a = isSigned() ? sext(w) : zext(w);
  APInt b = rhs.isSigned() ? rhs.sext(w) : rhs.zext(w);
  return a.compareSigned(b);
}

} // namespace oskel
