// Exact number text: every float format reads back to the same bits, hex patterns, integer ranges.
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vorn::asmtext;
using oskel::APFloat;
using oskel::APInt;

namespace {

// Reads printed float text back the way the parser does: a leading '-' then decimal, or hex bits.
APFloat readBack(const oskel::fltSemantics &sem, const std::string &text) {
  std::string_view t = text;
  // Hex text has no separate sign, since the sign is one of the bits.
  if (t.substr(0, 2) == "0x") {
    auto v = parseHexFloatBits(sem, t);
    EXPECT_TRUE(v) << text << ": " << v.getError();
    // After a failure a default value is returned, so the caller goes on to report the text
    // instead of reading a missing result.
    return v ? *v : APFloat(sem);
  }
  bool negative = !t.empty() && t.front() == '-';
  if (negative)
    t.remove_prefix(1);
  // Without a point the lexer would read the digits as an integer token, so decimal float text
  // must have one. The sign goes separately as a flag, which keeps "-0.0" apart from "0.0".
  EXPECT_NE(t.find('.'), std::string_view::npos) << text;
  auto v = parseDecimalFloat(sem, t, negative);
  EXPECT_TRUE(v) << text << ": " << v.getError();
  return v ? *v : APFloat(sem);
}

// The order of the .def file matters: the suite below drops the last entry, so a format added
// after it would go untested and the excluded one would be run.
const oskel::fltSemantics *const kFormats[] = {
#define OSKEL_FLOAT_FORMAT(Enum, Accessor, P, MaxE, MinE, Bits, NF, NE, S, L) &APFloat::Accessor(),
#include <oskel/FloatFormats.def>
};

// Every bit pattern of the small formats, and a spread of patterns of the wide ones (specials,
// payloads, subnormals, both zeros), print to text that reads back bit-exactly.
class EveryFormat : public ::testing::TestWithParam<const oskel::fltSemantics *> {};

TEST_P(EveryFormat, PrintedTextReadsBackBitExactly) {
  {
    const oskel::fltSemantics *sem = GetParam();
    unsigned width = APFloat::getSizeInBits(*sem);
    std::vector<APInt> patterns;
    if (width <= 16) {
      // The shift is done in 64 bits. A width of 4 gives 16 patterns, a width of 16 gives 65536.
      for (uint64_t b = 0; b < (uint64_t(1) << width); ++b)
        patterns.emplace_back(width, b);
    } else {
      // A fixed seed gives the same patterns on each run; the unsigned arithmetic wraps by
      // definition.
      uint64_t seed = 0x9E3779B97F4A7C15ull;
      for (int i = 0; i < 100; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // Two words supply bits for formats up to 128 bits wide.
        uint64_t words[2] = {seed, seed * 0xD1B54A32D192ED03ull};
        patterns.emplace_back(width, 2, words);
      }
      // Random patterns are unlikely to hit these special values, so they are added by hand.
      patterns.push_back(APFloat::getZero(*sem, true).bitcastToAPInt());
      patterns.push_back(APFloat::getInf(*sem, true).bitcastToAPInt());
      patterns.push_back(APFloat::getNaN(*sem, true, 5).bitcastToAPInt());
      patterns.push_back(APFloat::getSmallest(*sem).bitcastToAPInt());
      patterns.push_back(APFloat::getLargest(*sem, true).bitcastToAPInt());
    }
    for (const APInt &bits : patterns) {
      APFloat value(*sem, bits);
      std::string text;
      printFloatValue(value, text);
      APFloat back = readBack(*sem, text);
      // Some patterns are not canonical encodings (x87 unnormals, double-double pairs); the
      // value, read from its own canonical bits, must then print the same text again.
      APFloat canonical(*sem, value.bitcastToAPInt());
      // Either test is enough: the same value representation, or the same stored bits when the
      // representations differ.
      EXPECT_TRUE(back.bitwiseIsEqual(canonical) ||
                  back.bitcastToAPInt() == canonical.bitcastToAPInt())
          << sem->name << " " << bits.toString(16, false) << " -> " << text;
      // Printing must also be stable: the value read back gives the same text as the first print.
      std::string again;
      printFloatValue(back, again);
      EXPECT_EQ(again, text) << sem->name;
    }
  }
}

// The internal double-double format is never stored as bits, so it is not in the list.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::ValuesIn(kFormats, kFormats + std::size(kFormats) - 1),
                         [](const auto &info) { return std::string(info.param->name); });

TEST(NumberText, DecimalWhenExactHexOtherwise) {
  auto print = [](const APFloat &v) {
    std::string s;
    printFloatValue(v, s);
    return s;
  };
  EXPECT_EQ(print(APFloat(1.5f)), "1.5");
  EXPECT_EQ(print(APFloat(-0.0f)), "-0.0");
  EXPECT_EQ(print(APFloat(0.1)), "0.1");
  float nan;
  uint32_t nanBits = 0x7FC00001;
  // The bits are copied in because a NaN's payload cannot be written as a decimal literal. The
  // payload of 1 must show in the last hex digit.
  std::memcpy(&nan, &nanBits, 4);
  EXPECT_EQ(print(APFloat(nan)), "0x7FC00001");
  // Infinity has no decimal text here. The sign is the top bit, so 0x7F800000 becomes 0xFF800000.
  EXPECT_EQ(print(APFloat::getInf(APFloat::IEEEsingle(), true)), "0xFF800000");
  EXPECT_EQ(print(APFloat::getInf(APFloat::IEEEhalf())), "0x7C00");
  // This format has no NaN encoding, so asking for one must print the same as a default value.
  EXPECT_EQ(print(APFloat::getNaN(APFloat::Float4E2M1FN())),
            print(APFloat(APFloat::Float4E2M1FN())));
  std::string big = print(APFloat(1e300));
  // Only the value is checked, not which spelling the printer chose.
  EXPECT_EQ(readBack(APFloat::IEEEdouble(), big).convertToDouble(), 1e300) << big;
}

