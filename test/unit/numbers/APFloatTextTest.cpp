// Decimal and hexadecimal text of APFloat: the host's correctly rounded readers and printers
// (strtod, strtof, strtold, strtof128 in each rounding direction; to_chars) as references,
// refusal of malformed text, and the edges of the range.
#include "NumbersTestUtil.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace numtest;

namespace {

// Cases per random loop. The tests divide this by 4, 10 or 50 for slower work, so a sanitized
// build still runs 3000 / 50 = 60 strings for each wide format.
int textCases() { return kSanitized ? 3000 : kOptimized ? 100000 : 20000; }

// Random decimal text: short and long digit strings, exponents across and beyond the range.
std::string randomDecimal(std::mt19937_64 &rng, int maxExp) {
  std::string s;
  if (rng() & 1)
    s += '-';
  // One string in four may have up to 40 digits. The rest stop at 19, the longest run whose value
  // is sure to fit in 64 bits.
  int digits = rng() % 4 == 0 ? 1 + int(rng() % 40) : 1 + int(rng() % 19);
  // The point is drawn from 0 to digits inclusive. Both ends give text without a point: at 0 the
  // test on i below suppresses it, and at digits the loop ends first. The text therefore neither
  // starts nor ends with a point, though leading zeros are possible.
  int point = int(rng() % (digits + 1));
  for (int i = 0; i < digits; ++i) {
    if (i == point && i)
      s += '.';
    s += char('0' + rng() % 10);
  }
  if (rng() % 4) {
    s += rng() & 1 ? 'e' : 'E';
    // The exponent is uniform over -maxExp to maxExp. With 330 the remainder runs from 0 to 660,
    // and the subtraction shifts it to -330 to 330.
    s += std::to_string(int(rng() % (2 * maxExp + 1)) - maxExp);
  }
  return s;
}

// Pairs a format with the host function that reads it, so one test body serves each format.
struct HostReader {
  const oskel::fltSemantics *sem;
  // Bound on the decimal exponents drawn for this format. The hexadecimal test uses four times as
  // much for its binary exponents, because a factor of ten is a little over three powers of two.
  int maxExp;
  // Reads text with the host's reader under the current rounding mode; the pattern in w[0..1].
  void (*read)(const std::string &, uint64_t w[2]);
};

void readDouble(const std::string &s, uint64_t w[2]) {
  double d = std::strtod(s.c_str(), nullptr);
  w[0] = std::bit_cast<uint64_t>(d);
  // Clears the high word so that it can be compared with highBits of a 64-bit format.
  w[1] = 0;
}
// The nearest mode must call strtof directly: rounding first to double and then to single can turn
// a value just beside a tie into the tie itself and so round it the wrong way.
void readFloat(const std::string &s, uint64_t w[2]) {
  // The host's strtof ignores the directed modes for hexadecimal subnormals; read
  // through double there (two directed roundings in the same direction are one).
  float f = std::fegetround() == FE_TONEAREST ? std::strtof(s.c_str(), nullptr)
                                              : float(std::strtod(s.c_str(), nullptr));
  // The 32 bits are zero-extended, so the upper half of the low word must be clear in the APFloat
  // result too.
  w[0] = std::bit_cast<uint32_t>(f);
  w[1] = 0;
}
void readLongDouble(const std::string &s, uint64_t w[2]) {
  long double v = std::strtold(s.c_str(), nullptr);
  // Both words are cleared first because the copy below fills only ten bytes: the significand in
  // w[0] and the sign and exponent in the low 16 bits of w[1]. The padding bytes of the long
  // double stay out of the comparison.
  w[0] = w[1] = 0;
  std::memcpy(w, &v, 10);
}
void readQuad(const std::string &s, uint64_t w[2]) {
  _Float128 v = strtof128(s.c_str(), nullptr);
  // A quad fills both words completely, so nothing needs clearing beforehand.
  std::memcpy(w, &v, 16);
}

// The position of each row matters: the suite is instantiated with indices 0 to 3, and
// ShortDecimalsAroundExactScaling picks double and single as 0 and 1. Reordering the rows would
// pair its limits with the wrong format.
const HostReader kReaders[] = {
    {&APFloat::IEEEdouble(), 330, readDouble},
    {&APFloat::IEEEsingle(), 50, readFloat},
    {&APFloat::x87DoubleExtended(), 4960, readLongDouble},
    {&APFloat::IEEEquad(), 4960, readQuad},
};

// The parameter is an index into kReaders.
class HostTextReaders : public ::testing::TestWithParam<int> {};

TEST_P(HostTextReaders, DecimalReadingMatchesInEveryDirection) {
  const HostReader &r = kReaders[GetParam()];
  // A fixed seed, different for each format, makes a failing string come up again on the next run.
  // The generator lives outside the mode loop, so each direction gets new strings.
  std::mt19937_64 rng(31 + GetParam());
  // The x87 and quad formats, with more than 53 bits of precision, run a tenth of the cases.
  int cases = r.sem->precision > 53 ? textCases() / 10 : textCases();
  for (const HostMode &mode : kHostModes) {
    for (int i = 0; i < cases; ++i) {
      std::string s = randomDecimal(rng, r.maxExp);
      uint64_t want[2];
      std::fesetround(mode.fenv);
      r.read(s, want);
      // The host's mode goes back to nearest before APFloat runs, which gets its direction only
      // through mode.rm. Doing it ahead of the assertions also matters: a failed ASSERT returns at
      // once and would otherwise leave a directed mode set for the tests that follow.
      std::fesetround(FE_TONEAREST);
      APFloat v(*r.sem);
      auto st = v.convertFromString(s, mode.rm);
      ASSERT_TRUE(st.ok()) << s << ": " << st.getError();
      ASSERT_EQ(lowBits(v), want[0]) << mode.name << " " << s;
      ASSERT_EQ(highBits(v), want[1]) << mode.name << " " << s;
    }
  }
}

TEST_P(HostTextReaders, HexReadingMatches) {
  const HostReader &r = kReaders[GetParam()];
  std::mt19937_64 rng(41 + GetParam());
  for (const HostMode &mode : kHostModes) {
    for (int i = 0; i < textCases() / 4; ++i) {
      std::string s = rng() & 1 ? "-0x" : "0x";
      // Up to 36 hexadecimal digits carry 144 bits, more than the 113 of quad, so long strings
      // force rounding in each format.
      int digits = 1 + int(rng() % 36);
      for (int k = 0; k < digits; ++k) {
        // The point follows the first digit, and a single digit has none. That first digit may be
        // zero, so unnormalized text and zero itself are covered.
        if (k == 1)
          s += '.';
        s += "0123456789abcdef"[rng() % 16];
      }
      // For double the binary exponent runs from -1320 to 1319, beyond both the overflow limit
      // near 1024 and the smallest subnormal at -1074.
      s += "p" + std::to_string(int(rng() % (8 * r.maxExp)) - 4 * r.maxExp);
      uint64_t want[2];
      std::fesetround(mode.fenv);
      r.read(s, want);
      std::fesetround(FE_TONEAREST);
      APFloat v(*r.sem);
      ASSERT_TRUE(v.convertFromString(s, mode.rm).ok()) << s;
      ASSERT_EQ(lowBits(v), want[0]) << mode.name << " " << s;
      ASSERT_EQ(highBits(v), want[1]) << mode.name << " " << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostTextReaders, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                           // The format's name becomes the test's suffix, so it must be unique
                           // among the rows and hold only characters that GoogleTest accepts in a
                           // name.
                           return std::string(kReaders[info.param].sem->name);
                         });

// The shortest digits agree with the host's shortest printer and read back to the same bits.
TEST(APFloatText, ShortestDecimalOfDoubleAndSingle) {
  std::mt19937_64 rng(12);
  for (int i = 0; i < textCases(); ++i) {
    // Random bit patterns spread evenly over the exponents, subnormals included, where random
    // magnitudes would cluster near the top of the range.
    double d = std::bit_cast<double>(rng());
    float f = std::bit_cast<float>(uint32_t(rng()));
    // One infinity or NaN discards the pair, since the loop below handles both values together.
    if (!std::isfinite(d) || !std::isfinite(f))
      continue;
    for (APFloat v : {APFloat(d), APFloat(f)}) {
      std::string digits;
      int exp10;
      // The digits come without sign or point, which is why the host prints the absolute value.
      // The exponent is not compared here; reading back the full text below covers the scale.
      v.toDecimalDigits(digits, exp10);
      char buf[64];
      // The width picks the host overload. The single value has to stay a float, because the
      // shortest digits that identify it among floats are usually fewer than those needed among
      // doubles.
      auto res = v.getSemantics().sizeInBits == 64
                     ? std::to_chars(buf, buf + 64, std::fabs(d), std::chars_format::scientific)
                     : std::to_chars(buf, buf + 64, std::fabs(f), std::chars_format::scientific);
      std::string host(buf, res.ptr);
      std::string hostDigits;
      // Keeps the digits ahead of the exponent and drops the point: "1.25e+02" becomes "125".
      for (char c : host.substr(0, host.find('e')))
        if (c != '.')
          hostDigits += c;
      ASSERT_EQ(digits, hostDigits) << host;
      APFloat back(v.getSemantics());
      std::string text = v.toString();
      ASSERT_TRUE(back.convertFromString(text, APFloat::rmNearestTiesToEven).ok()) << text;
      ASSERT_TRUE(back.bitwiseIsEqual(v)) << text;
    }
  }
}

// The formats the host has no printer for: shortest text reads back, and one digit fewer
// would not.
TEST(APFloatText, ShortestRoundTripInTheWideFormats) {
  std::mt19937_64 rng(13);
  for (const oskel::fltSemantics *sem :
       {&APFloat::IEEEquad(), &APFloat::x87DoubleExtended(), &APFloat::PPCDoubleDouble()}) {
    for (int i = 0; i < textCases() / 50; ++i) {
      APFloat v(*sem);
      // The pair-of-doubles format has about the range of double, so its exponents stop at 300
      // instead of 4900.
      std::string s = randomDecimal(rng, sem == &APFloat::PPCDoubleDouble() ? 300 : 4900);
      ASSERT_TRUE(v.convertFromString(s, APFloat::rmNearestTiesToEven).ok());
      // Up to 40 digits ahead of a large exponent can still overflow to infinity, which has no
      // digits to shorten.
      if (!v.isFinite())
        continue;
      std::string text = v.toString();
      APFloat back(*sem);
      ASSERT_TRUE(back.convertFromString(text, APFloat::rmNearestTiesToEven).ok()) << text;
      ASSERT_TRUE(back.bitwiseIsEqual(v)) << sem->name << " " << s << " printed " << text;
      std::string digits;
      int e;
      v.toDecimalDigits(digits, e);
      // A single digit cannot lose one, and zero has no shorter form to compare.
      if (digits.size() > 1 && !v.isZero()) {
        // Asks for the value rounded to one significant digit fewer. For 0.25 that leaves one
        // digit, and neither 0.2 nor 0.3 reads back as 0.25. If the shorter text did read back,
        // the digits above were not the shortest.
        std::string shorter = v.toString(unsigned(digits.size() - 1));
        APFloat b2(*sem);
        ASSERT_TRUE(b2.convertFromString(shorter, APFloat::rmNearestTiesToEven).ok());
        EXPECT_FALSE(b2.bitwiseIsEqual(v)) << sem->name << " " << text << " vs " << shorter;
      }
    }
  }
}

TEST(APFloatText, Layout) {
  struct Row {
    double v;
    // Significant digits wanted; zero asks for the shortest text that reads back.
    unsigned precision;
    const char *text;
  } rows[] = {
      {0.0, 0, "0.0"},          {-0.0, 0, "-0.0"},       {1.0, 0, "1.0"},
      {0.1, 0, "0.1"},          {123.0, 0, "123.0"},     {1e300, 0, "1.0e+300"},
      {1.5e-7, 0, "1.5e-07"},   {1000.0, 0, "1000.0"},   {12345.0, 0, "12345.0"},
      {1e5, 0, "1.0e+05"},      {0.001, 0, "0.001"},     {0.0001, 0, "0.0001"},
      {0.00001, 0, "1.0e-05"},  {3.14159265, 3, "3.14"}, {2.5, 6, "2.5"},
      {-2.0e10, 0, "-2.0e+10"}, {INFINITY, 0, "Inf"},    {-INFINITY, 0, "-Inf"},
      {NAN, 0, "NaN"},
  };
  // The rows fix where plain layout gives way to an exponent: 12345.0 and 0.0001 stay plain, while
  // 1e5 and 0.00001 do not. A digit always follows the point, and exponents have at least two
  // digits.
  for (const Row &r : rows)
    EXPECT_EQ(APFloat(r.v).toString(r.precision), r.text) << r.v;
  // With false as the last argument the trailing zeros stay, up to six significant digits. The row
  // above with precision 6 prints the same value as "2.5".
  EXPECT_EQ(APFloat(2.5).toString(6, 3, false), "2.50000");
  EXPECT_EQ(APFloat(1.0).toScientificString(), "1.0e+00");
  // The argument counts significant digits, so seven means one before the point and six after it.
  EXPECT_EQ(APFloat(1.0).toScientificString(7), "1.000000e+00");
  EXPECT_EQ(APFloat(-0.000123).toScientificString(2), "-1.2e-04");
  // 3 is 1.5 times 2, and the half is 8 sixteenths, hence 1.8p+1.
  EXPECT_EQ(APFloat(3.0).convertToHexString(), "0x1.8p+1");
  // The first argument counts hexadecimal digits after the point, and the second selects upper
  // case for the prefix and exponent letter as well.
  EXPECT_EQ(APFloat(1.0).convertToHexString(4, true), "0X1.0000P+0");
  // Rounding 1.fffff to two hexadecimal digits carries through to 2.00, which must be renormalized
  // to 1.00 with the exponent raised by one.
  EXPECT_EQ(APFloat(0x1.fffffp0).convertToHexString(2), "0x1.00p+1");
  EXPECT_EQ(APFloat(0.0).convertToHexString(), "0x0p+0");
  // A subnormal is printed with its leading one ahead of the point, not with the fixed exponent
  // -1022 and leading zeros.
  EXPECT_EQ(APFloat::getSmallest(APFloat::IEEEdouble()).convertToHexString(), "0x1p-1074");
  APFloat h(APFloat::IEEEhalf());
  ASSERT_TRUE(h.convertFromString("0.1", APFloat::rmNearestTiesToEven).ok());
  EXPECT_EQ(h.toString(), "0.1");
  // The half nearest to 0.1 is 1638 / 16384 = 0.0999755859375. One digit is enough to identify it,
  // but eight digits show the difference.
  EXPECT_EQ(h.toString(8), "0.099975586");
}

// The shortest text of single and double in every padding reads as the fixed-precision text
// with as many digits: both lay out the same digits, by separate routes.
TEST(APFloatText, ShortestLayoutMatchesFixedDigitsInEveryPadding) {
  std::mt19937_64 rng(14);
  std::vector<APFloat> values;
  for (double d : {1.0,
                   10.0,
                   123.0,
                   1e15,
                   1e16,
                   1e17,
                   1e22,
                   1e23,
                   123456789012345678.0,
                   0.5,
                   0.1,
                   0.001,
                   1e-4,
                   1.5e-5,
                   2.5e-300,
                   4.9406564584124654e-324,
                   1.7976931348623157e308,
                   2.2250738585072014e-308,
                   9.5,
                   99.5,
                   1234.5678}) {
    values.emplace_back(d);
    values.emplace_back(-d);
    // At the ends of the double range this yields zero or infinity in single, and the loop below
    // skips both.
    values.emplace_back(float(d));
  }
  for (int i = 0; i < textCases() / 10; ++i) {
    values.emplace_back(std::bit_cast<double>(rng()));
    values.emplace_back(std::bit_cast<float>(uint32_t(rng())));
    // Short digit strings at every scale: integral values and values with few decimals.
    values.emplace_back(double(rng() % 100000) * std::pow(10.0, int(rng() % 40) - 20));
  }
  for (const APFloat &v : values) {
    if (!v.isFiniteNonZero())
      continue;
    std::string digits;
    int e;
    v.toDecimalDigits(digits, e);
    for (unsigned pad : {0u, 1u, 2u, 3u, 5u, 8u, 17u, 40u, 64u}) {
      std::string shortest = v.toString(0, pad);
      // The count taken from toDecimalDigits makes the fixed-precision route round to the same
      // length, and true drops trailing zeros, so the two strings can match exactly.
      ASSERT_EQ(shortest, v.toString(unsigned(digits.size()), pad, true))
          << digits << "e" << e << " pad " << pad;
    }
  }
}

// Digit runs of every length around the word-sized steps of the reader, and a stray byte at
// each place of a long run: the values match the host reader and every stray byte is refused.
TEST(APFloatText, DigitRunsAndStrayBytes) {
  std::mt19937_64 rng(15);
  for (int len = 1; len <= 24; ++len) {
    // Positions 0 and len both leave the run without a point, as in randomDecimal.
    for (int point = 0; point <= len; ++point) {
      std::string s;
      for (int i = 0; i < len; ++i) {
        if (i == point && i)
          s += '.';
        // The first digit is nonzero, so len is also the number of significant digits; 24 goes
        // beyond what 64 bits can hold.
        s += char('0' + (i == 0 ? 1 + rng() % 9 : rng() % 10));
      }
      for (std::string text : {s, s + "e-7", "-" + s + "E+12"}) {
        APFloat v(APFloat::IEEEdouble());
        ASSERT_TRUE(v.convertFromString(text, APFloat::rmNearestTiesToEven).ok()) << text;
        EXPECT_EQ(lowBits(v), std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr))) << text;
        APFloat f(APFloat::IEEEsingle());
        ASSERT_TRUE(f.convertFromString(text, APFloat::rmNearestTiesToEven).ok()) << text;
        EXPECT_EQ(lowBits(f), std::bit_cast<uint32_t>(std::strtof(text.c_str(), nullptr))) << text;
      }
    }
  }
  // Exponents of every length up to the longest read, and stray bytes in them.
  for (const char *text : {"1.5e1", "1.5e12", "1.5e-123", "1.5e+0123", "1.5e00012", "1.5e000012",
                           "2e-7", "3e+8", "123456789e-5"}) {
    APFloat v(APFloat::IEEEdouble());
    ASSERT_TRUE(v.convertFromString(text, APFloat::rmNearestTiesToEven).ok()) << text;
    EXPECT_EQ(lowBits(v), std::bit_cast<uint64_t>(std::strtod(text, nullptr))) << text;
  }
  // Slash and colon are the characters just below '0' and just above '9'. The others put a sign,
  // point or letter where only a digit may follow, or end the exponent before its first digit.
  for (const char *text : {"1.5e1:", "1.5e/1", "1.5e+1a", "1.5e12 ", "1.5e--1", "1.5e+-1", "2e1.5",
                           "1.25e1x2", "1e", "123456789e-", "123456789e+"}) {
    // Starts at 7 so that a refused text that had already stored a partial result would show.
    APFloat v(APFloat::IEEEdouble(), 7);
    EXPECT_FALSE(v.convertFromString(text, APFloat::rmNearestTiesToEven).ok()) << text;
    EXPECT_EQ(v.convertToDouble(), 7.0) << text;
  }
  // Seventeen digits make two eight-byte words and one byte more, so a stray byte can land inside
  // a word, at a border or in the remainder.
  const std::string run = "12345678901234567";
  // The bytes b0 and b9 are '0' and '9' with the top bit set, which a digit check that ignores
  // that bit would accept. The zero byte must be refused as well, not taken as the end of the
  // text, because the string carries its own length.
  for (char stray : {'/', ':', 'a', ' ', '\0', '\x80', '\xb0', '\xb9', '\xba', '\xff'}) {
    // The upper bound is inclusive, so the byte is also placed after the last digit, directly
    // before the tail.
    for (size_t at = 0; at <= run.size(); ++at) {
      for (const char *tail : {"", ".25", "e5"}) {
        std::string text = run.substr(0, at) + stray + run.substr(at) + tail;
        for (const oskel::fltSemantics *sem : {&APFloat::IEEEdouble(), &APFloat::IEEEsingle()}) {
          APFloat v(*sem, 7);
          auto r = v.convertFromString(text, APFloat::rmNearestTiesToEven);
          EXPECT_FALSE(r.ok()) << sem->name << " stray " << int(stray) << " at " << at;
          EXPECT_FALSE(r.getError().empty());
          EXPECT_EQ(v.convertToDouble(), 7.0);
        }
      }
    }
  }
}

