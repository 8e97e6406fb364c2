// Tokens of the IR text and the lexer that cuts a source buffer into them. Positions are
// pointers into the buffer, which the caller keeps alive.
#pragma once

#include <oskel/Compiler.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::asmtext {

// Sixteen bytes, so that a token is returned in registers.
class Token {
public:
  enum Kind : uint8_t {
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
    return kind == bare_identifier && getSpelling() == word;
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
  explicit Lexer(std::string_view buffer)
      : buffer(buffer), cur(buffer.data()), lineStart(buffer.data()) {}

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
  Token lexIdentifier(const char *start);
  Token lexPrefixedIdentifier(const char *start, Token::Kind kind);
  Token lexNumber(const char *start);
  Token lexString(const char *start);
  bool atEnd() const { return cur == buffer.data() + buffer.size(); }

  std::string_view buffer;
  const char *cur;
  std::string errorMessage;
  const char *errorLoc = nullptr;
  const char *lineStart;
  unsigned line = 1;
};

namespace charclass {
// Character classes of the lexer, one table lookup per character.
enum CharClass : uint8_t { kIdentifierChar = 1, kSuffixChar = 2 };
struct CharClassTable {
  uint8_t bits[256] = {};
  constexpr CharClassTable() {
    for (int c = 0; c < 256; ++c) {
      bool ident = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '$' || c == '.';
      bits[c] = uint8_t((ident ? kIdentifierChar | kSuffixChar : 0) | (c == '-' ? kSuffixChar : 0));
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
