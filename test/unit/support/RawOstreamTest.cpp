// Output streams: tell() over buffered and unbuffered sinks, number formatting, escapes, files.
#include <oskel/SmallVector.h>
#include <oskel/raw_ostream.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

using oskel::raw_ostream;
using oskel::raw_string_ostream;
using oskel::StringRef;

namespace {

// A buffered sink that records what reached it, to tell buffering from loss.
class RecordingStream : public raw_ostream {
public:
  // The size passed here decides when characters spill into Sink, which is what most tests using
  // this class vary.
  explicit RecordingStream(std::size_t bufferSize) { SetBufferSize(bufferSize); }
  // The flush has to happen in this destructor: once the base destructor runs, Sink is gone and
  // virtual calls no longer reach write_impl.
  ~RecordingStream() override { flush(); }
  std::string Sink;
  unsigned SinkCalls = 0;

private:
  // Runs only when the stream hands characters on, so comparing Sink with tell() shows how much is
  // still held in the buffer.
  void write_impl(const char *ptr, std::size_t size) override {
    Sink.append(ptr, size);
    ++SinkCalls;
  }
};

TEST(RawOstream, TellCountsBufferedAndFlushedCharacters) {
  RecordingStream os(8);
  os << "abc";
  // All three characters are still in the eight-byte buffer, so tell() is already 3 while Sink
  // stays empty.
  EXPECT_EQ(os.tell(), 3u);
  EXPECT_EQ(os.Sink, "");
  // Eight more characters bring the total to 11, more than the buffer holds; the position must
  // count both the part that went out and the part still held.
  os << "defghij" << 'k';
  EXPECT_EQ(os.tell(), 11u);
  // A single write of 25 characters is larger than the whole buffer, and moves the position from
  // 11 to 36.
  os.write("0123456789012345678901234", 25);
  EXPECT_EQ(os.tell(), 36u);
  os.flush();
  EXPECT_EQ(os.Sink, "abcdefghijk0123456789012345678901234");
  // Flushing moves characters from the buffer to the sink but must not change the position.
  EXPECT_EQ(os.tell(), 36u);
  // From here on writes reach Sink without a flush: the two characters take its size from 36 to 38
  // at once.
  os.SetUnbuffered();
  os << "xy";
  EXPECT_EQ(os.Sink.size(), 38u);
  EXPECT_EQ(os.tell(), 38u);
}

TEST(RawOstream, WritesAcrossTheBufferBoundaryArriveInOrder) {
  // With four bytes of buffer and pieces of up to six characters, some writes fit, some straddle
  // the end and some exceed the buffer.
  RecordingStream os(4);
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // Length and letter both follow i, so a lost or swapped piece changes the text: i = 10 writes
    // "kkk" and then 10.
    std::string piece(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26));
    os << piece << i;
    expected += piece + std::to_string(i);
  }
  os.flush();
  EXPECT_EQ(os.Sink, expected);
  EXPECT_EQ(os.tell(), expected.size());
}

TEST(RawOstream, PiecesOfEveryShortLengthArriveWhole) {
  // Short pieces copy by fixed-size moves; every length up to past two of them must arrive whole,
  // at every offset into the buffer.
  RecordingStream os(64);
  std::string expected;
  // The leading dots shift where the following pieces start in the buffer.
  for (std::size_t offset = 0; offset < 8; ++offset) {
    expected += std::string(offset, '.');
    os << std::string(offset, '.');
    for (std::size_t n = 0; n <= 40; ++n) {
      std::string piece;
      // The letters depend on both n and i, so a dropped or shifted character is visible: n = 3
      // gives "DEF".
      for (std::size_t i = 0; i < n; ++i)
        piece += static_cast<char>('A' + (n + i) % 26);
      os.write(piece.data(), piece.size());
      expected += piece;
    }
  }
  os.flush();
  EXPECT_EQ(os.Sink, expected);
}

