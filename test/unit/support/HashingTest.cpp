// xxh3_64bits against the xxHash library itself, whole and in pieces, and the uniquing hash
// helpers.
#include <oskel/Hashing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>
#include <xxhash.h>

using oskel::ArrayRef;

namespace {

std::vector<std::uint8_t> bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return out;
}

TEST(Xxh3, EmptyInputGivesTheDocumentedDigest) {
  // XXH3_64bits of zero bytes with seed 0, as published with the algorithm.
  EXPECT_EQ(oskel::xxh3_64bits(ArrayRef<std::uint8_t>()), 0x2D06800538D394C2ULL);
  EXPECT_EQ(oskel::xxh3_64bits(ArrayRef<std::uint8_t>()), XXH3_64bits(nullptr, 0));
}

TEST(Xxh3, MatchesTheLibraryAcrossLengthClasses) {
  // The algorithm switches code paths at 3, 8, 16, 128 and 240 bytes.
  for (std::size_t n : {1u, 3u, 4u, 8u, 9u, 16u, 17u, 128u, 129u, 240u, 241u, 1000u}) {
    std::vector<std::uint8_t> data = bytes(n);
    EXPECT_EQ(oskel::xxh3_64bits(data), XXH3_64bits(data.data(), data.size())) << n << " bytes";
  }
}

TEST(Xxh3, LongInputsMatchTheLibrary) {
  // Long inputs run the vector loop of the processor's widest unit: stripes of 64 bytes, blocks
  // of 1024, and a last partial stripe.
  for (std::size_t n : {241u, 1023u, 1024u, 1025u, 4096u + 63u, 65536u + 1u, 1u << 20}) {
    std::vector<std::uint8_t> data = bytes(n);
    EXPECT_EQ(oskel::xxh3_64bits(data), XXH3_64bits(data.data(), data.size())) << n << " bytes";
  }
}

// Splits the bytes into update calls: equal pieces of `piece` bytes, or pieces of seeded random
// sizes up to 3000 when `piece` is 0.
std::uint64_t streamed(const std::vector<std::uint8_t> &data, std::size_t piece) {
  oskel::Xxh3Stream stream;
  std::mt19937 gen(unsigned(data.size()));
  for (std::size_t at = 0; at < data.size();) {
    std::size_t len = piece ? piece : std::size_t(gen() % 3001);
    len = std::min(len, data.size() - at);
    stream.update(ArrayRef<std::uint8_t>(data.data() + at, len));
    at += len;
  }
  return stream.digest();
}

TEST(Xxh3Stream, EverySplitGivesTheDigestOfTheWhole) {
  // Lengths on both sides of each change of code path and of the stream's 256-byte buffer.
  for (std::size_t n :
       {0u,   1u,   3u,   4u,   8u,   9u,    16u,   17u,   128u,  129u,        240u,   241u,
        255u, 256u, 257u, 511u, 512u, 1023u, 1024u, 1025u, 5000u, 16384u + 8u, 100000u}) {
    std::vector<std::uint8_t> data = bytes(n);
    std::uint64_t whole = oskel::xxh3_64bits(data);
    for (std::size_t piece : {0u, 1u, 7u, 64u, 255u, 256u, 1000u, 1024u, 16384u, 200000u})
      EXPECT_EQ(streamed(data, piece), whole) << n << " bytes in pieces of " << piece;
  }
}

TEST(Xxh3Stream, DigestSoFarLeavesTheStreamGoing) {
  std::vector<std::uint8_t> data = bytes(3000);
  oskel::Xxh3Stream stream;
  EXPECT_EQ(stream.digest(), oskel::xxh3_64bits(ArrayRef<std::uint8_t>()));
  stream.update(ArrayRef<std::uint8_t>(data.data(), 1500));
  EXPECT_EQ(stream.digest(), oskel::xxh3_64bits(ArrayRef<std::uint8_t>(data.data(), 1500)));
  stream.update(ArrayRef<std::uint8_t>());
  stream.update(ArrayRef<std::uint8_t>(data.data() + 1500, 1500));
  EXPECT_EQ(stream.digest(), oskel::xxh3_64bits(data));
}