// The status of a nearest reading says inexact exactly when the directed readings around it
// differ, for text of every digit count and scale.
TEST(APFloatText, NearestStatusAgreesWithTheDirectedReadings) {
  // Exact and inexact values near the scales where exactness is still in question: powers of
  // five over powers of ten, integers of 53 bits and beyond, trailing zeros that shift the scale.
  std::vector<std::string> texts = {"5e-1",
                                    "25e-2",
                                    "7450580596923828125e-27",
                                    "1490116119384765625e-27",
                                    "2384185791015625e-16",
                                    "9007199254740992",
                                    "9007199254740993",
                                    "16777216",
                                    "16777217",
                                    "1e22",
                                    "1e23",
                                    "10e21",
                                    "1000000000000000000e4",
                                    "1000000000000000000e5",
                                    "1000000000000000000e-45",
                                    "5000000000000000000e-46",
                                    "1192092895507812500e-25",
                                    "0.000000000000000000000000059604644775390625",
                                    "1.5",
                                    "0.1"};
  // The exact decimal expansions of dyadic values, long ones included, and the same text one
  // digit short.
  for (double m : {1.0, 3.0, 5.0, 255.0, 9007199254740991.0, 6755399441055745.0}) {
    for (int e2 = -80; e2 <= 200; e2 += 7) {
      double d = std::ldexp(m, e2);
      char buf[400];
      // An integer over 2^k has at most k decimals, so -e2 places print the value exactly: 3 / 8
      // gives "0.375" for e2 = -3. Dropping the last digit then gives "0.37", which is no longer
      // exact.
      auto res =
          std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, std::max(0, -e2));
      std::string exact(buf, res.ptr);
      texts.push_back(exact);
      texts.push_back(exact.substr(0, exact.size() - 1));
      // The float is exact at the same number of places, since it is still a multiple of 2^e2.
      // Large products such as 2^200 overflow it and print "inf", which reads as an exact value.
      res = std::to_chars(buf, buf + sizeof buf, float(d), std::chars_format::fixed,
                          std::max(0, -e2));
      texts.emplace_back(buf, res.ptr);
    }
    // Across the whole range in scientific form with no trailing zeros: the shortest exact text.
    for (int e2 = -1074 + 53; e2 <= 1023 - 53; e2 += 13) {
      double d = std::ldexp(m, e2);
      char buf[1200];
      // The longest expansion here, a 53-bit integer times 2^-1021, has about 730 significant
      // digits, so 800 places leave nothing rounded.
      auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 800);
      std::string sci(buf, res.ptr);
      // Finds the last character that is not a zero ahead of the exponent. If it is the point
      // itself, the point goes too: "2.000e+00" becomes "2e+00", while "1.250e+02" becomes
      // "1.25e+02".
      size_t ex = sci.find('e'), last = sci.find_last_not_of('0', ex - 1);
      std::string exact = sci.substr(0, last + (sci[last] == '.' ? 0 : 1)) + sci.substr(ex);
      texts.push_back(exact);
      if (e2 % 3 == 0)
        texts.push_back(exact.substr(0, last) + sci.substr(ex));
    }
  }
  std::mt19937_64 rng(16);
  for (int i = 0; i < textCases(); ++i) {
    // Alternates between exponents near the range of single and exponents beyond that of double.
    std::string s = randomDecimal(rng, i % 2 ? 30 : 330);
    if (i % 3 == 0)
      s = std::to_string(rng() % 100000000) + "e" + std::to_string(int(rng() % 60) - 30);
    texts.push_back(s);
  }
  for (const std::string &s : texts) {
    for (const oskel::fltSemantics *sem : {&APFloat::IEEEdouble(), &APFloat::IEEEsingle()}) {
      APFloat nearest(*sem), down(*sem), up(*sem);
      auto st = nearest.convertFromString(s, APFloat::rmNearestTiesToEven);
      ASSERT_TRUE(st.ok()) << s;
      ASSERT_TRUE(down.convertFromString(s, RoundingMode::TowardNegative).ok());
      ASSERT_TRUE(up.convertFromString(s, RoundingMode::TowardPositive).ok());
      // The downward and upward readings coincide only when the format holds the value exactly.
      // This also works at the edges: 1e400 gives the largest finite value and infinity, and
      // 1e-400 gives zero and the smallest subnormal.
      bool inexact = !down.bitwiseIsEqual(up);
      // Only the inexact bit is compared; overflow and underflow flags may accompany it.
      EXPECT_EQ(bool(*st & Status::opInexact), inexact) << sem->name << " " << s;
    }
  }
}