TEST(RawOstream, PrefixesOfABlockArriveWholeNearTheBufferEnd) {
  // A block copies whole when it fits: the characters past the prefix must never reach the sink,
  // neither when the buffer fills after them nor when a write takes back to before them.
  char block[raw_ostream::kBlock];
  for (std::size_t i = 0; i < sizeof(block); ++i)
    block[i] = static_cast<char>('a' + i);
  // Small sizes make the buffer fill again and again, so the same prefix lengths meet its end at
  // many different distances.
  for (std::size_t bufferSize : {1, 15, 16, 17, 40}) {
    RecordingStream os(bufferSize);
    std::string expected;
    for (int round = 0; round < 4; ++round)
      for (std::size_t n = 0; n <= raw_ostream::kBlock; ++n) {
        // The whole block has to be readable even when n is small, since more than n characters
        // may be copied; only the first n count as written.
        os.writeFromBlock(block, n);
        // The bar directly follows the prefix, so any character of the block beyond n that leaked
        // out would appear before it.
        os << '|';
        expected.append(block, n) += '|';
        EXPECT_EQ(os.tell(), expected.size());
      }
    // Of the three characters written next, the call tries to keep only the first. Whether it can
    // depends on the buffer size: if they have already gone to the sink it returns false and all
    // three must stay, so the expected text follows the answer.
    std::uint64_t mark = os.tell();
    os.writeFromBlock(block, 3);
    if (os.takeBack(mark + 1))
      expected.append(block, 1);
    else
      expected.append(block, 3);
    os.flush();
    EXPECT_EQ(os.Sink, expected) << "buffer of " << bufferSize;
  }
}

TEST(RawOstream, IntegersWrittenIntoTheBufferAndBesideIt) {
  // With room in the buffer digits go straight into it; near its end they take the slow path.
  const long long signedValues[] = {0,
                                    7,
                                    -1,
                                    99,
                                    -100,
                                    123456789,
                                    std::numeric_limits<long long>::min(),
                                    std::numeric_limits<long long>::max()};
  // The largest value here has 20 digits, and the lowest signed one takes 20 characters with its
  // sign, so these are the longest texts an integer of 64 bits needs.
  const unsigned long long unsignedValues[] = {0, 9, 10, 4294967296ULL,
                                               std::numeric_limits<unsigned long long>::max()};
  // Four bytes cannot hold the longer numbers at all, 24 and 25 run full repeatedly, and 4096
  // holds the whole output without a flush.
  for (std::size_t bufferSize : {4, 24, 25, 4096}) {
    RecordingStream os(bufferSize);
    std::string expected;
    for (int round = 0; round < 3; ++round) {
      for (long long v : signedValues) {
        os << v << ' ';
        expected += std::to_string(v) + ' ';
      }
      for (unsigned long long v : unsignedValues) {
        os << v << ',';
        expected += std::to_string(v) + ',';
      }
    }
    // Checked before the flush, so the position must be right while part of the text may still be
    // buffered.
    EXPECT_EQ(os.tell(), expected.size());
    os.flush();
    EXPECT_EQ(os.Sink, expected) << "buffer of " << bufferSize;
  }
}

TEST(RawOstream, TakeBackDropsOnlyWhatIsStillBuffered) {
  RecordingStream os(16);
  os << "abc";
  // The mark is 3. Going back to it discards "defg", and the next character is written in its
  // place, giving "abcX".
  std::uint64_t mark = os.tell();
  os << "defg";
  EXPECT_TRUE(os.takeBack(mark));
  EXPECT_EQ(os.tell(), mark);
  os << "X";
  // Past the end, or before what the sink already has: refused, and nothing changes.
  EXPECT_FALSE(os.takeBack(os.tell() + 1));
  os.flush();
  EXPECT_EQ(os.Sink, "abcX");
  os << "yz";
  // The mark of 3 now lies before the four characters already in the sink, which cannot be
  // recalled. The position therefore stays at 4 + 2 = 6 and "yz" survives.
  EXPECT_FALSE(os.takeBack(mark));
  EXPECT_EQ(os.tell(), 6u);
  os.flush();
  EXPECT_EQ(os.Sink, "abcXyz");

  std::string target;
  raw_string_ostream unbuffered(target);
  unbuffered << "ab";
  // Both characters are already in the target, so going back to 1 is refused; going back to the
  // current position drops nothing and succeeds.
  EXPECT_FALSE(unbuffered.takeBack(1));
  EXPECT_TRUE(unbuffered.takeBack(unbuffered.tell()));
  EXPECT_EQ(target, "ab");
}

