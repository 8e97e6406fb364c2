// Parsing of attributes: numbers with their type, strings, unit, arrays, dictionaries, types,
// dense elements, locations, aliases and dialect attributes.
#include "NumberText.h"
#include "Parser.h"

#include <vorn/Dialect.h>

#include <unordered_set>

namespace vorn::asmtext {

using oskel::APFloat;
using oskel::APInt;
using oskel::failure;
using oskel::ParseResult;
using oskel::SMLoc;
using oskel::success;

namespace {

// A type that is neither signed nor unsigned answers Signless, and so does index, which is no
// IntegerType. parseNumberAttr and parseDenseElements pass the answer to parseIntegerValue, where
// it takes part in deciding whether a literal fits.
Signedness signednessOf(Type type) {
  if (auto it = oskel::dyn_cast<IntegerType>(type)) {
    if (it.isSigned())
      return Signedness::Signed;
    if (it.isUnsigned())
      return Signedness::Unsigned;
  }
  return Signedness::Signless;
}

// The fallback of 64 applies to whatever is not an IntegerType, so callers must rule out floats
// first. parseNumberAttr does so with isIntOrIndex, parseDenseElements by asking the float type
// for its own width.
unsigned integerWidthOf(Type type) {
  if (auto it = oskel::dyn_cast<IntegerType>(type))
    return it.getWidth();
  return 64; // index
}

} // namespace

// Looks at the current token and consumes nothing, so a caller can tell a missing attribute from a
// malformed one. The cases must stay in step with parseAttribute: a kind added there but not here
// would be invisible to HookParser::parseOptionalAttribute.
bool Parser::startsAttribute() const {
  switch (getToken().getKind()) {
  case Token::integer:
  case Token::floatliteral:
  case Token::minus:
  case Token::string:
  case Token::l_square:
  case Token::l_brace:
  case Token::hash_identifier:
    return true;
  case Token::bare_identifier: {
    std::string_view s = getToken().getSpelling();
    return s == "true" || s == "false" || s == "unit" || s == "dense" || s == "loc" || startsType();
  }
  default:
    return startsType();
  }
}

// Picks the form of the attribute from one token. A null result means failure. The given type
// matters to numbers, dense literals and '#' attributes; strings, arrays, dictionaries, booleans,
// unit and locations ignore it. Arrays and dictionaries come back into this method for their
// elements, so the recursion is as deep as the input is nested, which is why the depth guard comes
// first.
Attribute Parser::parseAttribute(Type type) {
  DepthGuard guard(*this);
  if (guard.failed())
    return Attribute();
  const Token &tok = getToken();
  SMLoc loc = getLoc();
  switch (tok.getKind()) {
  case Token::integer:
  case Token::floatliteral:
    return parseNumberAttr(type, false, loc);
  // The minus is a token of its own, so the sign travels as a flag to parseNumberAttr instead of
  // being applied here. Whether a value fits can depend on it: a signed 8-bit type holds -128 but
  // not 128. Since loc was taken before the minus was consumed, range errors point at the sign.
  case Token::minus:
    consumeToken();
    if (getToken().isNot(Token::integer) && getToken().isNot(Token::floatliteral)) {
      emitWrongTokenError("expected a number after '-'");
      return Attribute();
    }
    return parseNumberAttr(type, true, loc);
  case Token::string: {
    // The text is taken before consumeToken, because tok may refer to the parser's current token
    // and would then show the next one.
    std::string value = tok.getStringValue();
    consumeToken();
    return StringAttr::get(getContext(), value);
  }
  case Token::l_square: {
    oskel::SmallVector<Attribute, 8> elements;
    if (parseCommaSeparatedList(
            Delimiter::Square,
            [&]() -> ParseResult {
              // Elements are parsed without a type even when the array was given one, so a bare
              // number in an array becomes i64 or f64 unless it carries its own ': type'.
              Attribute a = parseAttribute();
              if (!a)
                return failure();
              elements.push_back(a);
              return success();
            },
            "in an array attribute"))
      return Attribute();
    return ArrayAttr::get(getContext(), elements);
  }
  case Token::l_brace: {
    NamedAttrList attrs;
    if (parseAttributeDict(attrs))
      return Attribute();
    return attrs.getDictionary(getContext());
  }
  case Token::hash_identifier:
    return parseExtendedAttr(type);
  case Token::bare_identifier: {
    std::string_view s = tok.getSpelling();
    if (s == "true" || s == "false") {
      consumeToken();
      return BoolAttr::get(getContext(), s == "true");
    }
    if (s == "unit") {
      consumeToken();
      return UnitAttr::get(getContext());
    }
    if (s == "dense") {
      consumeToken();
      return parseDenseElements(type);
    }
    if (s == "loc") {
      Location l;
      if (parseLocationInstance(l))
        return Attribute();
      return LocationAttr(l);
    }
    break;
  }
  default:
    break;
  }
  // Types are tried last, so the keywords handled above win over a type that could start with the
  // same identifier.
  if (startsType()) {
    Type t = parseType();
    return t ? TypeAttr::get(t) : Attribute();
  }
  emitWrongTokenError("expected an attribute value");
  return Attribute();
}

Attribute Parser::parseNumberAttr(Type type, bool negative, SMLoc loc) {
  Token number = getToken();
  consumeToken();
  if (!type) {
    if (consumeIf(Token::colon)) {
      type = parseType();
      if (!type)
        return Attribute();
    } else {
      type = number.is(Token::integer) ? Type(IntegerType::get(getContext(), 64))
                                       : Type(Float64Type::get(getContext()));
    }
  }
  std::string_view spelling = number.getSpelling();
  // In a hexadecimal spelling such as 0x1F the second character is the x. The size test keeps a
  // one-digit number from being read past its end.
  bool hex = spelling.size() > 1 && (spelling[1] == 'x' || spelling[1] == 'X');
  // The type decides how the digits are read, not the token kind. For f32 the integer token 1 is
  // the value 1.0, while 0x3F800000 is taken as raw bits, which also make 1.0.
  if (auto ft = oskel::dyn_cast<FloatType>(type)) {
    const oskel::fltSemantics &sem = ft.getFloatSemantics();
    if (hex) {
      // A bit pattern carries its own sign bit.
      if (negative) {
        emitError(loc, "a hexadecimal float bit pattern cannot be negated");
        return Attribute();
      }
      auto value = parseHexFloatBits(sem, spelling);
      if (!value) {
        emitError(loc, "hexadecimal float constant does not fit in type ") << type;
        return Attribute();
      }
      return FloatAttr::get(type, *value);
    }
    auto value = parseDecimalFloat(sem, spelling, negative);
    if (!value) {
      emitError(loc, "float constant out of range for type ") << type;
      return Attribute();
    }
    return FloatAttr::get(type, *value);
  }
  if (type.isIntOrIndex()) {
    if (number.is(Token::floatliteral)) {
      emitError(loc, "a floating-point literal is not valid for integer type ") << type;
      return Attribute();
    }
    // Sign, width and signedness go in together, so the range is checked on the signed value as a
    // whole. An empty answer is reported as out of range rather than wrapped.
    auto value = parseIntegerValue(integerWidthOf(type), signednessOf(type), spelling, negative);
    if (!value) {
      emitError(loc, "integer constant out of range for type ") << type;
      return Attribute();
    }
    return IntegerAttr::get(type, *value);
  }
  emitError(loc, "a number needs an integer, index or float type, not ") << type;
  return Attribute();
}

// Appends to attrs in source order. Entries the caller already put there take part in the
// duplicate check, so parsing into a list that is not empty refuses names it holds. On failure the
// entries read so far stay in the list.
ParseResult Parser::parseAttributeDict(NamedAttrList &attrs) {
  DepthGuard guard(*this);
  if (guard.failed())
    return failure();
  // Names seen so far; small dictionaries are checked by a scan of the list instead.
  std::unordered_set<std::string_view> seen;
  // Below eight entries the list itself is scanned. At the ninth name the set is still empty, so
  // it first takes the eight listed names and then the new one; from there each call adds its own
  // name. This works because a name that passes is either pushed onto the list next or the whole
  // parse fails, so set and list cannot drift apart.
  auto isDuplicate = [&](std::string_view name) {
    if (attrs.size() < 8) {
      for (const NamedAttribute &a : attrs)
        if (a.getNameText() == oskel::StringRef(name))
          return true;
      return false;
    }
    if (seen.empty())
      for (const NamedAttribute &a : attrs)
        seen.insert(std::string_view(a.getNameText()));
    return !seen.insert(name).second;
  };
  return parseCommaSeparatedList(
      Delimiter::Brace,
      [&]() -> ParseResult {
        SMLoc nameLoc = getLoc();
        std::string name;
        if (getToken().is(Token::bare_identifier))
          name = std::string(getToken().getSpelling());
        else if (getToken().is(Token::string))
          name = getToken().getStringValue();
        else
          return emitWrongTokenError("expected an attribute name");
        // A bare identifier has at least one character, so this can only happen with a quoted
        // name. The check runs before the token is consumed so that the error lands on the name.
        if (name.empty())
          return emitError("attribute names cannot be empty");
        consumeToken();
        StringAttr nameAttr = StringAttr::get(getContext(), name);
        // The view must come from nameAttr and not from the local string: seen keeps its views
        // until the dictionary ends, while name is destroyed when this entry is done.
        if (isDuplicate(std::string_view(nameAttr.getValue())))
          return emitError(nameLoc, "duplicate attribute name '" + name + "' in a dictionary");
        // A name with no '=' is a flag: {a, b = 1} stores the unit attribute under a and an i64
        // under b.
        if (!consumeIf(Token::equal)) {
          attrs.push_back(NamedAttribute(nameAttr, UnitAttr::get(getContext())));
          return success();
        }
        Attribute value = parseAttribute();
        if (!value)
          return failure();
        attrs.push_back(NamedAttribute(nameAttr, value));
        return success();
      },
      "in an attribute dictionary");
}

namespace {

// One scalar of a dense literal, kept as text until the element type is known.
struct DenseScalar {
  SMLoc loc;
  Token token;
  // True when a '-' stood before the token. loc then points at the minus, while token holds the
  // number without its sign.
  bool negative;
};

} // namespace

// Each dense attribute that parseDenseElements builds is returned through here, so a null from the
// library comes with an error like the other failures. An attribute that is not null passes
// through unchanged.
Attribute Parser::checkDense(Attribute attr, SMLoc loc, Type type) {
  // The attribute library refuses some shapes (it answers null); say so rather than fail silently.
  if (!attr)
    emitError(loc, "a dense literal of type ") << type << " cannot be made";
  return attr;
}

// The literal stands before its type, so reading has two stages: first collect scalars as tokens,
// in source order, together with the shape of the lists; then, once the type is known, check the
// shape and convert each token. The accepted bodies are nested lists, one scalar for all elements,
// a string of hex bytes, and nothing at all for a type with no elements.
Attribute Parser::parseDenseElements(Type type) {
  SMLoc startLoc = getLoc();
  if (parseToken(Token::less, "expected '<' after 'dense'"))
    return Attribute();
  std::vector<DenseScalar> scalars;
  std::vector<std::int64_t> shape;
  // Kept apart from shape because 0 is a real length: after an empty list the dimension is 0 and
  // known, which a zero in shape alone could not show.
  std::vector<bool> shapeKnown;
  bool nested = false;
  // The number of lists around each scalar, or -1 until the first scalar is seen.
  int scalarDepth = -1;
  std::string hexData;
  bool isHex = false;
  SMLoc hexLoc;

  // Reads one list level; the first list seen at each depth fixes that dimension.
  std::function<ParseResult(unsigned)> parseLevel = [&](unsigned depth) -> ParseResult {
    if (getToken().is(Token::l_square)) {
      DepthGuard guard(*this);
      if (guard.failed())
        return failure();
      nested = true;
      if (shape.size() <= depth) {
        shape.resize(depth + 1, 0);
        shapeKnown.resize(depth + 1, false);
      }
      // Taken before the list is read, so a length error points at the start of the offending list
      // and not behind its end.
      SMLoc listLoc = getLoc();
      std::int64_t count = 0;
      if (parseCommaSeparatedList(Delimiter::Square, [&]() -> ParseResult {
            ++count;
            return parseLevel(depth + 1);
          }))
        return failure();
      // Inner lists finish first. For [[1, 2, 3], [4, 5, 6]] the first inner list sets shape[1] to
      // 3, the second is compared with that 3, and the outer list then sets shape[0] to 2, giving
      // 2x3.
      if (!shapeKnown[depth]) {
        shape[depth] = count;
        shapeKnown[depth] = true;
      } else if (shape[depth] != count) {
        return emitError(listLoc,
                         "dense literal lists have different lengths: " + std::to_string(count) +
                             " and " + std::to_string(shape[depth]));
      }
      return success();
    }
    DenseScalar s{getLoc(), Token(), false};
    if (consumeIf(Token::minus))
      s.negative = true;
    const Token &tok = getToken();
    if (tok.is(Token::integer) || tok.is(Token::floatliteral) || tok.isKeyword("true") ||
        tok.isKeyword("false")) {
      // The minus has already been consumed here, so -true has to be refused explicitly; the
      // conversion of booleans further down does not look at the sign.
      if (s.negative && tok.is(Token::bare_identifier))
        return emitError("expected a number after '-'");
      // Every scalar stands at the same depth, or the lists do not form a shape.
      if (scalarDepth < 0)
        scalarDepth = int(depth);
      else if (scalarDepth != int(depth))
        return emitError("dense literal mixes scalars and lists at one depth");
      s.token = tok;
      consumeToken();
      scalars.push_back(s);
      return success();
    }
    return emitWrongTokenError("expected a number, 'true', 'false' or '[' in a dense literal");
  };

  if (getToken().is(Token::string)) {
    hexLoc = getLoc();
    hexData = getToken().getStringValue();
    isHex = true;
    consumeToken();
  } else if (getToken().isNot(Token::greater)) {
    if (parseLevel(0))
      return Attribute();
  }
  if (parseToken(Token::greater, "expected '>' to close a dense literal"))
    return Attribute();
  SMLoc typeLoc = getLoc();
  if (!type) {
    if (parseToken(Token::colon, "expected ':' and the type of a dense literal"))
      return Attribute();
    typeLoc = getLoc();
    type = parseType();
    if (!type)
      return Attribute();
  }
  auto shaped = oskel::dyn_cast<ShapedType>(type);
  if (!shaped || !DenseElementsAttr::isValidType(shaped)) {
    emitError(typeLoc, "a dense literal needs a statically shaped vector or tensor of integers, "
                       "index or floats, not ")
        << type;
    return Attribute();
  }
  Type element = shaped.getElementType();
  // Used to recognise hex data that covers the whole type, and to accept an empty literal when it
  // is 0.
  std::int64_t numElements = shaped.getNumElements();
  auto floatType = oskel::dyn_cast<FloatType>(element);
  unsigned width = floatType ? floatType.getWidth() : integerWidthOf(element);

  if (isHex) {
    std::string_view text = hexData;
    // The prefix is two characters long, so an even total length means whole pairs of digits. A
    // bare "0x" passes and yields no bytes, which the count check below accepts only for a type
    // with no elements.
    if (text.size() < 2 || text.substr(0, 2) != "0x" || (text.size() % 2) != 0) {
      emitError(hexLoc, "hexadecimal dense data must be \"0x\" followed by pairs of hex digits");
      return Attribute();
    }
    std::string bytes;
    for (size_t i = 2; i < text.size(); i += 2) {
      auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
          return c - '0';
        if (c >= 'a' && c <= 'f')
          return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
          return c - 'A' + 10;
        return -1;
      };
      int hi = nibble(text[i]), lo = nibble(text[i + 1]);
      if (hi < 0 || lo < 0) {
        emitError(hexLoc, "hexadecimal dense data holds a character that is not a hex digit");
        return Attribute();
      }
      bytes += char(hi * 16 + lo);
    }
    // Each element takes whole bytes: i1 uses one byte and i12 uses two.
    size_t bytesPerElement = (width + 7) / 8;
    size_t count = bytes.size() / bytesPerElement;
    // Data for exactly one element is a splat. For tensor<4xi16> both 8 bytes and 2 bytes are
    // accepted, while 4 bytes make two elements and are refused.
    if (bytes.size() % bytesPerElement != 0 || (count != 1 && count != size_t(numElements))) {
      emitError(hexLoc, "hexadecimal dense data has " + std::to_string(bytes.size()) +
                            " bytes, but the type needs " +
                            std::to_string(size_t(numElements) * bytesPerElement));
      return Attribute();
    }
    std::vector<APInt> bits;
    bits.reserve(count);
    for (size_t e = 0; e < count; ++e) {
      // Bytes are in little-endian order whatever the host: "0x0100" as an i16 gives byte 0 = 1
      // and byte 1 = 0, so the value is 1. An element wider than 8 bytes continues in the next
      // word. The cast to uint8_t matters because char may be signed, and a byte such as 0x80
      // would otherwise spread ones over the higher bits.
      std::vector<uint64_t> words((bytesPerElement + 7) / 8, 0);
      for (size_t b = 0; b < bytesPerElement; ++b)
        words[b / 8] |= uint64_t(uint8_t(bytes[e * bytesPerElement + b])) << (8 * (b % 8));
      APInt value(unsigned(bytesPerElement * 8), unsigned(words.size()), words.data());
      // Bits above the element width must be clear, or the data does not fit the type.
      if (value.getActiveBits() > width) {
        emitError(hexLoc, "hexadecimal dense data has an element wider than the element type");
        return Attribute();
      }
      // The test above has shown that the dropped bits are zero, so an i12 read from 16 bits keeps
      // its value.
      bits.push_back(value.trunc(width));
    }
    if (floatType) {
      std::vector<APFloat> values;
      values.reserve(bits.size());
      for (const APInt &b : bits)
        values.emplace_back(floatType.getFloatSemantics(), b);
      return checkDense(DenseElementsAttr::get(shaped, values), startLoc, type);
    }
    return checkDense(DenseElementsAttr::get(shaped, bits), startLoc, type);
  }

