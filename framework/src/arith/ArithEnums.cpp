// Words of the arith dialect's fast-math flags and rounding modes, both ways.
#include <vorn/arith/ArithEnums.h>

namespace vorn::arith {

// Turns words into enum values and back, with both directions expanded from the same .def lists,
// so an entry added there is both read and written. The list reader splits its text at commas and
// passes each piece to the single-word lookup, which matches exactly, without trimming spaces or
// folding case. A failed lookup gives nullopt, which stays distinct from the valid empty set
// "none".
std::optional<FastMathFlags> symbolizeFastMathFlag(oskel::StringRef word) {
  if (word == "none")
    return FastMathFlags::none;
  if (word == "fast")
    return FastMathFlags::fast;
#define VORN_FASTMATH_FLAG(name, bit)                                                              \
  if (word == #name)                                                                               \
    return FastMathFlags::name;
#include <vorn/arith/FastMathFlags.def>
  return std::nullopt;
}

std::optional<FastMathFlags> symbolizeFastMathFlags(oskel::StringRef words) {
  FastMathFlags flags = FastMathFlags::none;
  while (true) {
    std::size_t comma = words.find(',');
    // Without a comma, substr(0, npos) takes the whole rest. For "fast," the first pass stops at
    // comma 4 and leaves "", which the next pass looks up and rejects.
    std::optional<FastMathFlags> one = symbolizeFastMathFlag(words.substr(0, comma));
    // An empty or unknown word makes the whole list name nothing.
    if (!one)
      return std::nullopt;
    flags |= *one;
    if (comma == oskel::StringRef::npos)
      return flags;
    words = words.substr(comma + 1);
  }
}

std::string stringifyFastMathFlags(FastMathFlags flags) {
  // Masking comes first: a stray bit would defeat both equality tests below, and a value of stray
  // bits alone would give empty text, which symbolizeFastMathFlags rejects.
  flags &= FastMathFlags::fast;
  if (flags == FastMathFlags::none)
    return "none";
  if (flags == FastMathFlags::fast)
    return "fast";
  std::string text;
// Flags come out in .def order, whatever order they were read in, so equal sets give equal text.
#define VORN_FASTMATH_FLAG(name, bit)                                                              \
  if (bitEnumContainsAll(flags, FastMathFlags::name)) {                                            \
    if (!text.empty())                                                                             \
      text += ',';                                                                                 \
    text += #name;                                                                                 \
  }
#include <vorn/arith/FastMathFlags.def>
  return text;
}

std::optional<RoundingMode> symbolizeRoundingMode(oskel::StringRef word) {
#define VORN_ROUNDING_MODE(name, value)                                                            \
  if (word == #name)                                                                               \
    return RoundingMode::name;
#include <vorn/arith/RoundingModes.def>
  return std::nullopt;
}

oskel::StringRef stringifyRoundingMode(RoundingMode mode) {
  switch (mode) {
#define VORN_ROUNDING_MODE(name, value)                                                            \
  case RoundingMode::name:                                                                         \
    return #name;
#include <vorn/arith/RoundingModes.def>
  }
  // Reached only by a value outside the listed modes; symbolizeRoundingMode does not read this
  // empty text back.
  return "";
}

} // namespace vorn::arith
