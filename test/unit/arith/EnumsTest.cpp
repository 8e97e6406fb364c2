// Words of the fast-math flag set and the rounding modes, both ways.
#include <vorn/arith/ArithEnums.h>

#include <gtest/gtest.h>

#include <bit>

using namespace vorn::arith;

namespace {

// The seven flag words, written out independently of the library's table.
const char *const kFlagWords[] = {"reassoc", "nnan", "ninf", "nsz", "arcp", "contract", "afn"};

// Takes each word to its flag and back to text. The bit count of 1 rules out a word that names a
// group, as "fast" does.
TEST(FastMathFlagWords, EverySingleFlagRoundTrips) {
  for (const char *word : kFlagWords) {
    SCOPED_TRACE(word);
    std::optional<FastMathFlags> flags = symbolizeFastMathFlags(word);
    ASSERT_TRUE(flags.has_value());
    EXPECT_EQ(std::popcount(uint32_t(*flags)), 1);
    EXPECT_EQ(stringifyFastMathFlags(*flags), word);
  }
}

// Collects the bits in `seen`; an overlap shows up as a nonzero `seen & bit`. A word that fails to
// parse counts as none, so its bit is missing from the final comparison with fast.
TEST(FastMathFlagWords, FlagsAreDistinctBitsAndFastIsTheirUnion) {
  uint32_t seen = 0;
  for (const char *word : kFlagWords) {
    uint32_t bit = uint32_t(symbolizeFastMathFlags(word).value_or(FastMathFlags::none));
    EXPECT_EQ(seen & bit, 0u) << word;
    seen |= bit;
  }
  EXPECT_EQ(seen, uint32_t(FastMathFlags::fast));
  EXPECT_EQ(uint32_t(FastMathFlags::none), 0u);
}

TEST(FastMathFlagWords, NoneAndFast) {
  EXPECT_EQ(stringifyFastMathFlags(FastMathFlags::none), "none");
  EXPECT_EQ(stringifyFastMathFlags(FastMathFlags::fast), "fast");
  EXPECT_EQ(symbolizeFastMathFlags("none"), FastMathFlags::none);
  EXPECT_EQ(symbolizeFastMathFlags("fast"), FastMathFlags::fast);
  // Spelling every flag out is the same set as "fast" and prints as "fast".
  EXPECT_EQ(symbolizeFastMathFlags("reassoc,nnan,ninf,nsz,arcp,contract,afn"), FastMathFlags::fast);
}

// Parsing ignores order and repeats, while printing has one fixed order: ninf, nnan and afn come
// out as "nnan,ninf,afn". In a list "none" adds nothing and "fast" brings in every flag.
TEST(FastMathFlagWords, CombinationsPrintInTableOrder) {
  FastMathFlags flags = FastMathFlags::ninf | FastMathFlags::nnan | FastMathFlags::afn;
  EXPECT_EQ(stringifyFastMathFlags(flags), "nnan,ninf,afn");
  EXPECT_EQ(symbolizeFastMathFlags("afn,ninf,nnan"), flags);
  EXPECT_EQ(symbolizeFastMathFlags("nnan,nnan"), FastMathFlags::nnan);
  EXPECT_EQ(symbolizeFastMathFlags("none,nsz"), FastMathFlags::nsz);
  EXPECT_EQ(symbolizeFastMathFlags("nsz,fast"), FastMathFlags::fast);
  // Every flag but one is not "fast".
  EXPECT_EQ(stringifyFastMathFlags(~FastMathFlags::afn), "reassoc,nnan,ninf,nsz,arcp,contract");
}

// One bad piece rejects the whole text. Case and spaces count, and an empty piece, as after the
// comma in "nnan,", is an unknown word.
TEST(FastMathFlagWords, UnknownOrEmptyWordsNameNothing) {
  for (const char *text : {"", "nan", "NNAN", "fast ", " fast", "nnan,", ",nnan", "nnan,,ninf",
                           "nnan;ninf", "reassoc,bogus", "all"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(symbolizeFastMathFlags(text), std::nullopt);
  }
}

TEST(FastMathFlagWords, UndefinedBitsAreNotWritten) {
  EXPECT_EQ(stringifyFastMathFlags(FastMathFlags(1u << 31)), "none");
  EXPECT_EQ(stringifyFastMathFlags(FastMathFlags((1u << 31) | 2u)), "nnan");
}

TEST(RoundingModeWords, EveryWordRoundTrips) {
  const std::pair<const char *, RoundingMode> rows[] = {
      {"to_nearest_even", RoundingMode::to_nearest_even},
      {"downward", RoundingMode::downward},
      {"upward", RoundingMode::upward},
      {"toward_zero", RoundingMode::toward_zero},
      {"to_nearest_away", RoundingMode::to_nearest_away},
  };
  for (auto [word, mode] : rows) {
    SCOPED_TRACE(word);
    EXPECT_EQ(symbolizeRoundingMode(word), mode);
    EXPECT_EQ(stringifyRoundingMode(mode), word);
  }
  // Five rows match values 0 to 4. A mode added at the end breaks this line, a reminder to give it
  // a row above.
  EXPECT_EQ(getMaxEnumValForRoundingMode(), 4u);
}

TEST(RoundingModeWords, UnknownWordsGiveNoMode) {
  for (const char *word : {"", "nearest", "to_nearest", "TO_NEAREST_EVEN", "upward ", "rne", "0"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(symbolizeRoundingMode(word), std::nullopt);
  }
  // A value outside the enum prints as an empty string, which the loop above shows does not parse
  // back to a mode.
  EXPECT_EQ(stringifyRoundingMode(RoundingMode(17)), "");
}

} // namespace