  // The literal's shape must be the type's, or a single scalar (a splat).
  bool splat = !nested && scalars.size() == 1;
  // A splat needs no shape check. Brackets matter here: 5 fills any shape, but [5] is a list of
  // length 1 and fits only a type of shape 1.
  if (!splat) {
    oskel::ArrayRef<std::int64_t> want = shaped.getShape();
    bool same = nested ? (shape.size() == want.size() &&
                          std::equal(shape.begin(), shape.end(), want.begin()))
                       : (scalars.empty() ? numElements == 0 : false);
    // Equal dimensions are not enough. [1, []] records the shape 2x0, which matches
    // tensor<2x0xi32>, yet it holds a scalar at depth 1 where that shape wants depth 2. Comparing
    // the depth with the number of dimensions catches this.
    if (nested && (want.empty() || (scalarDepth >= 0 && size_t(scalarDepth) != shape.size())))
      same = false;
    if (!same) {
      std::string got;
      for (size_t i = 0; i < shape.size(); ++i)
        got += (i ? "x" : "") + std::to_string(shape[i]);
      emitError(startLoc, "dense literal shape [" + got + "] does not match type ") << type;
      return Attribute();
    }
  }
  if (floatType) {
    std::vector<APFloat> values;
    values.reserve(scalars.size());
    for (const DenseScalar &s : scalars) {
      std::string_view sp = s.token.getSpelling();
      if (s.token.is(Token::bare_identifier)) {
        emitError(s.loc, "a boolean is not valid for element type ") << element;
        return Attribute();
      }
      // As in parseNumberAttr, a hexadecimal number is a bit pattern for a float.
      // parseHexFloatBits is not told the sign, so a negated pattern is refused just below, under
      // the range error.
      bool hex = sp.size() > 1 && (sp[1] == 'x' || sp[1] == 'X');
      auto v = hex ? parseHexFloatBits(floatType.getFloatSemantics(), sp)
                   : parseDecimalFloat(floatType.getFloatSemantics(), sp, s.negative);
      if (!v || (hex && s.negative)) {
        emitError(s.loc, "float constant out of range for type ") << element;
        return Attribute();
      }
      values.push_back(*v);
    }
    return checkDense(DenseElementsAttr::get(shaped, values), startLoc, type);
  }
  std::vector<APInt> values;
  values.reserve(scalars.size());
  for (const DenseScalar &s : scalars) {
    if (s.token.is(Token::bare_identifier)) {
      // The width is what counts: true and false become 1-bit values, and for wider types, index
      // included, they are an error rather than 1 and 0.
      if (width != 1) {
        emitError(s.loc, "a boolean is only valid for element type i1, not ") << element;
        return Attribute();
      }
      values.emplace_back(1, s.token.getSpelling() == "true" ? 1 : 0);
      continue;
    }
    if (s.token.is(Token::floatliteral)) {
      emitError(s.loc, "a floating-point literal is not valid for integer type ") << element;
      return Attribute();
    }
    auto v = parseIntegerValue(width, signednessOf(element), s.token.getSpelling(), s.negative);
    if (!v) {
      emitError(s.loc, "integer constant out of range for type ") << element;
      return Attribute();
    }
    values.push_back(*v);
  }
  return checkDense(DenseElementsAttr::get(shaped, values), startLoc, type);
}

