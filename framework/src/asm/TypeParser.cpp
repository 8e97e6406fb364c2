// Parsing of types: integers, index, floats, none, functions, vectors, tensors, buffers,
// aliases and dialect types.
#include "Parser.h"

#include <vorn/Dialect.h>

#include <limits>

namespace vorn::asmtext {

using oskel::failure;
using oskel::ParseResult;
using oskel::SMLoc;
using oskel::success;

namespace {

// Reads type text into types of the context. parseNonFunctionType takes a keyword or a '!' name
// and passes on to parseShapedType or parseExtendedType where needed; parseFunctionType takes the
// parenthesised form, and nested types are reached through parseType. Where tokens do not match
// the grammar, as in "4x8xf32", or an arrow shows that a list belonged to a function type,
// resetToken moves the lexer to another place in the text and reading goes on from there. Integer
// and float keywords are kept in the parser state once read.
struct FloatKeyword {
  std::string_view keyword;
  Type (*get)(VORNContext *);
};

const FloatKeyword kFloatKeywords[] = {
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor)                                                  \
  {Keyword, [](VORNContext *context) -> Type { return Class::get(context); }},
#include <vorn/FloatTypes.def>
};

bool allDigits(std::string_view s) {
  if (s.empty())
    return false;
  for (char c : s)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// "i32", "si8", "ui64": an integer type keyword, whatever its width.
bool isIntegerKeyword(std::string_view s) {
  if (s.size() > 1 && s[0] == 'i' && allDigits(s.substr(1)))
    return true;
  return s.size() > 2 && (s.substr(0, 2) == "si" || s.substr(0, 2) == "ui") &&
         allDigits(s.substr(2));
}

} // namespace

bool Parser::startsType() const {
  const Token &tok = getToken();
  switch (tok.getKind()) {
  case Token::l_paren:
  case Token::exclamation_identifier:
    return true;
  case Token::bare_identifier: {
    std::string_view s = tok.getSpelling();
    if (s == "index" || s == "none" || s == "vector" || s == "tensor" || s == "buffer")
      return true;
    for (const FloatKeyword &f : kFloatKeywords)
      if (f.keyword == s)
        return true;
    // The width is not judged here: "i0" still starts a type, so a caller that goes on to parse it
    // gets the error about its width.
    return isIntegerKeyword(s);
  }
  default:
    return false;
  }
}

ParseResult Parser::parseTypeList(oskel::SmallVectorImpl<Type> &types) {
  return parseCommaSeparatedList(Delimiter::None, [&]() -> ParseResult {
    Type t = parseType();
    if (!t)
      return failure();
    types.push_back(t);
    return success();
  });
}

Type Parser::parseFunctionType() {
  // Function types nest through their inputs and results, so each level takes a guard that can
  // refuse to go deeper.
  DepthGuard guard(*this);
  if (guard.failed())
    return Type();
  oskel::SmallVector<Type, 4> inputs, results;
  if (parseCommaSeparatedList(
          Delimiter::Paren,
          [&]() -> ParseResult {
            Type t = parseType();
            if (!t)
              return failure();
            inputs.push_back(t);
            return success();
          },
          "in function input types") ||
      parseToken(Token::arrow, "expected '->' in function type") ||
      parseFunctionResultTypes(results))
    return Type();
  return FunctionType::get(getContext(), inputs, results);
}

// Reads a list as results first and decides afterwards: only the token behind the closing
// parenthesis tells whether it was the input list of a function type. `results` has to come in
// empty, since that case clears it. In "(i32) -> (i64) -> f32" the list (i64) is read, the second
// arrow is seen, and the text from "(i64)" is read again as the one result, so arrows group to the
// right.
ParseResult Parser::parseFunctionResultTypes(oskel::SmallVectorImpl<Type> &results) {
  if (getToken().is(Token::l_paren)) {
    // "(i32) -> i32" as a result is a function type, not a result list.
    const char *start = getToken().getLoc();
    DepthGuard guard(*this);
    if (guard.failed())
      return failure();
    consumeToken();
    if (consumeIf(Token::r_paren)) {
      if (getToken().is(Token::arrow)) {
        resetToken(start);
        Type t = parseFunctionType();
        if (!t)
          return failure();
        results.push_back(t);
      }
      return success();
    }
    if (parseTypeList(results) ||
        parseToken(Token::r_paren, "expected ')' in function result types"))
      return failure();
    if (getToken().is(Token::arrow)) {
      results.clear();
      resetToken(start);
      Type t = parseFunctionType();
      if (!t)
        return failure();
      results.push_back(t);
    }
    return success();
  }
  Type t = parseNonFunctionType();
  if (!t)
    return failure();
  results.push_back(t);
  return success();
}

// Returns null in two cases that the caller has to tell apart: text that is no such keyword,
// without a message, and a width out of range, already reported. The keyword token is left for the
// caller to consume.
Type Parser::parseIntegerOrFloatKeyword(std::string_view s) {
  for (const FloatKeyword &f : kFloatKeywords)
    if (f.keyword == s)
      return f.get(getContext());
  IntegerType::SignednessSemantics signedness = IntegerType::Signless;
  std::string_view digits;
  if (s.size() > 1 && s[0] == 'i' && allDigits(s.substr(1))) {
    digits = s.substr(1);
  } else if (s.size() > 2 && s.substr(0, 2) == "si" && allDigits(s.substr(2))) {
    signedness = IntegerType::Signed;
    digits = s.substr(2);
  } else if (s.size() > 2 && s.substr(0, 2) == "ui" && allDigits(s.substr(2))) {
    signedness = IntegerType::Unsigned;
    digits = s.substr(2);
  } else {
    return Type();
  }
  uint64_t width = 0;
  for (char c : digits) {
    width = width * 10 + unsigned(c - '0');
    // Stop before the sum can wrap; the limit check below reports it.
    if (width > IntegerType::kMaxWidth)
      break;
  }
  // Leading zeros are accepted, so "i0032" is i32, while "i0" and "i00" are refused. Past this
  // point the width fits unsigned.
  if (width == 0 || width > IntegerType::kMaxWidth) {
    emitError("integer width must be between 1 and " + std::to_string(IntegerType::kMaxWidth) +
              " bits");
    return Type();
  }
  return IntegerType::get(getContext(), unsigned(width), signedness);
}

Type Parser::parseNonFunctionType() {
  const Token &tok = getToken();
  if (tok.is(Token::exclamation_identifier))
    return parseExtendedType();
  if (tok.isNot(Token::bare_identifier)) {
    emitWrongTokenError("expected a type");
    return Type();
  }
  std::string_view s = tok.getSpelling();
  // A file tends to repeat one type: compare with the last keyword before hashing.
  if (state.lastKeywordType && sameText(s, state.lastKeyword)) {
    consumeToken();
    return state.lastKeywordType;
  }
  // Filled below with integer and float keywords; "index", "none" and the shaped types have their
  // own branches. Of three i32 in a row the first fills the table, the second finds it there and
  // sets lastKeyword, and the third matches lastKeyword.
  if (Type *cached = state.keywordTypes.find(s)) {
    Type t = *cached;
    state.lastKeyword = s;
    state.lastKeywordType = t;
    consumeToken();
    return t;
  }
  if (s == "index") {
    consumeToken();
    return IndexType::get(getContext());
  }
  if (s == "none") {
    consumeToken();
    return NoneType::get(getContext());
  }
  if (s == "vector" || s == "tensor" || s == "buffer") {
    consumeToken();
    return parseShapedType(s);
  }
  // A malformed integer width is reported by parseIntegerOrFloatKeyword itself.
  Type t = parseIntegerOrFloatKeyword(s);
  if (t) {
    bool inserted;
    state.keywordTypes.insert(s, inserted) = t;
    consumeToken();
    return t;
  }
  if (!isIntegerKeyword(s))
    emitError("expected a type, got '" + std::string(s) + "'");
  return Type();
}

// Stops at the first token that is no dimension and leaves it as the start of the element type, so
// "f32" alone gives an empty list. "4x8xf32" lexes as 4 and x8xf32; lexing again after the 'x'
// gives 8 and xf32, then f32, which ends the loop.
ParseResult Parser::parseDimensionList(oskel::SmallVectorImpl<std::int64_t> &dims,
                                       bool allowDynamic) {
  // Dimensions lex as an integer or '?' followed by an identifier starting with 'x'
  // ("4x8xf32" is "4", "x8xf32"); each 'x' is stepped over by relexing after it.
  while (true) {
    Token tok = getToken();
    std::int64_t dim;
    if (tok.is(Token::question)) {
      if (!allowDynamic) {
        emitError("dynamic dimensions are not allowed here");
        return failure();
      }
      dim = ShapedType::kDynamic;
      consumeToken();
    } else if (tok.is(Token::integer)) {
      std::string_view spelling = tok.getSpelling();
      // "0x4xf32" lexes as the hex number "0x4": it is the dimension 0 followed by "x4xf32".
      if (spelling.size() > 1 && (spelling[1] == 'x' || spelling[1] == 'X')) {
        dims.push_back(0);
        // Lexing again just after the '0' of "0x4xf32" gives "x4xf32", and again after its 'x'
        // gives 4 for the next round.
        resetToken(tok.getLoc() + 1);
        // An uppercase 'X' gets this far and is refused here, as the separator is a lowercase 'x'.
        if (getToken().isNot(Token::bare_identifier) || getToken().getSpelling()[0] != 'x')
          return emitError("expected 'x' in a dimension list");
        resetToken(getToken().getLoc() + 1);
        continue;
      }
      auto value = tok.getUInt64IntegerValue();
      // A dimension must fit the signed 64-bit sizes of shaped types.
      if (!value || *value > uint64_t(std::numeric_limits<std::int64_t>::max()))
        return emitError("dimension is too large");
      dim = std::int64_t(*value);
      consumeToken();
    } else {
      return success();
    }
    dims.push_back(dim);
    const Token &next = getToken();
    // The two tokens must touch, so "4 x8" is an error.
    if (next.isNot(Token::bare_identifier) || next.getSpelling()[0] != 'x' ||
        next.getLoc() != tok.getEndLoc())
      return emitWrongTokenError("expected 'x' in a dimension list");
    resetToken(next.getLoc() + 1);
  }
}

Type Parser::parseShapedType(std::string_view keyword) {
  DepthGuard guard(*this);
  if (guard.failed())
    return Type();
  if (parseToken(Token::less, "expected '<' after '" + std::string(keyword) + "'"))
    return Type();
  bool unranked = false;
  oskel::SmallVector<std::int64_t, 4> dims;
  // Kept, like elementLoc below, for checks that run only after the closing '>' has been read.
  SMLoc dimsLoc = getLoc();
  if (keyword == "tensor" && getToken().is(Token::star)) {
    const char *end = getToken().getEndLoc();
    consumeToken();
    if (getToken().isNot(Token::bare_identifier) || getToken().getSpelling()[0] != 'x' ||
        getToken().getLoc() != end) {
      emitWrongTokenError("expected 'x' after '*' in an unranked tensor type");
      return Type();
    }
    resetToken(getToken().getLoc() + 1);
    unranked = true;
  } else if (parseDimensionList(dims, keyword != "vector")) {
    return Type();
  }
  SMLoc elementLoc = getLoc();
  Type element = parseType();
  if (!element)
    return Type();
  if (parseToken(Token::greater, "expected '>' to close the " + std::string(keyword) + " type"))
    return Type();
  if (keyword == "vector") {
    if (!element.isIntOrIndexOrFloat()) {
      emitError(elementLoc, "vector elements must be integers, index or floats");
      return Type();
    }
    // Only a vector refuses a 0; "tensor<0xf32>" is accepted. Dynamic sizes were already refused
    // by parseDimensionList.
    for (std::int64_t d : dims)
      if (d == 0) {
        emitError(dimsLoc, "vector dimensions must be positive");
        return Type();
      }
    return VectorType::get(dims, element);
  }
  if (oskel::isa<FunctionType>(element)) {
    emitError(elementLoc, "a function type cannot be a " + std::string(keyword) + " element");
    return Type();
  }
  if (keyword == "tensor")
    return unranked ? Type(UnrankedTensorType::get(element))
                    : Type(RankedTensorType::get(dims, element));
  return BufferType::get(dims, element);
}

} // namespace vorn::asmtext