TEST(RawOstream, MakeRoomKeepsTheNextWritesInTheBuffer) {
  RecordingStream os(8);
  os << "abcdef";
  // Two more fit: nothing moves.
  os.makeRoom(2);
  EXPECT_EQ(os.Sink, "");
  // Four do not: the buffer goes to the sink first.
  os.makeRoom(4);
  EXPECT_EQ(os.Sink, "abcdef");
  // The buffer is empty after the move to the sink and the position is 6. The four characters then
  // fit without a flush, which is why they can still be taken back.
  std::uint64_t mark = os.tell();
  os << "ghij";
  EXPECT_EQ(os.Sink, "abcdef");
  EXPECT_TRUE(os.takeBack(mark));
  // More than the whole buffer: it grows, keeping what was written.
  os << "kl";
  os.makeRoom(100);
  EXPECT_GE(os.GetBufferSize(), 100u);
  // The mark is 8, after "abcdef" and "kl". All 100 characters must stay in the buffer for the way
  // back to succeed, which is what the call for room promised.
  mark = os.tell();
  std::string long100(100, 'm');
  os << long100;
  EXPECT_TRUE(os.takeBack(mark));
  os << "n";
  os.flush();
  EXPECT_EQ(os.Sink, "abcdefkln");
  // Six characters, then "kl" and "n"; neither "ghij" nor the hundred letters count any longer.
  EXPECT_EQ(os.tell(), 9u);
}

TEST(RawOstream, StringStreamIsAlwaysCurrentAndCountsOnlyItsOwnWrites) {
  std::string target = "prefix:";
  raw_string_ostream os(target);
  // The seven characters already in the target are not the stream's own, so the position starts at
  // zero.
  EXPECT_EQ(os.tell(), 0u);
  os << "x" << 12;
  // No flush comes before this check: the string is current after each write.
  EXPECT_EQ(target, "prefix:x12");
  EXPECT_EQ(os.tell(), 3u);
  // The addresses are compared because str() must hand back the target itself, not a copy.
  EXPECT_EQ(&os.str(), &target);
}

TEST(RawOstream, VectorStream) {
  oskel::SmallVector<char, 16> buffer;
  oskel::raw_svector_ostream os(buffer);
  os << "n=" << -5;
  EXPECT_EQ(os.str(), "n=-5");
  EXPECT_EQ(os.tell(), 4u);
}

// The parameter is deduced, so the value keeps its exact type and selects the matching operator<<;
// a float is not widened to double on the way. No flush is needed, since the string stream writes
// straight into out.
std::string print(auto value) {
  std::string out;
  raw_string_ostream os(out);
  os << value;
  return out;
}

TEST(RawOstream, IntegersAtTheirLimits) {
  EXPECT_EQ(print(0), "0");
  EXPECT_EQ(print(-1), "-1");
  EXPECT_EQ(print(std::numeric_limits<int>::min()), "-2147483648");
  EXPECT_EQ(print(std::numeric_limits<long long>::min()), "-9223372036854775808");
  EXPECT_EQ(print(std::numeric_limits<unsigned long long>::max()), "18446744073709551615");
  EXPECT_EQ(print(std::numeric_limits<unsigned>::max()), "4294967295");
  // An unsigned char prints as a character, like char, and not as the number 65.
  EXPECT_EQ(print(static_cast<unsigned char>('A')), "A");
  EXPECT_EQ(print('z'), "z");
}

TEST(RawOstream, IntegersAtEveryChangeOfDigitCount) {
  // Each power of ten and its neighbours, on both sides of 32 bits and of the sign: a count of
  // digits off by one or a group of digits without its zeros shows here.
  unsigned long long power = 1;
  // In the last round power is 10^19. The multiplication after it wraps, which is defined for
  // unsigned types, and the wrapped value is never used.
  for (int digits = 1; digits <= 20; ++digits, power *= 10) {
    // For power = 1000 this tries 999, 1000, 1001 and 1999.
    for (unsigned long long v : {power - 1, power, power + 1, power * 2 - 1}) {
      if (digits == 20 && v != power)
        continue; // past the largest value
      EXPECT_EQ(print(v), std::to_string(v));
      // Only values that fit long long are tried signed. This also keeps the negation below from
      // overflowing, as s is never negative.
      if (v <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
        long long s = static_cast<long long>(v);
        EXPECT_EQ(print(s), std::to_string(s));
        EXPECT_EQ(print(-s), std::to_string(-s));
      }
    }
  }
  // These sit on both sides of 2^32 or have long runs of inner zeros: the product plus 5 is
  // 429496729600000005, whose zeros vanish if a group of digits is printed without padding.
  for (unsigned long long v : {4294967295ULL, 4294967296ULL, 100000000000000007ULL,
                               4294967296ULL * 100000000 + 5, 10000000000000000001ULL})
    EXPECT_EQ(print(v), std::to_string(v));
}

