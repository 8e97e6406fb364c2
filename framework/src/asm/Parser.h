// The recursive-descent parser of the IR text: shared state of one parse (lexer, aliases,
// nesting depth, value scopes) and the parsing of types, attributes, locations and operations.
// Nesting of regions, types and attributes is limited to kMaxNestingDepth levels so that hostile
// input gets an error instead of exhausting the stack.
#pragma once

#include "FlatMap.h"
#include "Lexer.h"

#include <vorn/BuiltinAttributes.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Diagnostics.h>
#include <vorn/Location.h>
#include <vorn/asm/SourceMgr.h>

#include <oskel/LogicalResult.h>
#include <oskel/SMLoc.h>
#include <oskel/STLFunctionalExtras.h>

#include <string>
#include <unordered_map>

namespace vorn::asmtext {

inline constexpr unsigned kMaxNestingDepth = 256;

class OperationParser;

struct ParserState {
  ParserState(const SourceBuffer &buffer, VORNContext *context)
      : buffer(buffer), context(context), lex(buffer.getContents()) {
    tok = lex.lex();
  }

  const SourceBuffer &buffer;
  VORNContext *context;
  Lexer lex;
  Token tok;
  StringAttr filename;
  std::unordered_map<std::string, Type> typeAliases;
  std::unordered_map<std::string, Attribute> attrAliases;
  // Keyword types seen so far ("f32", "i64", "index"), so that each is looked up once.
  FlatMap<std::string_view, Type, StringViewHash> keywordTypes;
  std::string_view lastKeyword;
  Type lastKeywordType;
  unsigned depth = 0;
  unsigned numErrors = 0;
  // The operation parser of this parse, which hands dialect hooks their parser object.
  OperationParser *owner = nullptr;
};

class Parser {
public:
  explicit Parser(ParserState &state) : state(state) {}

  VORNContext *getContext() const { return state.context; }
  const Token &getToken() const { return state.tok; }
  void consumeToken() { state.tok = state.lex.lex(); }
  bool consumeIf(Token::Kind kind) {
    if (state.tok.isNot(kind))
      return false;
    consumeToken();
    return true;
  }
  // Restarts lexing at `ptr` and reads the token there.
  void resetToken(const char *ptr) {
    state.lex.resetPointer(ptr);
    consumeToken();
  }
  oskel::SMLoc getLoc() const { return oskel::SMLoc::getFromPointer(state.tok.getLoc()); }

  // The file:line:column location of a position in the buffer.
  Location getEncodedLoc(oskel::SMLoc loc);
  InFlightDiagnostic emitError(oskel::SMLoc loc, std::string_view message);
  InFlightDiagnostic emitError(std::string_view message) { return emitError(getLoc(), message); }
  // Reports `message` at the current token, or the lexer's own reason when that token is bad.
  InFlightDiagnostic emitWrongTokenError(std::string_view message);
  // Inline at every caller: the expected token is the usual case, and one more call per token
  // would cost as much as the check.
  [[gnu::always_inline]] oskel::ParseResult parseToken(Token::Kind kind, std::string_view message) {
    if (consumeIf(kind))
      return oskel::success();
    return emitWrongTokenError(message);
  }

  // Counts one nesting level for its lifetime; `failed()` once the limit is passed (reported).
  class DepthGuard {
  public:
    explicit DepthGuard(Parser &parser)
        : parser(parser), tooDeep(++parser.state.depth > kMaxNestingDepth) {
      if (tooDeep) [[unlikely]]
        parser.reportTooDeep();
    }
    ~DepthGuard() { --parser.state.depth; }
    bool failed() const { return tooDeep; }

  private:
    Parser &parser;
    bool tooDeep;
  };

  enum class Delimiter {
    None,
    Paren,
    Square,
    LessGreater,
    Brace,
    OptionalParen,
    OptionalSquare,
    OptionalLessGreater,
    OptionalBrace
  };
  // Reads `element` separated by commas, inside the delimiters when given; an empty list is
  // allowed. Optional delimiters that are absent read nothing.
  oskel::ParseResult parseCommaSeparatedList(Delimiter delimiter,
                                             oskel::function_ref<oskel::ParseResult()> element,
                                             std::string_view context = "");

  // Types. parseType reports and returns null on failure.
  Type parseType() {
    if (getToken().is(Token::l_paren))
      return parseFunctionType();
    return parseNonFunctionType();
  }
  Type parseNonFunctionType();
  oskel::ParseResult parseTypeList(oskel::SmallVectorImpl<Type> &types);
  // `(t, ...) -> results` after the '(' has not yet been read.
  Type parseFunctionType();
  // A function result list: one non-function type, or a parenthesized list.
  oskel::ParseResult parseFunctionResultTypes(oskel::SmallVectorImpl<Type> &results);
  // An optional type that starts here; null (unreported) when no type starts here.
  bool startsType() const;
  // Dimensions then 'x' element type, as in "4x?xf32"; `allowDynamic` admits '?'.
  oskel::ParseResult parseDimensionList(oskel::SmallVectorImpl<std::int64_t> &dims,
                                        bool allowDynamic);

  // Attributes; `type` is the expected type, or null.
  Attribute parseAttribute(Type type = Type());
  bool startsAttribute() const;
  oskel::ParseResult parseAttributeDict(NamedAttrList &attrs);
  Attribute parseDenseElements(Type type);
  // Trailing `loc(...)`; absent keeps `loc` unchanged.
  oskel::ParseResult parseOptionalTrailingLocation(Location &loc);
  oskel::ParseResult parseLocationInstance(Location &loc);

  // Names: bare identifiers and keywords (also i32, true, ...), strings.
  bool isCurrentTokenAKeyword() const;
  oskel::ParseResult parseKeywordText(std::string &out, std::string_view message);

  ParserState &state;

private:
  // The error of a nesting level past the limit, made once, at the innermost level that passed.
  [[gnu::noinline, gnu::cold]] void reportTooDeep();
  Type parseIntegerOrFloatKeyword(std::string_view spelling);
  Type parseShapedType(std::string_view keyword);
  Type parseExtendedType();
  Attribute parseExtendedAttr(Type type);
  Attribute parseNumberAttr(Type type, bool negative, oskel::SMLoc loc);
  Attribute checkDense(Attribute attr, oskel::SMLoc loc, Type type);
};

} // namespace vorn::asmtext