#include "OperationParser.h"

namespace vorn::asmtext {

// A name without a dot is an alias; one with a dot belongs to the dialect named before the first
// dot. In "!my.ptr<i32>" the namespace is "my" and the dialect reads on from "ptr<i32>".
Type Parser::parseExtendedType() {
  oskel::SMLoc loc = getLoc();
  const char *start = getToken().getLoc();
  std::string_view spelling = getToken().getSpelling().substr(1);
  size_t dot = spelling.find('.');
  if (dot == std::string_view::npos) {
    // Only aliases already in the state are found, so a definition has to be read before its use.
    auto it = state.typeAliases.find(std::string(spelling));
    if (it == state.typeAliases.end()) {
      emitError(loc, "undefined type alias '!" + std::string(spelling) + "'");
      return Type();
    }
    consumeToken();
    return it->second;
  }
  std::string ns(spelling.substr(0, dot));
  Dialect *dialect = getContext()->getLoadedDialect(ns);
  if (!dialect) {
    emitError(loc, "dialect '" + ns + "' is not loaded, so its type cannot be read");
    return Type();
  }
  // Counted so that the general message below appears only when the dialect reported nothing
  // itself.
  unsigned errorsBefore = state.numErrors;
  // Skips the '!', the namespace and the dot: for "!my.ptr", dot is 2 and the offset of 4 lands on
  // 'p'.
  Type t = state.owner->parseDialectType(dialect, start + 1 + dot + 1);
  if (!t && state.numErrors == errorsBefore)
    emitError(loc, "dialect '" + ns + "' could not read the type");
  return t;
}

} // namespace vorn::asmtext
