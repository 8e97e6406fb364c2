// Tokens of the IR text and the lexer that cuts a source buffer into them. Positions are
// pointers into the buffer, which the caller keeps alive.
#pragma once

#include <oskel/Compiler.h>

#include <cassert>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::asmtext {

// Whether two texts are equal. Short ones (names, keywords) are compared with a few word loads,
// without a call.
inline bool sameText(std::string_view a, std::string_view b) {
  size_t n = a.size();
  if (n != b.size())
    return false;
  const char *p = a.data(), *q = b.data();
  auto load8 = [](const char *at) {
    uint64_t v;
    std::memcpy(&v, at, 8);
    return v;
  };
  auto load4 = [](const char *at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
  };
  if (n > 16)
    return std::memcmp(p, q, n) == 0;
  // Two loads that overlap in the middle cover every length from 8 to 16, and from 4 to 8.
  if (n >= 8)
    return load8(p) == load8(q) && load8(p + n - 8) == load8(q + n - 8);
  if (n >= 4)
    return load4(p) == load4(q) && load4(p + n - 4) == load4(q + n - 4);
  // The first, middle and last characters are every character of a text of one to three.
  return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
}

// Sixteen bytes, so that a token is returned in registers.
class Token {
public:
  // A full word, so that a token has no padding and copies as two words.
  enum Kind : uint32_t {
#define VORN_TOKEN(Name, Spelling) Name,
#include "TokenKinds.def"
  };

  Token() = default;
  // The lexer keeps every token shorter than 4 GiB.
  Token(Kind kind, std::string_view spelling)
      : start(spelling.data()), length(uint32_t(spelling.size())), kind(kind) {}

  Kind getKind() const { return kind; }
  bool is(Kind k) const { return kind == k; }
  bool isNot(Kind k) const { return kind != k; }
  std::string_view getSpelling() const { return std::string_view(start, length); }
  const char *getLoc() const { return start; }
  const char *getEndLoc() const { return start + length; }

  // A bare identifier with exactly this text.
  bool isKeyword(std::string_view word) const {
    return kind == bare_identifier && sameText(getSpelling(), word);
  }

  // Value of a decimal or 0x-hexadecimal integer token, or nullopt when it exceeds 64 bits.
  std::optional<uint64_t> getUInt64IntegerValue() const;

  // Decoded contents of a string token (escapes resolved); the lexer has validated them.
  std::string getStringValue() const;

  // The identifier after the sigil of a %, ^, #, ! or @ token; for @"..." the decoded string.
  std::string getSymbolName() const;

  static std::string_view kindName(Kind kind);

private:
  const char *start = nullptr;
  uint32_t length = 0;
  Kind kind = eof;
};

class Lexer {
public:
  // The byte after the buffer must be a readable NUL, as a std::string's contents have: it ends
  // the scans of blanks and names without a check of the end at every character.
  explicit Lexer(std::string_view text)
      : buffer(text.data() ? text : std::string_view("")), bufferEnd(buffer.data() + buffer.size()),
        longTokensPossible(buffer.size() > UINT32_MAX), cur(buffer.data()),
        lineStart(buffer.data()) {
    assert(buffer.data()[buffer.size()] == '\0' && "the buffer is followed by a NUL");
  }

  // The next token; an `error` token carries its reason in getErrorMessage().
  Token lex();

  // Restarts lexing at `ptr`, a position inside the buffer.
  void resetPointer(const char *ptr);
  const char *getPointer() const { return cur; }
  std::string_view getBuffer() const { return buffer; }
  const std::string &getErrorMessage() const { return errorMessage; }
  // Where the last error token points (may be inside the token, e.g. at a bad escape).
  const char *getErrorLoc() const { return errorLoc; }

  // The line the lexer is on, counted while it steps over line ends: the start of that line
  // (null when a restart went back past it), and its 1-based number (0 while unknown, after such
  // a restart; setLineNumber tells it again). Positions from getLineStart() to getPointer() are
  // on that line.
  const char *getLineStart() const { return lineStart; }
  unsigned getLineNumber() const { return line; }
  void setLineNumber(unsigned number) { line = number; }

private:
  Token makeError(const char *start, const char *at, std::string message);
  // The token of `kind` from `start` to the current position.
  Token makeToken(Token::Kind kind, const char *start);
  [[gnu::noinline, gnu::cold]] Token tokenTooLong(const char *start);
  // The error of a sigil without a name after it.
  [[gnu::noinline, gnu::cold]] Token missingName(const char *start, Token::Kind kind);
  Token lexIdentifier(const char *start);
  Token lexPrefixedIdentifier(const char *start, Token::Kind kind);
  Token lexNumber(const char *start);
  Token lexString(const char *start);
  // `@"..."`, after the '@': a symbol named by a string. Out of line, so that lex() passes every
  // other call on as its last act and saves no registers.
  [[gnu::noinline]] Token lexQuotedSymbol(const char *start);
  // The error of a character no token starts with, kept out of the lexer's hot path.
  [[gnu::noinline, gnu::cold]] Token lexUnexpected(const char *start, char c);
  bool atEnd() const { return cur == bufferEnd; }

  std::string_view buffer;
  const char *bufferEnd;
  // Whether a token can pass the 32 bits of its length; only a buffer past 4 GiB has one.
  bool longTokensPossible;
  const char *cur;
  std::string errorMessage;
  const char *errorLoc = nullptr;
  const char *lineStart;
  unsigned line = 1;
};

namespace charclass {
// Character classes of the lexer, one table lookup per character.
enum CharClass : uint8_t {
  kIdentifierChar = 1, // a bare identifier after its first character
  kSuffixChar = 2,     // a name after a sigil
  kBlank = 4,          // a blank other than a line end
  kIdentifierStart = 8 // the first character of a bare identifier
};
struct CharClassTable {
  uint8_t bits[256] = {};
  constexpr CharClassTable() {
    for (int c = 0; c < 256; ++c) {
      bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      bool ident = letter || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '.';
      bits[c] = uint8_t((ident ? kIdentifierChar | kSuffixChar : 0) | (c == '-' ? kSuffixChar : 0) |
                        (c == ' ' || c == '\t' || c == '\r' ? kBlank : 0) |
                        (letter || c == '_' ? kIdentifierStart : 0));
    }
  }
};
inline constexpr CharClassTable kCharClasses;
} // namespace charclass

// Characters of a bare identifier after the first, and of the name after a sigil.
inline bool isIdentifierChar(char c) {
  return charclass::kCharClasses.bits[static_cast<unsigned char>(c)] & charclass::kIdentifierChar;
}

} // namespace vorn::asmtext
