// Output streams: the buffered raw_ostream interface and its string, vector, file and null sinks.
#pragma once

#include <oskel/Compiler.h>
#include <oskel/StringRef.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace oskel {

template <typename T> class SmallVectorImpl;

// A stream of characters into some sink. Writes collect in a buffer that goes to the sink when it
// fills or on flush(); unbuffered streams hand every write straight to the sink. tell() counts
// every character written through the stream, buffered or not. Integers print in decimal,
// floating-point values in their shortest form that reads back to the same value.
class OSKEL_EXPORT raw_ostream {
public:
  raw_ostream(const raw_ostream &) = delete;
  raw_ostream &operator=(const raw_ostream &) = delete;
  virtual ~raw_ostream();

  std::uint64_t tell() const { return Flushed + static_cast<std::uint64_t>(BufCur - BufStart); }

  raw_ostream &write(const char *ptr, std::size_t size) {
    if (OSKEL_LIKELY(static_cast<std::size_t>(BufEnd - BufCur) >= size)) {
      copySmall(BufCur, ptr, size);
      BufCur += size;
      return *this;
    }
    return writeSlow(ptr, size);
  }
  // Writes the first `size` (at most kBlock) characters of `block`, which has kBlock readable
  // bytes. With room for the whole block it goes in one fixed-size copy: the characters past
  // `size` land beyond the end of the text, where the next write covers them.
  static constexpr std::size_t kBlock = 16;
  raw_ostream &writeFromBlock(const char *block, std::size_t size) {
    if (OSKEL_LIKELY(static_cast<std::size_t>(BufEnd - BufCur) >= kBlock)) {
      std::memcpy(BufCur, block, kBlock);
      BufCur += size;
      return *this;
    }
    return write(block, size);
  }
  raw_ostream &write(unsigned char c) { return *this << static_cast<char>(c); }

  raw_ostream &operator<<(char c) {
    if (OSKEL_LIKELY(BufCur < BufEnd)) {
      *BufCur++ = c;
      return *this;
    }
    return writeSlow(&c, 1);
  }
  raw_ostream &operator<<(unsigned char c) { return *this << static_cast<char>(c); }
  raw_ostream &operator<<(signed char c) { return *this << static_cast<char>(c); }
  raw_ostream &operator<<(StringRef str) { return write(str.data(), str.size()); }
  raw_ostream &operator<<(std::string_view str) { return write(str.data(), str.size()); }
  raw_ostream &operator<<(const std::string &str) { return write(str.data(), str.size()); }
  raw_ostream &operator<<(const char *str) { return *this << StringRef(str); }

  raw_ostream &operator<<(int value) { return writeSigned(value); }
  raw_ostream &operator<<(long value) { return writeSigned(value); }
  raw_ostream &operator<<(long long value) { return writeSigned(value); }
  raw_ostream &operator<<(unsigned value) { return writeUnsigned(value); }
  raw_ostream &operator<<(unsigned long value) { return writeUnsigned(value); }
  raw_ostream &operator<<(unsigned long long value) { return writeUnsigned(value); }
  raw_ostream &operator<<(double value);
  raw_ostream &operator<<(float value);
  // Pointers print as 0x followed by lower-case hex digits.
  raw_ostream &operator<<(const void *ptr);

  // Lower-case hex digits with no prefix.
  raw_ostream &write_hex(std::uint64_t value);
  // Writes str with backslash escapes for '\\', '"', newline, tab and every byte outside printable
  // ASCII (as two upper-case hex digits).
  raw_ostream &write_escaped(StringRef str);
  // `count` spaces; an indentation up to kIndentChunk is one copy.
  raw_ostream &indent(unsigned count) {
    if (OSKEL_LIKELY(count <= kBlock))
      return writeFromBlock(kSpaces, count);
    if (count <= kIndentChunk)
      return write(kSpaces, count);
    return indentSlow(count);
  }

  void flush() {
    if (BufCur != BufStart)
      flushBuffer();
  }

  // Flushes the buffer unless `size` more characters fit in it (enlarging a buffer smaller than
  // that), so that the next `size` characters written can still be taken back. Unbuffered
  // streams are left as they are.
  void makeRoom(std::size_t size) {
    if (Unbuffered || static_cast<std::size_t>(BufEnd - BufCur) >= size)
      return;
    makeRoomSlow(size);
  }
  // Takes back the characters written after `position` (a value of tell()) when all of them are
  // still in the buffer, and says whether it did; nothing changes otherwise.
  bool takeBack(std::uint64_t position) {
    if (position < Flushed || position > tell())
      return false;
    BufCur = BufStart + (position - Flushed);
    return true;
  }

