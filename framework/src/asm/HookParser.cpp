// The parser object that custom operation forms and dialect attribute and type hooks call.
#include "OperationParser.h"

#include <vorn/Interfaces.h>

namespace vorn::asmtext {

using oskel::failure;
using oskel::OptionalParseResult;
using oskel::ParseResult;
using oskel::SMLoc;
using oskel::StringRef;
using oskel::success;

InFlightDiagnostic HookParser::emitError(SMLoc loc, StringRef message) {
  return parser.emitError(loc, std::string_view(message));
}

// extraMessage is joined directly behind the closing quote, so it has to bring its own leading
// space or punctuation.
ParseResult HookParser::parseKeyword(StringRef word, StringRef extraMessage) {
  if (parser.getToken().isKeyword(std::string_view(word))) {
    parser.consumeToken();
    return success();
  }
  return parser.emitWrongTokenError("expected '" + word.str() + "'" + extraMessage.str());
}

// Failure here means that the word is absent: nothing was consumed and no error was emitted. A
// caller that passes this failure on as a parse error would fail without a message.
ParseResult HookParser::parseOptionalKeyword(StringRef word) {
  if (!parser.getToken().isKeyword(std::string_view(word)))
    return failure();
  parser.consumeToken();
  return success();
}

// On a match, keyword views the token's own spelling, not the entry in allowed, so the list may be
// temporary. Without a match keyword keeps its old value, nothing is consumed and no error is
// emitted.
ParseResult HookParser::parseOptionalKeyword(StringRef *keyword,
                                             oskel::ArrayRef<StringRef> allowed) {
  if (parser.getToken().isNot(Token::bare_identifier))
    return failure();
  std::string_view spelling = parser.getToken().getSpelling();
  for (StringRef word : allowed)
    if (std::string_view(word) == spelling) {
      *keyword = StringRef(spelling);
      parser.consumeToken();
      return success();
    }
  return failure();
}

// Accepts any bare identifier, so a caller that expects certain words must compare them itself,
// after the token is already gone. The overload with a list checks before consuming.
ParseResult HookParser::parseOptionalKeyword(StringRef *keyword) {
  if (parser.getToken().isNot(Token::bare_identifier))
    return failure();
  *keyword = StringRef(parser.getToken().getSpelling());
  parser.consumeToken();
  return success();
}

ParseResult HookParser::parseKeyword(StringRef *keyword) {
  if (parser.getToken().isNot(Token::bare_identifier))
    return parser.emitWrongTokenError("expected a keyword");
  *keyword = StringRef(parser.getToken().getSpelling());
  parser.consumeToken();
  return success();
}

// With a type given, a number does not look for its own ': type', so a colon after it remains for
// the custom form to read.
ParseResult HookParser::parseAttribute(Attribute &result, Type type) {
  result = parser.parseAttribute(type);
  return success(static_cast<bool>(result));
}

// There are three outcomes: no value when the token cannot begin an attribute, with nothing
// consumed, and otherwise the success or failure of a real parse. Callers must check for a value
// before they look at the result.
OptionalParseResult HookParser::parseOptionalAttribute(Attribute &result, Type type) {
  if (!parser.startsAttribute())
    return std::nullopt;
  return parseAttribute(result, type);
}

// Since the token is known to be a string, parseAttribute takes its string case and the cast below
// yields a StringAttr. Other attributes count as absent, not as an error.
OptionalParseResult HookParser::parseOptionalAttribute(StringAttr &result, Type type) {
  if (parser.getToken().isNot(Token::string))
    return std::nullopt;
  Attribute attr = parser.parseAttribute(type);
  if (!attr)
    return ParseResult(failure());
  result = oskel::dyn_cast<StringAttr>(attr);
  return ParseResult(success());
}

// True for an alias such as #a as well as for a dialect attribute such as #a.b, because both are
// the same kind of token; parseExtendedAttr separates them by the dot.
bool HookParser::startsAttributeAlias() { return parser.getToken().is(Token::hash_identifier); }

// A missing dictionary is a success that adds nothing, so the caller cannot tell it from an empty
// {}.
ParseResult HookParser::parseOptionalAttrDict(NamedAttrList &result) {
  if (parser.getToken().isNot(Token::l_brace))
    return success();
  return parser.parseAttributeDict(result);
}

// Once the word attributes has been consumed the dictionary is no longer optional, so this calls
// parseAttributeDict directly and not parseOptionalAttrDict, which would let the word stand alone.
ParseResult HookParser::parseOptionalAttrDictWithKeyword(NamedAttrList &result) {
  if (!parser.getToken().isKeyword("attributes"))
    return success();
  parser.consumeToken();
  return parser.parseAttributeDict(result);
}

ParseResult HookParser::parseType(Type &result) {
  result = parser.parseType();
  return success(static_cast<bool>(result));
}

OptionalParseResult HookParser::parseOptionalType(Type &result) {
  if (!parser.startsType())
    return std::nullopt;
  return parseType(result);
}

ParseResult HookParser::parseColonType(Type &result) {
  if (parser.parseToken(Token::colon, "expected ':'"))
    return failure();
  return parseType(result);
}

// The colon is required here. A form in which the types may be missing has to look for the colon
// itself before calling this.
ParseResult HookParser::parseColonTypeList(oskel::SmallVectorImpl<Type> &result) {
  if (parser.parseToken(Token::colon, "expected ':'"))
    return failure();
  return parser.parseTypeList(result);
}

ParseResult HookParser::parseTypeList(oskel::SmallVectorImpl<Type> &result) {
  return parser.parseTypeList(result);
}

ParseResult HookParser::parseDimensionList(oskel::SmallVectorImpl<std::int64_t> &dims,
                                           bool allowDynamic) {
  return parser.parseDimensionList(dims, allowDynamic);
}

// The sign is read separately, so the digits are checked as an unsigned magnitude against a limit
// that depends on it: 9223372036854775808 is accepted after a minus and refused without one.
ParseResult HookParser::parseInteger(std::int64_t &result) {
  bool negative = parser.consumeIf(Token::minus);
  if (parser.getToken().isNot(Token::integer))
    return parser.emitWrongTokenError("expected an integer");
  auto v = parser.getToken().getUInt64IntegerValue();
  uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  // The value must fit a signed 64-bit integer.
  if (!v || *v > limit)
    return parser.emitError("integer value too large");
  // The negation is done on unsigned values, where it wraps instead of overflowing. For a
  // magnitude of 2^63, 0 - *v is again 2^63, which converts to the smallest signed value.
  result = negative ? std::int64_t(0 - *v) : std::int64_t(*v);
  parser.consumeToken();
  return success();
}

// Takes no minus and allows the full unsigned 64-bit range, so it accepts values that the signed
// overload refuses.
ParseResult HookParser::parseInteger(std::uint64_t &result) {
  if (parser.getToken().isNot(Token::integer))
    return parser.emitWrongTokenError("expected an integer");
  auto v = parser.getToken().getUInt64IntegerValue();
  if (!v)
    return parser.emitError("integer value too large");
  result = *v;
  parser.consumeToken();
  return success();
}

// After a minus the integer is committed: the sign is consumed, so a missing number is an error
// and no longer an absent value. The width of the result follows from the spelling, and callers
// must extend or truncate it to the width they need.
OptionalParseResult HookParser::parseOptionalInteger(oskel::APInt &result) {
  const Token &tok = parser.getToken();
  bool negative = tok.is(Token::minus);
  if (tok.isNot(Token::integer) && !negative)
    return std::nullopt;
  if (negative)
    parser.consumeToken();
  if (parser.getToken().isNot(Token::integer))
    return ParseResult(parser.emitWrongTokenError("expected an integer after '-'"));
  std::string_view s = parser.getToken().getSpelling();
  unsigned radix = 10;
  if (s.size() > 2 && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  }
  // Four bits hold any decimal or hex digit, and the two spare bits leave room for a sign. 255
  // gets 3 * 4 + 2 = 14 bits and 0xFF gets 10, so the top bit is clear and the negation below
  // cannot overflow. A lone 5 gets 6 bits, 000101, and -5 becomes 111011.
  auto v = oskel::APInt::fromString(unsigned(s.size() * 4 + 2), s, radix);
  if (!v)
    return ParseResult(parser.emitError(v.getError()));
  result = *v;
  if (negative)
    result.negate();
  parser.consumeToken();
  return ParseResult(success());
}

// An integer token is accepted too, so 2 reads as 2.0. Decimal values with no exact double, such
// as 0.1, are rounded to the nearest one without an error.
ParseResult HookParser::parseFloat(double &result) {
  bool negative = parser.consumeIf(Token::minus);
  const Token &tok = parser.getToken();
  if (tok.isNot(Token::floatliteral) && tok.isNot(Token::integer))
    return parser.emitWrongTokenError("expected a floating-point number");
  oskel::APFloat value(oskel::APFloat::IEEEdouble());
  // The sign is put back into the text before the conversion, so that -0.0 keeps its sign bit.
  std::string text = (negative ? "-" : "") + std::string(tok.getSpelling());
  auto status = value.convertFromString(text, oskel::APFloat::rmNearestTiesToEven);
  if (!status)
    return parser.emitError(status.getError());
  result = value.convertToDouble();
  parser.consumeToken();
  return success();
}

ParseResult HookParser::parseString(std::string *result) {
  if (parser.getToken().isNot(Token::string))
    return parser.emitWrongTokenError("expected a string");
  *result = parser.getToken().getStringValue();
  parser.consumeToken();
  return success();
}

// Here an absent string is a failure without an error, whereas parseOptionalAttribute reports
// absence as no value.
ParseResult HookParser::parseOptionalString(std::string *result) {
  if (parser.getToken().isNot(Token::string))
    return failure();
  *result = parser.getToken().getStringValue();
  parser.consumeToken();
  return success();
}

ParseResult HookParser::parseSymbolName(StringAttr &result) {
  if (parser.getToken().isNot(Token::at_identifier))
    return parser.emitWrongTokenError("expected a symbol name ('@name')");
  result = StringAttr::get(parser.getContext(), parser.getToken().getSymbolName());
  parser.consumeToken();
  return success();
}

// Records the use without tying it to a value. That waits for resolveOperand, because a custom
// form often gives the types after all the operands.
ParseResult HookParser::parseOperand(UnresolvedOperand &result, bool allowResultNumber) {
  return parser.parseSSAUse(result, allowResultNumber);
}

OptionalParseResult HookParser::parseOptionalOperand(UnresolvedOperand &result,
                                                     bool allowResultNumber) {
  if (parser.getToken().isNot(Token::percent_identifier))
    return std::nullopt;
  return parseOperand(result, allowResultNumber);
}

namespace {
// The two enums are separate and even spell some members differently, Braces against Brace, so
// they are mapped case by case and not cast. A new delimiter needs a case here.
Parser::Delimiter toParserDelimiter(OpAsmParser::Delimiter d) {
  switch (d) {
  case OpAsmParser::Delimiter::None:
    return Parser::Delimiter::None;
  case OpAsmParser::Delimiter::Paren:
    return Parser::Delimiter::Paren;
  case OpAsmParser::Delimiter::Square:
    return Parser::Delimiter::Square;
  case OpAsmParser::Delimiter::LessGreater:
    return Parser::Delimiter::LessGreater;
  case OpAsmParser::Delimiter::Braces:
    return Parser::Delimiter::Brace;
  case OpAsmParser::Delimiter::OptionalParen:
    return Parser::Delimiter::OptionalParen;
  case OpAsmParser::Delimiter::OptionalSquare:
    return Parser::Delimiter::OptionalSquare;
  case OpAsmParser::Delimiter::OptionalLessGreater:
    return Parser::Delimiter::OptionalLessGreater;
  case OpAsmParser::Delimiter::OptionalBraces:
    return Parser::Delimiter::OptionalBrace;
  }
  // Reached only for a value that matches no case. There is no default label, so a compiler can
  // warn when an enumerator is left out.
  return Parser::Delimiter::None;
}
} // namespace

// Appends to result. A negative requiredOperandCount accepts any number of operands; zero or more
// demands exactly that many.
ParseResult HookParser::parseOperandList(oskel::SmallVectorImpl<UnresolvedOperand> &result,
                                         Delimiter delimiter, bool allowResultNumber,
                                         int requiredOperandCount) {
  SMLoc loc = parser.getLoc();
  // The caller may already hold operands from an earlier list. With 2 present, 3 required and 2
  // parsed, the check below compares 4 - 2 = 2 with 3 and reports the mismatch.
  size_t before = result.size();
  // Without delimiters an empty list is one that does not start with a value.
  if (delimiter == Delimiter::None && parser.getToken().isNot(Token::percent_identifier)) {
    if (requiredOperandCount > 0)
      return parser.emitWrongTokenError("expected a value ('%name')");
    return success();
  }
  if (parser.parseCommaSeparatedList(toParserDelimiter(delimiter), [&]() -> ParseResult {
        // The slot is added before it is parsed, so after a failure the last entry may be
        // incomplete and must not be used.
        result.emplace_back();
        return parser.parseSSAUse(result.back(), allowResultNumber);
      }))
    return failure();
  if (requiredOperandCount >= 0 && result.size() - before != size_t(requiredOperandCount))
    return parser.emitError(loc, "expected " + std::to_string(requiredOperandCount) +
                                     " operands, got " + std::to_string(result.size() - before));
  return success();
}

// A value is appended only on success, so result holds no null values from here.
ParseResult HookParser::resolveOperand(const UnresolvedOperand &operand, Type type,
                                       oskel::SmallVectorImpl<Value> &result) {
  Value v = parser.resolveSSAUse(operand, type);
  if (!v)
    return failure();
  result.push_back(v);
  return success();
}

// Falls back to nameLoc when the caller has no valid location, so the error still points into the
// text.
InFlightDiagnostic HookParser::emitOperandTypeCountMismatch(SMLoc loc, size_t operands,
                                                            size_t types) {
  return parser.emitError(loc.isValid() ? loc : nameLoc,
                          "number of operands and types do not match: got " +
                              std::to_string(operands) + " operands and " + std::to_string(types) +
                              " types");
}

// The sizes are compared before any operand is resolved, because the loop indexes both lists with
// one counter. If an operand fails, the values resolved before it remain in result.
ParseResult HookParser::resolveOperands(oskel::ArrayRef<UnresolvedOperand> operands,
                                        oskel::ArrayRef<Type> types, SMLoc loc,
                                        oskel::SmallVectorImpl<Value> &result) {
  if (operands.size() != types.size())
    return emitOperandTypeCountMismatch(loc, operands.size(), types.size());
  for (size_t i = 0; i < operands.size(); ++i)
    if (resolveOperand(operands[i], types[i], result))
      return failure();
  return success();
}

// Gives all operands the same type, so there is no count to compare, and an empty list succeeds.
ParseResult HookParser::resolveOperands(oskel::ArrayRef<UnresolvedOperand> operands, Type type,
                                        oskel::SmallVectorImpl<Value> &result) {
  for (const UnresolvedOperand &operand : operands)
    if (resolveOperand(operand, type, result))
      return failure();
  return success();
}

// The region methods here that accept a region end up in this one. The default dialect for the
// body is the one now in force, unless the operation is registered and has OpAsmOpInterface, which
// then supplies it. state is tested first because it can be null.
ParseResult HookParser::parseRegionWithDefaultDialect(Region &region,
                                                      oskel::ArrayRef<Argument> arguments) {
  oskel::StringRef defaultDialect = parser.getDefaultDialect();
  if (state && state->name.isRegistered())
    if (auto *table = state->name.getInterface<OpAsmOpInterface>())
      defaultDialect = table->getDefaultDialect();
  // The push happens even when the dialect does not change, so that it pairs with the pop. The
  // result is held in a local for the same reason: returning early on failure would leave this
  // entry in force for the text that follows.
  parser.pushDefaultDialect(defaultDialect);
  ParseResult result = parser.parseRegion(region, arguments);
  parser.popDefaultDialect();
  return result;
}

// Existing values cannot serve as region arguments, since the parser needs names with types to
// define. An empty list is accepted and behaves like a region without arguments.
ParseResult HookParser::parseRegion(Region &region, oskel::ArrayRef<Value> arguments) {
  if (!arguments.empty())
    return parser.emitError("region arguments must be given as parsed arguments");
  return parseRegionWithDefaultDialect(region, {});
}

OptionalParseResult HookParser::parseOptionalRegion(Region &region) {
  if (parser.getToken().isNot(Token::l_brace))
    return std::nullopt;
  return parseRegionWithDefaultDialect(region, {});
}

// The false refuses a result number, because an argument introduces one new name and does not pick
// a result of an operation. Without allowType the type and sourceLoc stay as they were, and the
// caller has to fill them in.
ParseResult HookParser::parseArgument(Argument &result, bool allowType) {
  if (parser.parseSSAUse(result.ssaName, false))
    return failure();
  if (!allowType)
    return success();
  if (parser.parseToken(Token::colon, "expected ':' and the type of an argument"))
    return failure();
  result.type = parser.parseType();
  if (!result.type)
    return failure();
  // The position of the name is the default. A trailing loc(...) replaces it, and
  // parseOptionalTrailingLocation leaves it untouched when there is none.
  Location loc = parser.getEncodedLoc(result.ssaName.location);
  if (parser.parseOptionalTrailingLocation(loc))
    return failure();
  result.sourceLoc = loc;
  return success();
}

// Without delimiters there is no bracket to mark an empty list, so a token that is not a %name
// means no arguments and is left for the caller.
ParseResult HookParser::parseArgumentList(oskel::SmallVectorImpl<Argument> &result,
                                          Delimiter delimiter, bool allowType) {
  if (delimiter == Delimiter::None && parser.getToken().isNot(Token::percent_identifier))
    return success();
  return parser.parseCommaSeparatedList(toParserDelimiter(delimiter), [&]() -> ParseResult {
    result.emplace_back();
    return parseArgument(result.back(), allowType);
  });
}

// The last parameter is unnamed and has no effect on how the region is parsed.
ParseResult HookParser::parseRegion(Region &region, oskel::ArrayRef<Argument> arguments, bool) {
  return parseRegionWithDefaultDialect(region, arguments);
}

} // namespace vorn::asmtext