// Short digit strings at the edges of reading by one exact multiplication or division:
// significands around the format's precision and powers of ten around the largest the format
// holds exactly, with and without a sign and a point, against the host's reader and the
// directed readings' verdict on exactness.
TEST(APFloatText, ShortDecimalsAroundExactScaling) {
  // The largest exact power of ten depends on its factor of five: 5^22 is below 2^53 and 5^23 is
  // above it, while 5^10 is below 2^24 and 5^11 is above it.
  struct Edge {
    int reader;
    uint64_t precisionLimit;
    int exactPow10;
  } edges[] = {{0, uint64_t(1) << 53, 22}, {1, uint64_t(1) << 24, 10}};
  for (const Edge &edge : edges) {
    const HostReader &r = kReaders[edge.reader];
    uint64_t limit = edge.precisionLimit;
    // limit + 1 is the first integer the format cannot hold and lies halfway between its
    // neighbours; limit + 2 is exact again. 10 * limit has more digits but still fits, being five
    // times a power of two.
    for (uint64_t m : {uint64_t(0), uint64_t(1), uint64_t(7), uint64_t(125), limit - 1, limit,
                       limit + 1, limit + 2, 10 * limit}) {
      for (int e : {-edge.exactPow10 - 1, -edge.exactPow10, -edge.exactPow10 + 1, -1, 0, 1,
                    edge.exactPow10 - 1, edge.exactPow10, edge.exactPow10 + 1}) {
        std::string digits = std::to_string(m);
        // Moving the point behind the first digit divides by 10^shift, so the exponent grows by
        // shift: 125e1 and 1.25e3 are the same value. A lone digit gets ".0" and a shift of zero.
        std::string pointed =
            digits.size() > 1 ? digits.substr(0, 1) + "." + digits.substr(1) : digits + ".0";
        int shift = int(digits.size()) - 1;
        // For m = 0 the negative form checks that the sign of zero survives.
        for (const std::string &s :
             {digits + "e" + std::to_string(e), "-" + digits + "e" + std::to_string(e),
              pointed + "e" + std::to_string(e + shift)}) {
          uint64_t want[2];
          // The rounding mode is nearest here, so for single this takes the strtof branch of
          // readFloat. Both formats fit in one word, and only want[0] is compared.
          r.read(s, want);
          APFloat nearest(*r.sem), down(*r.sem), up(*r.sem);
          auto st = nearest.convertFromString(s, APFloat::rmNearestTiesToEven);
          ASSERT_TRUE(st.ok()) << s;
          EXPECT_EQ(lowBits(nearest), want[0]) << r.sem->name << " " << s;
          ASSERT_TRUE(down.convertFromString(s, RoundingMode::TowardNegative).ok());
          ASSERT_TRUE(up.convertFromString(s, RoundingMode::TowardPositive).ok());
          EXPECT_EQ(bool(*st & Status::opInexact), !down.bitwiseIsEqual(up))
              << r.sem->name << " " << s;
        }
      }
    }
  }
}

