// Lifecycle work on the properties records that is more than a move of bytes: the default of
// `fastmath`, the record hash, and the readers of the two fields.
#include "math_dialect/MathDialect.h"
#include "math_dialect/MathProperties.h"

#include <oskel/ArrayRef.h>
#include <oskel/Hashing.h>

#include <cstring>

namespace vorn::math::detail {

namespace {
constexpr std::uint64_t HashSeed = 0xff51afd7ed558ccdULL;

constexpr std::uint64_t splitMix64Finalise(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}
} // namespace

void populateDefaultFastmath(OperationName opName, arith::FastMathFlagsAttr &fastmath) {
  // A flag set already given, the empty one included, is the caller's choice.
  if (fastmath)
    return;
  // The math dialect keeps the empty set of its context; any other name uniques it afresh.
  Dialect *dialect = opName.getDialect();
  if (dialect && dialect->getTypeID() == TypeID::get<MathDialect>()) {
    fastmath = static_cast<const MathDialect *>(dialect)->getNoFastMathFlags();
    return;
  }
  fastmath = arith::FastMathFlagsAttr::get(opName.getContext(), arith::FastMathFlags::none);
}

std::uint64_t hashPropertyHandles(const std::uint64_t *handles, unsigned count) {
  // Two fields at most: the words live in the frame.
  std::uint64_t words[2] = {0, 0};
  std::uint8_t bytes[sizeof(words)];
  unsigned n = count < 2 ? count : 2;
  for (unsigned i = 0; i < n; ++i)
    words[i] = splitMix64Finalise(handles[i] ^ HashSeed);
  std::memcpy(bytes, words, n * sizeof(std::uint64_t));
  return oskel::xxh3_64bits(oskel::ArrayRef<std::uint8_t>(bytes, n * sizeof(std::uint64_t))) ^
         HashSeed;
}

arith::FastMathFlags flagsOf(arith::FastMathFlagsAttr fastmath) {
  // Only the inherent-attribute setter clears the field; a cleared one reads as no flags.
  if (!fastmath)
    return arith::FastMathFlags::none;
  return fastmath.getValue();
}

std::optional<arith::RoundingMode> modeOf(arith::RoundingModeAttr roundingmode) {
  if (!roundingmode)
    return std::nullopt;
  return roundingmode.getValue();
}

} // namespace vorn::math::detail
