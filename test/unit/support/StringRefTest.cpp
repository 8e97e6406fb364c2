// StringRef: bytewise equality and ordering, searching, slicing at the bounds, integer parsing.
#include <oskel/StringRef.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using oskel::StringLiteral;
using oskel::StringRef;

namespace {

TEST(StringRef, EqualityComparesLengthAndEveryByte) {
  // Neither array has a terminator, so the length must be given wherever they are used.
  const char withNul[] = {'a', '\0', 'b'};
  const char otherNul[] = {'a', '\0', 'c'};
  // Reading stops at no NUL: the first has three bytes, the second one, and the next pair differs
  // only after the NUL.
  EXPECT_NE(StringRef(withNul, 3), StringRef("a"));
  EXPECT_NE(StringRef(withNul, 3), StringRef(otherNul, 3));
  EXPECT_EQ(StringRef(withNul, 3), StringRef(std::string(withNul, 3)));
  EXPECT_EQ(StringRef(), StringRef(""));
  // The cast selects the constructor for C strings, which must accept null as empty rather than
  // measure it.
  EXPECT_EQ(StringRef(static_cast<const char *>(nullptr)), StringRef());
  EXPECT_NE(StringRef("ab"), StringRef("abc"));
}

TEST(StringRef, OrderingIsUnsignedBytewiseWithPrefixFirst) {
  EXPECT_LT(StringRef("ab"), StringRef("abc"));
  EXPECT_LT(StringRef("abc"), StringRef("abd"));
  EXPECT_GT(StringRef("b"), StringRef("abc"));
  // High bytes order after ASCII regardless of char's signedness.
  EXPECT_LT(StringRef("a"), StringRef("\xff"));
  // compare returns exactly -1, 0 or 1, not merely a value with the right sign.
  EXPECT_EQ(StringRef("x").compare("x"), 0);
  EXPECT_EQ(StringRef("a").compare("b"), -1);
  EXPECT_EQ(StringRef("b").compare("a"), 1);
  EXPECT_EQ(StringRef("Math").compare_insensitive("mATH"), 0);
  EXPECT_TRUE(StringRef("Math").equals_insensitive("mATH"));
}

TEST(StringRef, PrefixAndSuffixTests) {
  StringRef s("math.absf");
  EXPECT_TRUE(s.starts_with("math."));
  EXPECT_TRUE(s.startswith("math."));
  EXPECT_TRUE(s.startsWith(""));
  // A prefix longer than the string is simply no match and must not read past the end.
  EXPECT_FALSE(s.starts_with("math.absf.more"));
  EXPECT_TRUE(s.ends_with("absf"));
  EXPECT_TRUE(s.endsWith("math.absf"));
  EXPECT_FALSE(s.endswith("xmath.absf"));
  // The consume calls change rest itself, so they work on a copy. Each cuts only on a match: the
  // second try for "math." returns false and leaves "absf" for the next step.
  StringRef rest = s;
  EXPECT_TRUE(rest.consume_front("math."));
  EXPECT_EQ(rest, "absf");
  EXPECT_FALSE(rest.consume_front("math."));
  EXPECT_TRUE(rest.consume_back("f"));
  EXPECT_EQ(rest, "abs");
}

TEST(StringRef, FindAtTheEdges) {
  StringRef s("abcabc");
  EXPECT_EQ(s.find('c'), 2u);
  // The search starts at index 3, past the first c, yet the result still counts from the start of
  // the string.
  EXPECT_EQ(s.find('c', 3), 5u);
  EXPECT_EQ(s.find('z'), StringRef::npos);
  EXPECT_EQ(s.find("bc", 2), 4u);
  EXPECT_EQ(s.find("abcabcx"), StringRef::npos);
  // An empty needle matches at the very end, index 6, but not beyond it.
  EXPECT_EQ(s.find("", 6), 6u);
  EXPECT_EQ(s.find("", 7), StringRef::npos);
  EXPECT_EQ(s.rfind('a'), 3u);
  EXPECT_EQ(s.rfind("abc"), 3u);
  // The argument is a set of characters, not a substring: x does not occur, so the first c at
  // index 2 is found.
  EXPECT_EQ(s.find_first_of("xc"), 2u);
  EXPECT_EQ(s.find_first_not_of("ab"), 2u);
  EXPECT_EQ(s.find_last_of("ab"), 4u);
  EXPECT_EQ(StringRef().find('a'), StringRef::npos);
  EXPECT_EQ(StringRef().rfind('a'), StringRef::npos);
  EXPECT_TRUE(s.contains("ca"));
  EXPECT_EQ(s.count('b'), 2u);
}

TEST(StringRef, SlicingClampsInsteadOfFaulting) {
  StringRef s("hello");
  EXPECT_EQ(s.substr(1, 3), "ell");
  EXPECT_EQ(s.substr(3), "lo");
  EXPECT_EQ(s.substr(5), "");
  // A start beyond the end is clamped to the length and gives an empty string.
  EXPECT_EQ(s.substr(9), "");
  EXPECT_EQ(s.substr(2, 100), "llo");
  EXPECT_EQ(s.slice(1, 4), "ell");
  // An end before the start gives an empty slice, not a negative length.
  EXPECT_EQ(s.slice(4, 1), "");
  EXPECT_EQ(s.drop_front(2), "llo");
  EXPECT_EQ(s.drop_back(2), "hel");
  EXPECT_EQ(s.drop_back(9), "");
  EXPECT_EQ(s.take_front(2), "he");
  EXPECT_EQ(s.take_back(2), "lo");
  EXPECT_EQ(s.take_back(9), "hello");
}

TEST(StringRef, SplitAndTrim) {
  auto [name, rest] = StringRef("math.fma.x").split('.');
  EXPECT_EQ(name, "math");
  EXPECT_EQ(rest, "fma.x");
  // Without a separator the whole text comes first and the second part is empty.
  auto [whole, none] = StringRef("nodot").split('.');
  EXPECT_EQ(whole, "nodot");
  EXPECT_TRUE(none.empty());
  // rsplit cuts at the last colon, where split above cuts at the first dot and leaves the later
  // one in the remainder.
  EXPECT_EQ(StringRef("a::b::c").rsplit(':').second, "c");
  EXPECT_EQ(StringRef("a, b").split(", ").second, "b");
  // Only the ends are trimmed; the space between x and y stays.
  EXPECT_EQ(StringRef("  x y \n").trim(), "x y");
  EXPECT_EQ(StringRef("   ").trim(), "");
  EXPECT_EQ(StringRef("xxaxx").trim("x"), "a");
}

TEST(StringRef, IntegerParsing) {
  struct Case {
    const char *Text;
    // Radix 0 means that the prefix decides: 0x for 16, 0b for 2 and a leading 0 for 8, so "017"
    // is 15.
    unsigned Radix;
    // getAsInteger returns true when parsing fails, so this holds its expected return value
    // directly.
    bool Fails;
    std::int64_t Value;
  };
  // The limits of 64 bits appear with their neighbours one step outside, followed by texts that
  // are no number as a whole and a radix that cannot be used.
  const Case cases[] = {
      {"0", 10, false, 0},
      {"42", 10, false, 42},
      {"-42", 10, false, -42},
      {"ff", 16, false, 255},
      {"0x1F", 0, false, 31},
      {"0b101", 0, false, 5},
      {"017", 0, false, 15},
      {"9223372036854775807", 10, false, INT64_MAX},
      {"-9223372036854775808", 10, false, INT64_MIN},
      {"9223372036854775808", 10, true, 0},
      {"-9223372036854775809", 10, true, 0},
      {"99999999999999999999999", 10, true, 0},
      {"", 10, true, 0},
      {"-", 10, true, 0},
      {"12a", 10, true, 0},
      {" 1", 10, true, 0},
      {"1", 1, true, 0},
  };
  for (const Case &c : cases) {
    // The preset value shows whether the target was touched: after a failed parse it must still be
    // 12345.
    std::int64_t value = 12345;
    bool failed = StringRef(c.Text).getAsInteger(c.Radix, value);
    EXPECT_EQ(failed, c.Fails) << c.Text;
    EXPECT_EQ(value, c.Fails ? 12345 : c.Value) << c.Text;
  }
}

TEST(StringRef, IntegerParsingChecksTheTargetWidth) {
  std::uint8_t small = 0;
  EXPECT_FALSE(StringRef("255").getAsInteger(10, small));
  EXPECT_EQ(small, 255);
  // 256 is a valid number but one too large for eight bits; it must be refused rather than wrapped
  // to 0. Negative text is refused for an unsigned target as well.
  EXPECT_TRUE(StringRef("256").getAsInteger(10, small));
  EXPECT_TRUE(StringRef("-1").getAsInteger(10, small));
  std::int8_t signedSmall = 0;
  // The signed range is lopsided: -128 fits and 128 does not.
  EXPECT_FALSE(StringRef("-128").getAsInteger(10, signedSmall));
  EXPECT_EQ(signedSmall, -128);
  EXPECT_TRUE(StringRef("128").getAsInteger(10, signedSmall));
  std::uint64_t wide = 0;
  // This value exceeds the signed 64-bit range, so an unsigned target cannot be served by parsing
  // into a signed integer first.
  EXPECT_FALSE(StringRef("18446744073709551615").getAsInteger(10, wide));
  EXPECT_EQ(wide, UINT64_MAX);
  EXPECT_TRUE(StringRef("18446744073709551616").getAsInteger(10, wide));
}

TEST(StringLiteral, IsAConstantStringRef) {
  static constexpr StringLiteral names[] = {"math.absf", "math.absi"};
  // Evaluated at compile time, so the length must be a constant; it is 9, without the terminator.
  static_assert(names[0].size() == 9);
  EXPECT_EQ(names[1], StringRef("math.absi"));
  EXPECT_EQ(StringRef(names[0]).str(), "math.absf");
}

} // namespace