TEST(APFloatText, MalformedTextIsRefusedAndLeavesTheValue) {
  // Includes prefixes and exponents without digits, a second point, spaces on either side, and
  // words one letter too short or too long.
  const char *bad[] = {"",      "-",       "+",       "1.2.3", "1e",  "1e+", "e5",
                       ".",     "0x",      "0x.p1",   "1x",    " 1",  "1 ",  "--1",
                       "1e5.0", "0x1.8q3", "infinit", "nanx",  "1,5", "\x01"};
  for (const char *s : bad) {
    APFloat v(2.0);
    auto r = v.convertFromString(s, APFloat::rmNearestTiesToEven);
    EXPECT_FALSE(r.ok()) << "'" << s << "'";
    EXPECT_FALSE(r.getError().empty()) << "'" << s << "'";
    EXPECT_EQ(v.convertToDouble(), 2.0) << "'" << s << "'";
  }
  // This format has no NaN encoding, so even well-formed text has to be refused.
  APFloat n(APFloat::Float4E2M1FN());
  EXPECT_FALSE(n.convertFromString("nan", APFloat::rmNearestTiesToEven).ok());
}

TEST(APFloatText, RangeEdgesAndStatus) {
  // Several rows sit on ties. The largest half is 65504 and the next step would be 65536, so 65520
  // ties to infinity while 65519.99 stays finite without an overflow flag. In Float4E2M1FN, 5 lies
  // between 4 and 6 and goes to the even pattern 0x6.
  struct Row {
    const oskel::fltSemantics *sem;
    const char *text;
    RoundingMode rm;
    uint64_t bits;
    // The full set of flags expected, compared as a whole. In Float8E4M3FN, 464 rounds to the
    // largest value, 448, and is merely inexact, while 1e6 gives the same bits but also reports
    // overflow.
    Status st;
  } rows[] = {
      {&APFloat::IEEEdouble(), "1e400", RoundingMode::NearestTiesToEven, 0x7ff0000000000000ull,
       Status::opOverflow | Status::opInexact},
      {&APFloat::IEEEdouble(), "1e400", RoundingMode::TowardZero, 0x7fefffffffffffffull,
       Status::opOverflow | Status::opInexact},
      {&APFloat::IEEEdouble(), "-1e-400", RoundingMode::NearestTiesToEven, 0x8000000000000000ull,
       Status::opUnderflow | Status::opInexact},
      {&APFloat::IEEEdouble(), "1e-400", RoundingMode::TowardPositive, 1,
       Status::opUnderflow | Status::opInexact},
      {&APFloat::IEEEdouble(), "4.9406564584124654e-324", RoundingMode::NearestTiesToEven, 1,
       Status::opUnderflow | Status::opInexact},
      {&APFloat::IEEEdouble(), "0.5", RoundingMode::NearestTiesToEven, 0x3fe0000000000000ull,
       Status::opOK},
      {&APFloat::IEEEdouble(), "0.1", RoundingMode::NearestTiesToEven, 0x3fb999999999999aull,
       Status::opInexact},
      {&APFloat::IEEEdouble(), "0x1.fffffffffffff8p1023", RoundingMode::NearestTiesToEven,
       0x7ff0000000000000ull, Status::opOverflow | Status::opInexact},
      {&APFloat::IEEEdouble(), "-0", RoundingMode::NearestTiesToEven, 0x8000000000000000ull,
       Status::opOK},
      {&APFloat::IEEEdouble(), "000000000000000000000000001.5000000000000000000000000000",
       RoundingMode::NearestTiesToEven, 0x3ff8000000000000ull, Status::opOK},
      {&APFloat::IEEEsingle(), "16777217", RoundingMode::NearestTiesToEven, 0x4b800000ull,
       Status::opInexact},
      {&APFloat::IEEEsingle(), "16777217", RoundingMode::TowardPositive, 0x4b800001ull,
       Status::opInexact},
      {&APFloat::IEEEhalf(), "65520", RoundingMode::NearestTiesToEven, 0x7c00,
       Status::opOverflow | Status::opInexact},
      {&APFloat::IEEEhalf(), "65519.99", RoundingMode::NearestTiesToEven, 0x7bff,
       Status::opInexact},
      {&APFloat::IEEEhalf(), "5.96e-8", RoundingMode::NearestTiesToEven, 0x0001,
       Status::opUnderflow | Status::opInexact},
      {&APFloat::IEEEhalf(), "inf", RoundingMode::NearestTiesToEven, 0x7c00, Status::opOK},
      {&APFloat::IEEEhalf(), "-Infinity", RoundingMode::NearestTiesToEven, 0xfc00, Status::opOK},
      {&APFloat::BFloat(), "1.00390625", RoundingMode::NearestTiesToEven, 0x3f80,
       Status::opInexact},
      {&APFloat::Float8E4M3FN(), "464", RoundingMode::NearestTiesToEven, 0x7e, Status::opInexact},
      {&APFloat::Float8E4M3FN(), "1e6", RoundingMode::NearestTiesToEven, 0x7e,
       Status::opOverflow | Status::opInexact},
      {&APFloat::Float8E5M2FNUZ(), "-0", RoundingMode::NearestTiesToEven, 0x00, Status::opOK},
      {&APFloat::Float4E2M1FN(), "5", RoundingMode::NearestTiesToEven, 0x6, Status::opInexact},
  };
  for (const Row &r : rows) {
    APFloat v(*r.sem);
    auto st = v.convertFromString(r.text, r.rm);
    ASSERT_TRUE(st.ok()) << r.text << ": " << st.getError();
    EXPECT_EQ(lowBits(v), r.bits) << r.sem->name << " " << r.text;
    EXPECT_EQ(unsigned(*st), unsigned(r.st))
        << r.sem->name << " " << r.text << " " << statusText(*st);
  }
  // Digits far beyond any format's need still round correctly: just above a tie rounds up.
  std::string tie = "1.00000000000000011102230246251565404236316680908203125";
  // The text is 1 + 2^-53, exactly halfway between 1 and the next double, so it goes to the even
  // neighbour, 1.0.
  APFloat t(APFloat::IEEEdouble());
  ASSERT_TRUE(t.convertFromString(tie, APFloat::rmNearestTiesToEven).ok());
  EXPECT_EQ(t.convertToDouble(), 1.0);
  // A lone digit after 20000 zeros breaks the tie, so a reader may not simply drop digits past a
  // fixed count; it has to remember that something nonzero followed.
  ASSERT_TRUE(
      t.convertFromString(tie + std::string(20000, '0') + "1", APFloat::rmNearestTiesToEven).ok());
  EXPECT_EQ(t.convertToDouble(), std::nextafter(1.0, 2.0));
}

} // namespace