// The current token must be the word loc; it is consumed without a check, so callers test for it
// first. The location is stored before the closing parenthesis is read, so after a failure loc may
// already have changed.
ParseResult Parser::parseLocationInstance(Location &loc) {
  // loc("file":line:col) or loc(unknown)
  consumeToken();
  if (parseToken(Token::l_paren, "expected '(' after 'loc'"))
    return failure();
  if (getToken().isKeyword("unknown")) {
    consumeToken();
    loc = UnknownLoc::get(getContext());
    return parseToken(Token::r_paren, "expected ')' to close a location");
  }
  if (getToken().isNot(Token::string))
    return emitWrongTokenError("expected a file name string or 'unknown' in a location");
  std::string file = getToken().getStringValue();
  consumeToken();
  // Line first, then column. Both are required, each behind its own colon.
  unsigned numbers[2] = {0, 0};
  for (unsigned &n : numbers) {
    if (parseToken(Token::colon, "expected ':' and a number in a location"))
      return failure();
    if (getToken().isNot(Token::integer))
      return emitWrongTokenError("expected a line or column number in a location");
    auto v = getToken().getUInt64IntegerValue();
    // Positions are 32-bit.
    if (!v || *v > 0xFFFFFFFFu)
      return emitError("line or column number is too large");
    n = unsigned(*v);
    consumeToken();
  }
  loc = FileLineColLoc::get(getContext(), file, numbers[0], numbers[1]);
  return parseToken(Token::r_paren, "expected ')' to close a location");
}