// Checks the text in two ways: it must equal what std::to_chars gives without a precision, which
// is the shortest form that reads back exactly, and parsing it must restore the same bits.
template <typename F> void expectShortestRoundTrip(F value) {
  std::string text = print(value);
  char expected[64];
  auto [end, ec] = std::to_chars(expected, expected + sizeof(expected), value);
  ASSERT_EQ(ec, std::errc());
  EXPECT_EQ(text, std::string(expected, end));
  // A NaN stops here, because its text does not carry all of its bits and the comparison below
  // could fail.
  if (std::isnan(value))
    return;
  F back{};
  auto [parsedEnd, parseEc] = std::from_chars(text.data(), text.data() + text.size(), back);
  ASSERT_EQ(parseEc, std::errc()) << text;
  // The parser must consume the whole text; stopping early would mean trailing characters that are
  // not part of the number.
  EXPECT_EQ(parsedEnd, text.data() + text.size()) << text;
  // Bytes are compared because == holds between 0.0 and -0.0 and would hide a lost sign.
  EXPECT_EQ(std::memcmp(&back, &value, sizeof(F)), 0) << text;
}

TEST(RawOstream, FloatsPrintShortestAndReadBackBitExact) {
  // Includes both zeros, the smallest subnormal double (5e-324), the smallest normal one, the
  // largest finite one and infinity.
  for (double d :
       {0.0, -0.0, 0.1, 1.0 / 3.0, 1e300, 5e-324, 2.2250738585072014e-308,
        std::numeric_limits<double>::max(), -123456.789, std::numeric_limits<double>::infinity()})
    expectShortestRoundTrip(d);
  // Widened to double, 0.1f would print as 0.10000000149011612, so the float instantiation has its
  // own values.
  for (float f : {0.1f, -0.0f, 16777216.0f, 1e-45f, std::numeric_limits<float>::max(), 3.14159f})
    expectShortestRoundTrip(f);
  expectShortestRoundTrip(std::numeric_limits<double>::quiet_NaN());
  // A float prints as the float it is, not as its widened double.
  EXPECT_EQ(print(0.1f), "0.1");
  EXPECT_EQ(print(0.5), "0.5");
  EXPECT_EQ(print(-0.0), "-0");
}

TEST(RawOstream, HexPointersEscapesAndIndent) {
  std::string out;
  raw_string_ostream os(out);
  // Hex output has no prefix and no padding, and uses lower-case letters; zero still prints one
  // digit.
  os.write_hex(0);
  os << ' ';
  os.write_hex(0xDEADbeefULL);
  os << ' ';
  os.write_hex(UINT64_MAX);
  EXPECT_EQ(out, "0 deadbeef ffffffffffffffff");
  out.clear();
  // Backslash and quote gain a backslash, newline and tab become \n and \t, and the other
  // unprintable bytes become a backslash with two upper-case hex digits. The byte 0xFF must not be
  // sign-extended into more digits.
  os.write_escaped(StringRef("a\\b\"c\nd\te\x01\x7f\xff", 12));
  EXPECT_EQ(out, "a\\\\b\\\"c\\nd\\te\\01\\7F\\FF");
  out.clear();
  os.indent(0);
  os.indent(70);
  EXPECT_EQ(out, std::string(70, ' '));
  out.clear();
  // The cast selects the overload for pointers, which prints the 0x prefix that write_hex leaves
  // out.
  os << static_cast<const void *>(nullptr);
  EXPECT_EQ(out, "0x0");
}

TEST(RawFdOstream, WritesAFileAndReportsOpenFailure) {
  std::string path = ::testing::TempDir() + "oskel_raw_fd_ostream_test.txt";
  {
    // The inner scope matters: the stream is destroyed at its end, so the buffered text is in the
    // file before it is opened for reading.
    std::error_code ec;
    oskel::raw_fd_ostream os(path, ec);
    ASSERT_FALSE(ec) << ec.message();
    os << "line " << 1 << '\n';
    os.write(std::string(10000, 'q').data(), 10000);
    EXPECT_EQ(os.tell(), 10007u);
    EXPECT_FALSE(os.has_error());
  }
  // Binary mode keeps the bytes as they are, without newline translation.
  std::FILE *f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string content;
  char chunk[4096];
  std::size_t n;
  // The 10007 bytes need several chunks; n is the number actually read, so a short last chunk
  // appends only its own bytes.
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
    content.append(chunk, n);
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(content, "line 1\n" + std::string(10000, 'q'));

  std::error_code ec;
  // The parent directories do not exist, so opening fails and ec is set. Writing to such a stream
  // must still be harmless: the text is lost and has_error() reports it after the flush.
  oskel::raw_fd_ostream bad(::testing::TempDir() + "no/such/dir/file.txt", ec);
  EXPECT_TRUE(ec);
  bad << "dropped";
  bad.flush();
  EXPECT_TRUE(bad.has_error());
}

} // namespace