  // Gives the stream a buffer of the given size (the default when zero); flushes first.
  void SetBufferSize(std::size_t size = 0);
  void SetUnbuffered();
  std::size_t GetBufferSize() const { return static_cast<std::size_t>(BufEnd - BufStart); }

protected:
  explicit raw_ostream(bool unbuffered = false) : Unbuffered(unbuffered) {}

  // Hands size characters to the sink; called only with the buffer's content or unbuffered writes.
  virtual void write_impl(const char *ptr, std::size_t size) = 0;

private:
  // Text is written in short pieces: those copy with a few fixed-size moves (which overlap for
  // sizes between two powers of two) instead of a call into the C library.
  static void copySmall(char *to, const char *from, std::size_t size) {
    if (size >= 8 && size <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4 && size < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size > 0 && size < 4) {
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    } else if (size) {
      std::memcpy(to, from, size);
    }
  }
  static constexpr char kSpaces[] =
      "                                                                ";
  static constexpr unsigned kIndentChunk = sizeof(kSpaces) - 1;

  raw_ostream &writeSlow(const char *ptr, std::size_t size);
  raw_ostream &indentSlow(unsigned count);
  void makeRoomSlow(std::size_t size);
  raw_ostream &writeSigned(long long value);
  raw_ostream &writeUnsigned(unsigned long long value);
  raw_ostream &writeDecimalText(std::uint64_t magnitude, bool negative);
  void flushBuffer();
  void sendToSink(const char *ptr, std::size_t size);
  void releaseBuffer();

  char *BufStart = nullptr;
  char *BufEnd = nullptr;
  char *BufCur = nullptr;
  std::uint64_t Flushed = 0;
  bool Unbuffered;
};

// Appends to a std::string owned by the caller; unbuffered, so the string is always current.
class OSKEL_EXPORT raw_string_ostream : public raw_ostream {
public:
  explicit raw_string_ostream(std::string &target) : raw_ostream(true), Target(target) {}
  ~raw_string_ostream() override;

  // Flushes first, in case a buffer was given to the stream.
  std::string &str() {
    flush();
    return Target;
  }

private:
  void write_impl(const char *ptr, std::size_t size) override;

  std::string &Target;
};

// Appends to a character SmallVector owned by the caller; unbuffered.
class OSKEL_EXPORT raw_svector_ostream : public raw_ostream {
public:
  explicit raw_svector_ostream(SmallVectorImpl<char> &target) : raw_ostream(true), Target(target) {}
  ~raw_svector_ostream() override;

  // Flushes first, in case a buffer was given to the stream.
  StringRef str();

private:
  void write_impl(const char *ptr, std::size_t size) override;

  SmallVectorImpl<char> &Target;
};

// Writes to a C stdio file: one opened by path (truncated), or stdout/stderr. Write failures are
// remembered and reported by has_error(), never by aborting.
class OSKEL_EXPORT raw_fd_ostream : public raw_ostream {
public:
  // Opens path for writing; on failure ec is set and every write is dropped.
  raw_fd_ostream(StringRef path, std::error_code &ec);
  raw_fd_ostream(std::FILE *file, bool shouldClose, bool unbuffered = false);
  ~raw_fd_ostream() override;

  bool has_error() const { return static_cast<bool>(Error); }
  std::error_code error() const { return Error; }
  void clear_error() { Error = std::error_code(); }
  // Flushes and closes the file; later writes are dropped and flagged as errors.
  void close();

private:
  void write_impl(const char *ptr, std::size_t size) override;

  std::FILE *File = nullptr;
  bool ShouldClose = false;
  std::error_code Error;
};

// Discards everything; tell() still counts.
class OSKEL_EXPORT raw_null_ostream : public raw_ostream {
public:
  raw_null_ostream() : raw_ostream(true) {}
  ~raw_null_ostream() override;

private:
  void write_impl(const char *, std::size_t) override {}
};

// The process's standard output (buffered), standard error (unbuffered) and a discarding stream.
OSKEL_EXPORT raw_fd_ostream &outs();
OSKEL_EXPORT raw_fd_ostream &errs();
OSKEL_EXPORT raw_ostream &nulls();

} // namespace oskel
