// The lexer of the IR text.
#include "Lexer.h"

#include <cstring>

namespace vorn::asmtext {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexValue(char c) {
  if (isDigit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return c - 'A' + 10;
}
static_assert(Token::eof == 0 && Token::vertical_bar < 256, "kinds fit the table's bytes");
// The kinds of the tokens that are one character, indexed by that character; 0 (end of file, which
// no character makes) elsewhere. '-' is left out: it may start "->".
struct PunctuationTable {
  uint8_t kinds[256] = {};
  constexpr PunctuationTable() {
#define VORN_TOKEN(Name, Spelling)                                                                 \
  if (std::string_view(Spelling).size() == 1 && Spelling[0] != '-')                                \
    kinds[static_cast<unsigned char>(Spelling[0])] = uint8_t(Token::Name);
#include "TokenKinds.def"
  }
};
constexpr PunctuationTable kPunctuation;
// The kinds of the tokens that a sigil starts, indexed by the sigil; 0 elsewhere.
struct SigilTable {
  uint8_t kinds[256] = {};
  constexpr SigilTable() {
    kinds[uint8_t('%')] = Token::percent_identifier;
    kinds[uint8_t('^')] = Token::caret_identifier;
    kinds[uint8_t('#')] = Token::hash_identifier;
    kinds[uint8_t('!')] = Token::exclamation_identifier;
    kinds[uint8_t('@')] = Token::at_identifier;
  }
};
constexpr SigilTable kSigils;

uint8_t classOf(char c) { return charclass::kCharClasses.bits[static_cast<unsigned char>(c)]; }
// Characters of a name after %, ^, #, ! and @: identifier characters and '-'.
bool isSuffixChar(char c) {
  return charclass::kCharClasses.bits[static_cast<unsigned char>(c)] & charclass::kSuffixChar;
}

std::string decodeString(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    char e = body[++i];
    switch (e) {
    case 'n':
      out += '\n';
      break;
    case 't':
      out += '\t';
      break;
    case '"':
    case '\\':
      out += e;
      break;
    default:
      out += static_cast<char>(hexValue(e) * 16 + hexValue(body[i + 1]));
      ++i;
      break;
    }
  }
  return out;
}

} // namespace

std::string_view Token::kindName(Kind kind) {
  switch (kind) {
#define VORN_TOKEN(Name, Spelling)                                                                 \
  case Name:                                                                                       \
    return Spelling;
#include "TokenKinds.def"
  }
  return "token";
}