// A missing location counts as success and leaves loc alone, so the caller sets its default before
// the call, as HookParser::parseArgument does.
ParseResult Parser::parseOptionalTrailingLocation(Location &loc) {
  if (!getToken().isKeyword("loc"))
    return success();
  return parseLocationInstance(loc);
}

} // namespace vorn::asmtext

#include "OperationParser.h"

namespace vorn::asmtext {

// The first dot decides the form: without one the name is an alias that must already be in
// state.attrAliases, with one the part before the dot names a dialect. An alias yields its stored
// attribute, and the given type is not compared with it.
Attribute Parser::parseExtendedAttr(Type type) {
  oskel::SMLoc loc = getLoc();
  const char *start = getToken().getLoc();
  std::string_view spelling = getToken().getSpelling().substr(1);
  size_t dot = spelling.find('.');
  if (dot == std::string_view::npos) {
    auto it = state.attrAliases.find(std::string(spelling));
    if (it == state.attrAliases.end()) {
      emitError(loc, "undefined attribute alias '#" + std::string(spelling) + "'");
      return Attribute();
    }
    consumeToken();
    return it->second;
  }
  std::string ns(spelling.substr(0, dot));
  Dialect *dialect = getContext()->getLoadedDialect(ns);
  if (!dialect) {
    emitError(loc, "dialect '" + ns + "' is not loaded, so its attribute cannot be read");
    return Attribute();
  }
  // The dialect may have reported its own error. Comparing the count before and after adds the
  // general message only when it stayed silent, so a failure is neither mute nor reported twice.
  unsigned errorsBefore = state.numErrors;
  // The pointer skips the '#', the dialect name and the dot. In #foo.bar the dot is at index 3 of
  // foo.bar, so start + 5 is the b. state.owner has to be set before this point; parseSourceBuffer
  // does that right after it creates the OperationParser.
  Attribute a = state.owner->parseDialectAttribute(dialect, start + 1 + dot + 1, type);
  if (!a && state.numErrors == errorsBefore)
    emitError(loc, "dialect '" + ns + "' could not read the attribute");
  return a;
}

} // namespace vorn::asmtext
