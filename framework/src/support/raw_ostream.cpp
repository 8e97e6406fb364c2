// Buffer management, number formatting and the sinks of the output streams.
#include <oskel/SmallVector.h>
#include <oskel/raw_ostream.h>

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <string>

namespace oskel {

static constexpr std::size_t DefaultBufferSize = 4096;

raw_ostream::~raw_ostream() {
  // Derived sinks flush in their own destructors; what is left here has nowhere to go.
  releaseBuffer();
}

void raw_ostream::releaseBuffer() {
  delete[] BufStart;
  BufStart = BufEnd = BufCur = nullptr;
}

void raw_ostream::sendToSink(const char *ptr, std::size_t size) {
  Flushed += size;
  write_impl(ptr, size);
}

void raw_ostream::flushBuffer() {
  std::size_t pending = static_cast<std::size_t>(BufCur - BufStart);
  BufCur = BufStart;
  sendToSink(BufStart, pending);
}

raw_ostream &raw_ostream::writeSlow(const char *ptr, std::size_t size) {
  if (Unbuffered) {
    flush();
    if (size)
      sendToSink(ptr, size);
    return *this;
  }
  if (!BufStart) {
    SetBufferSize();
    return write(ptr, size);
  }
  flush();
  // A write at least as large as the buffer skips it rather than being copied in pieces.
  if (size >= GetBufferSize()) {
    sendToSink(ptr, size);
    return *this;
  }
  std::memcpy(BufCur, ptr, size);
  BufCur += size;
  return *this;
}

void raw_ostream::SetBufferSize(std::size_t size) {
  flush();
  releaseBuffer();
  if (size == 0)
    size = DefaultBufferSize;
  BufStart = new char[size];
  BufCur = BufStart;
  BufEnd = BufStart + size;
  Unbuffered = false;
}

void raw_ostream::makeRoomSlow(std::size_t size) {
  if (GetBufferSize() < size)
    SetBufferSize(size < DefaultBufferSize ? DefaultBufferSize : size);
  else
    flush();
}

void raw_ostream::SetUnbuffered() {
  flush();
  releaseBuffer();
  Unbuffered = true;
}

namespace {

// The hundred two-digit pairs "00" to "99": digits come out two at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = char('0' + i / 10);
    pairs[2 * i + 1] = char('0' + i % 10);
  }
  return pairs;
}();

constexpr auto kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t p = 1;
  for (std::uint64_t &power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

// The number of decimal digits of `value` (one for zero): the binary length times log10(2)
// gives the count or one less, which one comparison settles.
unsigned decimalLength(std::uint64_t value) {
  value |= 1;
  unsigned guess = (unsigned(std::bit_width(value)) * 1233) >> 12;
  return guess + (value >= kPowersOfTen[guess]);
}

// Writes the digits of `value` so that the last one lands just before `end`. Most numbers fit
// 32 bits, whose divisions are the cheaper ones.
template <typename UInt> char *writeDigitPairs(char *end, UInt value) {
  while (value >= 100) {
    unsigned pair = unsigned(value % 100);
    value /= 100;
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * pair], 2);
  }
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * unsigned(value)], 2);
  } else {
    *--end = char('0' + unsigned(value));
  }
  return end;
}

// Writes `value` in decimal from `out` on, preceded by '-' when `negative`; returns the end.
char *writeDecimal(char *out, std::uint64_t value, bool negative) {
  if (negative)
    *out++ = '-';
  char *end = out + decimalLength(value);
  char *low = end;
  // The digits past the low 32 bits' worth go first, eight at a time from the right.
  while (value > 0xFFFFFFFFu) {
    std::uint64_t high = value / 100000000;
    char *next = low - 8;
    std::memset(next, '0', 8);
    writeDigitPairs(low, std::uint32_t(value - high * 100000000));
    low = next;
    value = high;
  }
  writeDigitPairs(low, std::uint32_t(value));
  return end;
}

} // namespace

// The longest number, a sign and twenty digits, written into the buffer or beside it.
static constexpr std::size_t kMaxDecimal = 21;

raw_ostream &raw_ostream::writeDecimalText(std::uint64_t magnitude, bool negative) {
  if (OSKEL_LIKELY(static_cast<std::size_t>(BufEnd - BufCur) >= kMaxDecimal)) {
    BufCur = writeDecimal(BufCur, magnitude, negative);
    return *this;
  }
  char digits[kMaxDecimal];
  char *end = writeDecimal(digits, magnitude, negative);
  return write(digits, static_cast<std::size_t>(end - digits));
}