std::optional<uint64_t> Token::getUInt64IntegerValue() const {
  std::string_view s = getSpelling();
  uint64_t value = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    for (char c : s.substr(2)) {
      // Sixteen hex digits is the most that fits.
      if (value >> 60)
        return std::nullopt;
      value = value * 16 + hexValue(c);
    }
    return value;
  }
  for (char c : s) {
    uint64_t digit = c - '0';
    // value * 10 + digit must stay within 64 bits.
    if (value > (UINT64_MAX - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string Token::getStringValue() const {
  std::string_view spelling = getSpelling();
  if (spelling.size() < 2)
    return std::string();
  return decodeString(spelling.substr(1, spelling.size() - 2));
}

std::string Token::getSymbolName() const {
  std::string_view s = getSpelling().substr(1);
  if (!s.empty() && s.front() == '"' && s.size() >= 2)
    return decodeString(s.substr(1, s.size() - 2));
  return std::string(s);
}

void Lexer::resetPointer(const char *ptr) {
  if (ptr >= cur) {
    // Forward: count the line ends stepped over.
    for (const char *p = cur; p < ptr;) {
      const void *nl = std::memchr(p, '\n', size_t(ptr - p));
      if (!nl)
        break;
      p = static_cast<const char *>(nl) + 1;
      if (line)
        ++line;
      lineStart = p;
    }
  } else if (!lineStart || ptr < lineStart) {
    // Back past the line start: the line is found again at the next line end or on request.
    lineStart = nullptr;
    line = 0;
  }
  cur = ptr;
}

Token Lexer::makeError(const char *start, const char *at, std::string message) {
  errorMessage = std::move(message);
  errorLoc = at;
  // A token has 32 bits for its length.
  size_t length = size_t(cur - start) <= UINT32_MAX ? size_t(cur - start) : 0;
  return Token(Token::error, std::string_view(start, length));
}

Token Lexer::tokenTooLong(const char *start) {
  return makeError(start, start, "token is longer than 4 GiB");
}

Token Lexer::makeToken(Token::Kind kind, const char *start) {
  // A token has 32 bits for its length.
  if (longTokensPossible && size_t(cur - start) > UINT32_MAX) [[unlikely]]
    return tokenTooLong(start);
  return Token(kind, std::string_view(start, cur - start));
}

inline Token Lexer::lexIdentifier(const char *start) {
  // The NUL after the buffer ends the name.
  const char *p = cur;
  while (isIdentifierChar(*p))
    ++p;
  cur = p;
  return makeToken(Token::bare_identifier, start);
}

inline Token Lexer::lexPrefixedIdentifier(const char *start, Token::Kind kind) {
  // The NUL after the buffer ends the name.
  const char *p = cur;
  while (isSuffixChar(*p))
    ++p;
  cur = p;
  if (cur == start + 1) [[unlikely]]
    return missingName(start, kind);
  return makeToken(kind, start);
}

Token Lexer::lex() {
  const char *end = bufferEnd;
  while (true) {
    // Blanks in a loop of their own, on a local pointer (stores through `cur` could alias the
    // characters); the NUL after the buffer ends them. Every line end outside a token passes
    // here: strings and comments stop before one.
    const char *p = cur;
    while (true) {
      while (classOf(*p) & charclass::kBlank)
        ++p;
      if (*p != '\n')
        break;
      ++p;
      if (line)
        ++line;
      lineStart = p;
    }
    cur = p;
    if (cur == end)
      return Token(Token::eof, std::string_view(cur, 0));
    const char *start = cur;
    char c = *cur++;
    // The usual starts first, on plain branches that predict better than the switch's jump.
    if (classOf(c) & charclass::kIdentifierStart)
      return lexIdentifier(start);
    // "@" followed by a quote names a symbol by a string; the other sigils take a name.
    if (uint8_t kind = kSigils.kinds[static_cast<unsigned char>(c)];
        kind && !(c == '@' && cur != end && *cur == '"'))
      return lexPrefixedIdentifier(start, Token::Kind(kind));
    // A one-character token by table: one load and a branch instead of the switch's jump.
    if (uint8_t kind = kPunctuation.kinds[static_cast<unsigned char>(c)])
      return Token(Token::Kind(kind), std::string_view(start, 1));
    switch (c) {
    case '/':
      if (cur != end && *cur == '/') {
        while (cur != end && *cur != '\n')
          ++cur;
        continue;
      }
      return lexUnexpected(start, c);
    case '-':
      if (cur != end && *cur == '>') {
        ++cur;
        return Token(Token::arrow, std::string_view(start, 2));
      }
      return Token(Token::minus, std::string_view(start, 1));
    case '"':
      return lexString(start);
    case '@':
      return lexQuotedSymbol(start);
    default:
      if (isDigit(c))
        return lexNumber(start);
      return lexUnexpected(start, c);
    }
  }
}

Token Lexer::lexQuotedSymbol(const char *start) {
  ++cur;
  Token str = lexString(cur - 1);
  if (str.is(Token::error))
    return Token(Token::error, std::string_view(start, str.getSpelling().size() + 1));
  return makeToken(Token::at_identifier, start);
}

Token Lexer::lexUnexpected(const char *start, char c) {
  if (c == '\0')
    return makeError(start, start, "unexpected NUL character in the source");
  if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
    char buf[8];
    static const char digits[] = "0123456789abcdef";
    buf[0] = digits[(static_cast<unsigned char>(c) >> 4) & 15];
    buf[1] = digits[static_cast<unsigned char>(c) & 15];
    return makeError(start, start,
                     std::string("unexpected byte 0x") + std::string(buf, 2) + " in the source");
  }
  return makeError(start, start, std::string("unexpected character '") + c + "'");
}

Token Lexer::missingName(const char *start, Token::Kind kind) {
  static constexpr std::string_view what[] = {"a value", "a block", "an attribute", "a type",
                                              "a symbol"};
  size_t index = kind == Token::percent_identifier       ? 0
                 : kind == Token::caret_identifier       ? 1
                 : kind == Token::hash_identifier        ? 2
                 : kind == Token::exclamation_identifier ? 3
                                                         : 4;
  return makeError(start, start,
                   "expected " + std::string(what[index]) + " name after '" + *start + "'");
}

Token Lexer::lexNumber(const char *start) {
  const char *end = bufferEnd;
  if (*start == '0' && cur != end && (*cur == 'x' || *cur == 'X') && cur + 1 != end &&
      isHexDigit(cur[1])) {
    ++cur;
    while (cur != end && isHexDigit(*cur))
      ++cur;
    return makeToken(Token::integer, start);
  }
  const char *p = cur;
  while (p != end && isDigit(*p))
    ++p;
  cur = p;
  if (cur == end || *cur != '.')
    return makeToken(Token::integer, start);
  ++cur;
  while (cur != end && isDigit(*cur))
    ++cur;
  if (cur != end && (*cur == 'e' || *cur == 'E')) {
    const char *exp = cur + 1;
    if (exp != end && (*exp == '+' || *exp == '-'))
      ++exp;
    if (exp != end && isDigit(*exp)) {
      cur = exp;
      while (cur != end && isDigit(*cur))
        ++cur;
    }
  }
  return makeToken(Token::floatliteral, start);
}

Token Lexer::lexString(const char *start) {
  const char *end = bufferEnd;
  while (true) {
    if (cur == end || *cur == '\n' || *cur == '\r')
      return makeError(start, start, "unterminated string literal: expected '\"'");
    char c = *cur++;
    if (c == '"')
      return makeToken(Token::string, start);
    if (c == '\0')
      return makeError(start, cur - 1, "unexpected NUL character in string literal");
    if (c != '\\')
      continue;
    const char *escape = cur - 1;
    if (cur != end && (*cur == 'n' || *cur == 't' || *cur == '"' || *cur == '\\')) {
      ++cur;
      continue;
    }
    if (cur + 1 < end && isHexDigit(cur[0]) && isHexDigit(cur[1])) {
      cur += 2;
      continue;
    }
    if (cur != end && *cur != '\n')
      ++cur;
    return makeError(start, escape, "invalid escape sequence in string literal");
  }
}

} // namespace vorn::asmtext