TEST(NumberText, DecimalOverflowAndMalformedTextAreRefused) {
  // The largest half is 65504 and the largest single about 3.4e38, so both texts overflow and are
  // refused.
  EXPECT_FALSE(parseDecimalFloat(APFloat::IEEEhalf(), "70000.0", false));
  EXPECT_FALSE(parseDecimalFloat(APFloat::IEEEsingle(), "1.0e39", true));
  // Underflow is accepted, unlike overflow: 1.0e-50 lies below the smallest single subnormal,
  // about 1.4e-45.
  EXPECT_TRUE(parseDecimalFloat(APFloat::IEEEsingle(), "1.0e-50", false));
  EXPECT_FALSE(parseDecimalFloat(APFloat::IEEEsingle(), "1.0.0", false));
}

TEST(NumberText, HexBitsMustFitTheFormat) {
  auto f = parseHexFloatBits(APFloat::IEEEsingle(), "0x7FC00000");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isNaN());
  // Leading zeros are free: 18 digits are accepted because the value fits in 32 bits. The next
  // text needs 33 bits and is refused.
  EXPECT_TRUE(parseHexFloatBits(APFloat::IEEEsingle(), "0x0000000000FF800000"));
  EXPECT_FALSE(parseHexFloatBits(APFloat::IEEEsingle(), "0x100000000"));
  EXPECT_FALSE(parseHexFloatBits(APFloat::Float8E4M3FN(), "0x100"));
  EXPECT_TRUE(parseHexFloatBits(APFloat::Float4E2M1FN(), "0xF"));
  EXPECT_FALSE(parseHexFloatBits(APFloat::Float4E2M1FN(), "0x10"));
}

struct IntCase {
  unsigned width;
  Signedness signedness;
  const char *digits;
  // The sign is kept out of digits, as in parseDecimalFloat.
  bool negative;
  bool ok;
  const char *printed; // as the type prints it, when ok
};

class IntegerRanges : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerRanges, RangeOfTheSignedness) {
  const IntCase &c = GetParam();
  auto v = parseIntegerValue(c.width, c.signedness, c.digits, c.negative);
  ASSERT_EQ(static_cast<bool>(v), c.ok) << c.digits;
  // A refused text has no value to read, so the checks below would dereference nothing.
  if (!c.ok)
    return;
  EXPECT_EQ(v->getBitWidth(), c.width);
  std::string s;
  printIntegerValue(*v, c.signedness, s);
  EXPECT_EQ(s, c.printed);
}

// Signless takes the signed and unsigned ranges together, -128 to 255 for 8 bits, and prints as
// signed, so 255 comes back as -1. In one bit, 1 is the sign bit and also prints as -1. Unsigned
// accepts a minus only on zero. 9223372036854775808 is 2^63, which fits 64 signed bits only when
// negative, so the range check depends on the sign. The 128-bit rows are 2^128 - 1 and 2^128.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerRanges,
    ::testing::Values(IntCase{8, Signedness::Signless, "128", true, true, "-128"},
                      IntCase{8, Signedness::Signless, "129", true, false, ""},
                      IntCase{8, Signedness::Signless, "255", false, true, "-1"},
                      IntCase{8, Signedness::Signless, "256", false, false, ""},
                      IntCase{8, Signedness::Signed, "127", false, true, "127"},
                      IntCase{8, Signedness::Signed, "128", false, false, ""},
                      IntCase{8, Signedness::Unsigned, "255", false, true, "255"},
                      IntCase{8, Signedness::Unsigned, "1", true, false, ""},
                      IntCase{8, Signedness::Unsigned, "0", true, true, "0"},
                      IntCase{1, Signedness::Signless, "1", false, true, "-1"},
                      IntCase{1, Signedness::Signless, "2", false, false, ""},
                      IntCase{32, Signedness::Signless, "0xFFFFFFFF", false, true, "-1"},
                      IntCase{32, Signedness::Signless, "0x1FFFFFFFF", false, false, ""},
                      IntCase{32, Signedness::Signless, "00000000000000000000042", false, true,
                              "42"},
                      IntCase{128, Signedness::Unsigned, "340282366920938463463374607431768211455",
                              false, true, "340282366920938463463374607431768211455"},
                      IntCase{128, Signedness::Unsigned, "340282366920938463463374607431768211456",
                              false, false, ""},
                      IntCase{64, Signedness::Signed, "9223372036854775808", true, true,
                              "-9223372036854775808"}));

} // namespace
