// The arith dialect's value enumerations: the fast-math flag set and the rounding mode, with their
// words. Both are declared by the rows of FastMathFlags.def and RoundingModes.def.
#pragma once

#include <oskel/Compiler.h>
#include <oskel/StringRef.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace vorn::arith {

// A set of fast-math flags in 32 bits; 0 is the empty set ("none"), `fast` is every flag.
enum class FastMathFlags : uint32_t {
  none = 0,
#define VORN_FASTMATH_FLAG(word, bit) word = 1u << (bit),
#include <vorn/arith/FastMathFlags.def>
  fast = 0
#define VORN_FASTMATH_FLAG(word, bit) | (1u << (bit))
#include <vorn/arith/FastMathFlags.def>
};

constexpr FastMathFlags operator|(FastMathFlags a, FastMathFlags b) {
  return FastMathFlags(uint32_t(a) | uint32_t(b));
}
constexpr FastMathFlags operator&(FastMathFlags a, FastMathFlags b) {
  return FastMathFlags(uint32_t(a) & uint32_t(b));
}
constexpr FastMathFlags operator^(FastMathFlags a, FastMathFlags b) {
  return FastMathFlags(uint32_t(a) ^ uint32_t(b));
}
// The complement within the defined flags, so that ~fast is none.
constexpr FastMathFlags operator~(FastMathFlags a) {
  return FastMathFlags(~uint32_t(a) & uint32_t(FastMathFlags::fast));
}
constexpr FastMathFlags &operator|=(FastMathFlags &a, FastMathFlags b) { return a = a | b; }
constexpr FastMathFlags &operator&=(FastMathFlags &a, FastMathFlags b) { return a = a & b; }

// True when every flag of `bits` is in `value`.
constexpr bool bitEnumContainsAll(FastMathFlags value, FastMathFlags bits) {
  return (value & bits) == bits;
}
// True when some flag of `bits` is in `value`.
constexpr bool bitEnumContainsAny(FastMathFlags value, FastMathFlags bits) {
  return uint32_t(value & bits) != 0;
}

// The flag set named by one word: a flag word, "none" or "fast"; nothing for any other word.
OSKEL_EXPORT std::optional<FastMathFlags> symbolizeFastMathFlag(oskel::StringRef word);
// The flag set named by words separated by commas (no spaces), the form stringifyFastMathFlags
// writes; nothing when a word names no flag or a word is empty.
OSKEL_EXPORT std::optional<FastMathFlags> symbolizeFastMathFlags(oskel::StringRef words);
// The words of a flag set separated by commas: "none" for the empty set, "fast" for every flag,
// otherwise the flags in table order. Bits outside the defined flags are not written.
OSKEL_EXPORT std::string stringifyFastMathFlags(FastMathFlags flags);

// A floating-point rounding mode; passed as a 32-bit value.
enum class RoundingMode : uint32_t {
#define VORN_ROUNDING_MODE(word, value) word = value,
#include <vorn/arith/RoundingModes.def>
};

// The mode that `word` names, or nothing.
OSKEL_EXPORT std::optional<RoundingMode> symbolizeRoundingMode(oskel::StringRef word);
// The word of a mode; an empty string for a value that names no mode.
OSKEL_EXPORT oskel::StringRef stringifyRoundingMode(RoundingMode mode);
// The largest value that names a mode.
constexpr uint32_t getMaxEnumValForRoundingMode() {
  uint32_t max = 0;
#define VORN_ROUNDING_MODE(word, value) max = std::max<uint32_t>(max, value);
#include <vorn/arith/RoundingModes.def>
  return max;
}

} // namespace vorn::arith