TEST(Xxh3, EightAndSixteenBytesOfKnownText) {
  const std::string eight = "abcdefgh";
  const std::string sixteen = "0123456789abcdef";
  EXPECT_EQ(oskel::xxh3_64bits(oskel::StringRef(eight)), XXH3_64bits(eight.data(), 8));
  EXPECT_EQ(oskel::xxh3_64bits(oskel::StringRef(sixteen)), XXH3_64bits(sixteen.data(), 16));
  // The seed is zero: the seeded entry point with seed 0 agrees, seed 1 does not.
  EXPECT_EQ(oskel::xxh3_64bits(oskel::StringRef(sixteen)),
            XXH3_64bits_withSeed(sixteen.data(), 16, 0));
  EXPECT_NE(oskel::xxh3_64bits(oskel::StringRef(sixteen)),
            XXH3_64bits_withSeed(sixteen.data(), 16, 1));
}

TEST(Xxh3, EveryByteMatters) {
  std::vector<std::uint8_t> data = bytes(16);
  std::uint64_t base = oskel::xxh3_64bits(data);
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::vector<std::uint8_t> changed = data;
    changed[i] ^= 1;
    EXPECT_NE(oskel::xxh3_64bits(changed), base) << "byte " << i;
  }
}

TEST(HashCombine, OrderAndEveryValueMatter) {
  EXPECT_EQ(oskel::hash_combine(1, 2, 3), oskel::hash_combine(1, 2, 3));
  EXPECT_NE(oskel::hash_combine(1, 2), oskel::hash_combine(2, 1));
  EXPECT_NE(oskel::hash_combine(1, 2, 3), oskel::hash_combine(1, 2, 4));
  EXPECT_NE(oskel::hash_combine(0), oskel::hash_combine(0, 0));
}

TEST(HashCombine, StringsHashByContentNotAddress) {
  std::string a = "fastmath";
  std::string b = "fast";
  b += "math";
  EXPECT_EQ(oskel::hash_value(oskel::StringRef(a)), oskel::hash_value(oskel::StringRef(b)));
  EXPECT_EQ(oskel::hash_combine(oskel::StringRef(a), 7), oskel::hash_combine(b, 7));
  // The bytes include embedded NULs.
  EXPECT_NE(oskel::hash_value(oskel::StringRef("a\0b", 3)),
            oskel::hash_value(oskel::StringRef("a")));
}

TEST(HashCombine, RangesIncludeTheirLength) {
  std::vector<int> empty;
  std::vector<int> zeros{0, 0};
  std::vector<int> zero{0};
  std::unordered_set<std::size_t> seen{oskel::hash_value(ArrayRef<int>(empty)),
                                       oskel::hash_value(ArrayRef<int>(zero)),
                                       oskel::hash_value(ArrayRef<int>(zeros))};
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(oskel::hash_combine_range(zeros.begin(), zeros.end()),
            oskel::hash_value(ArrayRef<int>(zeros)));
}

enum class Kind { A, B };

struct Key {
  int Id;
  const void *Owner;
};
} // namespace

// Found by argument-dependent lookup from inside hash_combine.
namespace {
std::size_t hash_value(const Key &key) { return oskel::hash_combine(key.Id, key.Owner); }

TEST(HashCombine, FindsUserHashValueAndHashesEnumsAndPointers) {
  int owner = 0;
  Key k1{1, &owner};
  Key k2{2, &owner};
  EXPECT_NE(oskel::hash_combine(k1), oskel::hash_combine(k2));
  EXPECT_EQ(oskel::hash_combine(k1, Kind::A), oskel::hash_combine(Key{1, &owner}, Kind::A));
  EXPECT_NE(oskel::hash_combine(Kind::A), oskel::hash_combine(Kind::B));
  EXPECT_NE(oskel::hash_value(&owner), oskel::hash_value(&k1));
}

TEST(HashCombine, FloatsHashByBitPattern) {
  // +0 and -0 compare equal but are distinct constants to a uniquer.
  EXPECT_NE(oskel::hash_value(0.0), oskel::hash_value(-0.0));
  EXPECT_NE(oskel::hash_value(0.0f), oskel::hash_value(-0.0f));
  EXPECT_EQ(oskel::hash_value(1.5), oskel::hash_value(1.5));
}

} // namespace