raw_ostream &raw_ostream::writeSigned(long long value) {
  // The magnitude in unsigned arithmetic: negating the smallest value would overflow.
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  return writeDecimalText(value < 0 ? 0 - magnitude : magnitude, value < 0);
}

raw_ostream &raw_ostream::writeUnsigned(unsigned long long value) {
  return writeDecimalText(value, false);
}

raw_ostream &raw_ostream::operator<<(double value) {
  char digits[32];
  auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), value);
  (void)ec;
  return write(digits, static_cast<std::size_t>(end - digits));
}

raw_ostream &raw_ostream::operator<<(float value) {
  char digits[32];
  auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), value);
  (void)ec;
  return write(digits, static_cast<std::size_t>(end - digits));
}

raw_ostream &raw_ostream::operator<<(const void *ptr) {
  *this << "0x";
  return write_hex(reinterpret_cast<std::uintptr_t>(ptr));
}

raw_ostream &raw_ostream::write_hex(std::uint64_t value) {
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), value, 16);
  (void)ec;
  return write(digits, static_cast<std::size_t>(end - digits));
}

raw_ostream &raw_ostream::write_escaped(StringRef str) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  for (char c : str) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
    case '\\':
      *this << '\\' << '\\';
      break;
    case '"':
      *this << '\\' << '"';
      break;
    case '\n':
      *this << '\\' << 'n';
      break;
    case '\t':
      *this << '\\' << 't';
      break;
    default:
      if (byte >= 0x20 && byte < 0x7f)
        *this << c;
      else
        *this << '\\' << hexDigits[byte >> 4] << hexDigits[byte & 15];
    }
  }
  return *this;
}

raw_ostream &raw_ostream::indentSlow(unsigned count) {
  while (count > kIndentChunk) {
    write(kSpaces, kIndentChunk);
    count -= kIndentChunk;
  }
  return write(kSpaces, count);
}

raw_string_ostream::~raw_string_ostream() { flush(); }

void raw_string_ostream::write_impl(const char *ptr, std::size_t size) { Target.append(ptr, size); }

raw_svector_ostream::~raw_svector_ostream() { flush(); }

void raw_svector_ostream::write_impl(const char *ptr, std::size_t size) {
  Target.append(ptr, ptr + size);
}

StringRef raw_svector_ostream::str() {
  flush();
  return StringRef(Target.data(), Target.size());
}

raw_fd_ostream::raw_fd_ostream(StringRef path, std::error_code &ec) {
  std::string name = path.str();
  File = std::fopen(name.c_str(), "wb");
  if (!File) {
    // errno is the only report the C library gives; fall back to a generic I/O error.
    int code = errno ? errno : EIO;
    ec = std::error_code(code, std::generic_category());
    Error = ec;
    return;
  }
  ec = std::error_code();
  ShouldClose = true;
}

raw_fd_ostream::raw_fd_ostream(std::FILE *file, bool shouldClose, bool unbuffered)
    : raw_ostream(unbuffered), File(file), ShouldClose(shouldClose) {}

raw_fd_ostream::~raw_fd_ostream() {
  if (File)
    close();
}

void raw_fd_ostream::close() {
  flush();
  if (!File)
    return;
  if (ShouldClose) {
    if (std::fclose(File) != 0 && !Error)
      Error = std::error_code(EIO, std::generic_category());
  } else if (std::fflush(File) != 0 && !Error) {
    Error = std::error_code(EIO, std::generic_category());
  }
  File = nullptr;
}

void raw_fd_ostream::write_impl(const char *ptr, std::size_t size) {
  // With no open file the characters are dropped; the error says so.
  if (!File) {
    if (!Error)
      Error = std::error_code(EBADF, std::generic_category());
    return;
  }
  if (std::fwrite(ptr, 1, size, File) != size && !Error)
    Error = std::error_code(EIO, std::generic_category());
  // stderr carries diagnostics: they must not wait in the C library's buffer.
  if (File == stderr)
    std::fflush(File);
}

raw_null_ostream::~raw_null_ostream() = default;

raw_fd_ostream &outs() {
  static raw_fd_ostream stream(stdout, false);
  return stream;
}

raw_fd_ostream &errs() {
  static raw_fd_ostream stream(stderr, false, true);
  return stream;
}

raw_ostream &nulls() {
  static raw_null_ostream stream;
  return stream;
}

} // namespace oskel
