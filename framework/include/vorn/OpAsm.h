// The abstract textual parser and printer that operation, attribute and type hooks use. The text
// library implements them; the framework core only declares them.
#pragma once

#include <vorn/Builders.h>
#include <vorn/OperationSupport.h>

#include <oskel/LogicalResult.h>
#include <oskel/SMLoc.h>
#include <oskel/STLFunctionalExtras.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vorn {

class Block;
class Region;

using OpAsmSetValueNameFn = oskel::function_ref<void(Value, oskel::StringRef)>;
using OpAsmSetBlockNameFn = oskel::function_ref<void(Block *, oskel::StringRef)>;

// The parser as seen by attribute, type and operation hooks. Every parse* reports its own
// failure; every parseOptional* consumes nothing and reports nothing when its construct is
// absent.
class OSKEL_EXPORT AsmParser {
public:
  virtual ~AsmParser();

  virtual oskel::SMLoc getCurrentLocation() = 0;
  virtual oskel::SMLoc getNameLoc() const = 0;
  virtual InFlightDiagnostic emitError(oskel::SMLoc loc, oskel::StringRef message = {}) = 0;
  virtual Builder &getBuilder() const = 0;
  VORNContext *getContext() const { return getBuilder().getContext(); }
  // The location attribute of a source position.
  virtual Location getEncodedSourceLoc(oskel::SMLoc loc) = 0;

  virtual oskel::ParseResult parseComma() = 0;
  virtual oskel::ParseResult parseOptionalComma() = 0;
  virtual oskel::ParseResult parseColon() = 0;
  virtual oskel::ParseResult parseOptionalColon() = 0;
  virtual oskel::ParseResult parseLSquare() = 0;
  virtual oskel::ParseResult parseOptionalLSquare() = 0;
  virtual oskel::ParseResult parseRSquare() = 0;
  virtual oskel::ParseResult parseOptionalRSquare() = 0;
  virtual oskel::ParseResult parseLess() = 0;
  virtual oskel::ParseResult parseOptionalLess() = 0;
  virtual oskel::ParseResult parseGreater() = 0;
  virtual oskel::ParseResult parseOptionalGreater() = 0;
  virtual oskel::ParseResult parseLParen() = 0;
  virtual oskel::ParseResult parseOptionalLParen() = 0;
  virtual oskel::ParseResult parseRParen() = 0;
  virtual oskel::ParseResult parseOptionalRParen() = 0;
  virtual oskel::ParseResult parseLBrace() = 0;
  virtual oskel::ParseResult parseOptionalLBrace() = 0;
  virtual oskel::ParseResult parseRBrace() = 0;
  virtual oskel::ParseResult parseOptionalRBrace() = 0;
  virtual oskel::ParseResult parseEqual() = 0;
  virtual oskel::ParseResult parseOptionalEqual() = 0;
  virtual oskel::ParseResult parseArrow() = 0;
  virtual oskel::ParseResult parseOptionalArrow() = 0;
  virtual oskel::ParseResult parseQuestion() = 0;
  virtual oskel::ParseResult parseOptionalQuestion() = 0;
  virtual oskel::ParseResult parseStar() = 0;
  virtual oskel::ParseResult parseOptionalStar() = 0;

  // Keywords: bare identifiers; words with '_' are one keyword.
  virtual oskel::ParseResult parseKeyword(oskel::StringRef word,
                                          oskel::StringRef extraMessage = {}) = 0;
  virtual oskel::ParseResult parseOptionalKeyword(oskel::StringRef word) = 0;
  // Stores the next keyword if it is one of `allowed`.
  virtual oskel::ParseResult parseOptionalKeyword(oskel::StringRef *keyword,
                                                  oskel::ArrayRef<oskel::StringRef> allowed) = 0;
  virtual oskel::ParseResult parseOptionalKeyword(oskel::StringRef *keyword) = 0;
  virtual oskel::ParseResult parseKeyword(oskel::StringRef *keyword) = 0;

  // Attributes: a complete attribute, typed by `type` when it has no type of its own.
  virtual oskel::ParseResult parseAttribute(Attribute &result, Type type = {}) = 0;
  virtual oskel::OptionalParseResult parseOptionalAttribute(Attribute &result, Type type = {}) = 0;
  virtual oskel::OptionalParseResult parseOptionalAttribute(StringAttr &result, Type type = {}) = 0;
  template <typename AttrT> oskel::ParseResult parseAttribute(AttrT &result, Type type = {}) {
    oskel::SMLoc loc = getCurrentLocation();
    Attribute attr;
    if (parseAttribute(attr, type))
      return oskel::failure();
    result = oskel::dyn_cast<AttrT>(attr);
    if (!result)
      return emitError(loc, "invalid kind of attribute specified");
    return oskel::success();
  }
  // A complete attribute if one starts here ('#'), else the callback's custom form.
  template <typename AttrT>
  oskel::ParseResult parseCustomAttributeWithFallback(
      AttrT &result, Type type,
      oskel::function_ref<oskel::ParseResult(Attribute &, Type)> parseFallback) {
    oskel::SMLoc loc = getCurrentLocation();
    Attribute attr;
    if (startsAttributeAlias()) {
      if (parseAttribute(attr, type))
        return oskel::failure();
    } else if (parseFallback(attr, type)) {
      return oskel::failure();
    }
    result = oskel::dyn_cast_or_null<AttrT>(attr);
    if (!result)
      return emitError(loc, "invalid kind of attribute specified");
    return oskel::success();
  }
  // The same with the attribute class's own custom-form parser (`AttrT::parse`) as the fallback;
  // a null answer of that parser is a failure it has reported.
  template <typename AttrT>
  oskel::ParseResult parseCustomAttributeWithFallback(AttrT &result, Type type = {}) {
    return parseCustomAttributeWithFallback(
        result, type, [&](Attribute &attr, Type attrType) -> oskel::ParseResult {
          attr = AttrT::parse(*this, attrType);
          return oskel::success(static_cast<bool>(attr));
        });
  }
  // An optional attribute of kind AttrT that, when read, is also appended to `attrs` as `name`.
  template <typename AttrT>
  oskel::OptionalParseResult parseOptionalAttribute(AttrT &result, Type type, oskel::StringRef name,
                                                    NamedAttrList &attrs) {
    oskel::OptionalParseResult parsed = parseOptionalAttribute(result, type);
    if (parsed.has_value() && succeeded(*parsed))
      attrs.append(name, result);
    return parsed;
  }
  // Whether the next token starts an attribute alias or dialect attribute ('#').
  virtual bool startsAttributeAlias() = 0;
  virtual oskel::ParseResult parseOptionalAttrDict(NamedAttrList &result) = 0;
  virtual oskel::ParseResult parseOptionalAttrDictWithKeyword(NamedAttrList &result) = 0;

  // Types.
  virtual oskel::ParseResult parseType(Type &result) = 0;
  virtual oskel::OptionalParseResult parseOptionalType(Type &result) = 0;
  virtual oskel::ParseResult parseColonType(Type &result) = 0;
  virtual oskel::ParseResult parseColonTypeList(oskel::SmallVectorImpl<Type> &result) = 0;
  virtual oskel::ParseResult parseTypeList(oskel::SmallVectorImpl<Type> &result) = 0;
  template <typename TypeT> oskel::ParseResult parseType(TypeT &result) {
    oskel::SMLoc loc = getCurrentLocation();
    Type type;
    if (parseType(type))
      return oskel::failure();
    result = oskel::dyn_cast<TypeT>(type);
    if (!result)
      return emitError(loc, "invalid kind of type specified");
    return oskel::success();
  }
  // "x"-separated dimensions ("4x?x8x"), dynamic ones as ShapedType::kDynamic.
  virtual oskel::ParseResult parseDimensionList(oskel::SmallVectorImpl<std::int64_t> &dims,
                                                bool allowDynamic = true) = 0;

  // Literals.
  virtual oskel::ParseResult parseInteger(std::int64_t &result) = 0;
  virtual oskel::ParseResult parseInteger(std::uint64_t &result) = 0;
  virtual oskel::OptionalParseResult parseOptionalInteger(oskel::APInt &result) = 0;
  template <typename IntT> oskel::ParseResult parseInteger(IntT &result) {
    oskel::SMLoc loc = getCurrentLocation();
    std::int64_t value;
    if (parseInteger(value))
      return oskel::failure();
    result = IntT(value);
    if (std::int64_t(result) != value)
      return emitError(loc, "integer value too large");
    return oskel::success();
  }
  virtual oskel::ParseResult parseFloat(double &result) = 0;
  virtual oskel::ParseResult parseString(std::string *result) = 0;
  virtual oskel::ParseResult parseOptionalString(std::string *result) = 0;
  // A symbol name, "@name" or "@\"any text\"", as the string attribute of the name.
  virtual oskel::ParseResult parseSymbolName(StringAttr &result) = 0;
};

// The parser as seen by operation parse hooks.
class OSKEL_EXPORT OpAsmParser : public AsmParser {
public:
  // An operand named in the text, not yet resolved to a value.
  struct UnresolvedOperand {
    oskel::SMLoc location;
    oskel::StringRef name;
    unsigned number = 0;
  };
  enum class Delimiter {
    None,
    Paren,
    Square,
    LessGreater,
    Braces,
    OptionalParen,
    OptionalSquare,
    OptionalLessGreater,
    OptionalBraces
  };
  // A region argument as written ("%x: f32"), before its block exists.
  struct Argument {
    UnresolvedOperand ssaName;
    Type type;
    std::optional<Location> sourceLoc;
  };

  ~OpAsmParser() override;

  virtual oskel::ParseResult parseOperand(UnresolvedOperand &result,
                                          bool allowResultNumber = true) = 0;
  virtual oskel::OptionalParseResult parseOptionalOperand(UnresolvedOperand &result,
                                                          bool allowResultNumber = true) = 0;
  virtual oskel::ParseResult parseOperandList(oskel::SmallVectorImpl<UnresolvedOperand> &result,
                                              Delimiter delimiter = Delimiter::None,
                                              bool allowResultNumber = true,
                                              int requiredOperandCount = -1) = 0;

  virtual oskel::ParseResult resolveOperand(const UnresolvedOperand &operand, Type type,
                                            oskel::SmallVectorImpl<Value> &result) = 0;
  // Resolves the operands against the types (one type for all); a count mismatch reports
  // "number of operands and types do not match: got <n> operands and <m> types" at `loc`, or
  // at the operation name when `loc` is null.
  virtual oskel::ParseResult resolveOperands(oskel::ArrayRef<UnresolvedOperand> operands,
                                             oskel::ArrayRef<Type> types, oskel::SMLoc loc,
                                             oskel::SmallVectorImpl<Value> &result) = 0;
  virtual oskel::ParseResult resolveOperands(oskel::ArrayRef<UnresolvedOperand> operands, Type type,
                                             oskel::SmallVectorImpl<Value> &result) = 0;

  virtual oskel::ParseResult parseRegion(Region &region, oskel::ArrayRef<Value> arguments = {}) = 0;
  virtual oskel::OptionalParseResult parseOptionalRegion(Region &region) = 0;
  // "%x" or, with `allowType`, "%x: type"; the lists take the delimiters of parseOperandList.
  virtual oskel::ParseResult parseArgument(Argument &result, bool allowType = true) = 0;
  virtual oskel::ParseResult parseArgumentList(oskel::SmallVectorImpl<Argument> &result,
                                               Delimiter delimiter = Delimiter::None,
                                               bool allowType = true) = 0;
  // A region whose entry block gets `arguments` (named as written, with their types).
  virtual oskel::ParseResult parseRegion(Region &region, oskel::ArrayRef<Argument> arguments,
                                         bool enableNameShadowing) = 0;
  virtual oskel::ParseResult parseSuccessor(Block *&dest) = 0;

  // The result count and name of the operation being parsed (0 when it has no results).
  virtual std::size_t getNumResults() const = 0;
};

// The printer as seen by attribute, type and operation hooks.
class OSKEL_EXPORT AsmPrinter {
public:
  virtual ~AsmPrinter();

  virtual oskel::raw_ostream &getStream() const = 0;
  virtual void printType(Type type) = 0;
  virtual void printAttribute(Attribute attr) = 0;
  virtual void printAttributeWithoutType(Attribute attr) = 0;
  // A bare keyword when the text is one, else a quoted string.
  virtual void printKeywordOrString(oskel::StringRef keyword) = 0;
  virtual void printString(oskel::StringRef text) = 0;
  // A symbol name: "@name" when the name is a bare identifier, else "@" and a quoted string.
  virtual void printSymbolName(oskel::StringRef name) = 0;
  // Success only when an alias was written; nothing is written otherwise.
  virtual oskel::LogicalResult printAlias(Attribute attr) = 0;
  virtual oskel::LogicalResult printAlias(Type type) = 0;
  // Nothing when no entry remains after leaving out `elidedAttrs`; else a space and "{...}".
  virtual void printOptionalAttrDict(oskel::ArrayRef<NamedAttribute> attrs,
                                     oskel::ArrayRef<oskel::StringRef> elidedAttrs = {}) = 0;
  virtual void printDimensionList(oskel::ArrayRef<std::int64_t> shape) = 0;
};

// The printer as seen by operation print hooks.
class OSKEL_EXPORT OpAsmPrinter : public AsmPrinter {
public:
  ~OpAsmPrinter() override;

  virtual void printOperand(Value value) = 0;
  virtual void printOperands(ValueRange values) = 0;
  virtual void printRegion(Region &region, bool printEntryBlockArgs = true,
                           bool printBlockTerminators = true) = 0;
  virtual void printFunctionalType(TypeRange inputs, TypeRange results) = 0;
  virtual void printFunctionalType(Operation *op) = 0;
  virtual void printOptionalAttrDictWithKeyword(oskel::ArrayRef<NamedAttribute> attrs,
                                                oskel::ArrayRef<oskel::StringRef> elided = {}) = 0;
  virtual void printSuccessor(Block *successor) = 0;
  // A block argument as "%name: type".
  virtual void printRegionArgument(Value argument) = 0;
  // The generic form of the operation: "\"name\"(operands) ... : (types) -> (types)".
  virtual void printGenericOp(Operation *op, bool printOpName = true) = 0;
  // A newline and the current indentation.
  virtual void printNewline() = 0;
  // The operation's name, without the prefix of `defaultDialect` when the name has it.
  virtual void printOperationName(Operation *op, oskel::StringRef defaultDialect) = 0;
};

// Streaming into printers keeps the printer's own type, so chains mix text, types, attributes
// and (on operation printers) values.
template <typename P>
using EnableIfAsmPrinter = std::enable_if_t<std::is_base_of_v<AsmPrinter, P>, P &>;
template <typename P>
using EnableIfOpAsmPrinter = std::enable_if_t<std::is_base_of_v<OpAsmPrinter, P>, P &>;

template <typename P> EnableIfAsmPrinter<P> operator<<(P &p, oskel::StringRef text) {
  p.getStream() << text;
  return p;
}
template <typename P> EnableIfAsmPrinter<P> operator<<(P &p, const char *text) {
  p.getStream() << text;
  return p;
}
template <typename P> EnableIfAsmPrinter<P> operator<<(P &p, const std::string &text) {
  p.getStream() << text;
  return p;
}
template <typename P> EnableIfAsmPrinter<P> operator<<(P &p, char c) {
  p.getStream() << c;
  return p;
}
template <typename P, typename IntT>
std::enable_if_t<std::is_base_of_v<AsmPrinter, P> && std::is_integral_v<IntT> &&
                     !std::is_same_v<IntT, char> && !std::is_same_v<IntT, bool>,
                 P &>
operator<<(P &p, IntT value) {
  if constexpr (std::is_signed_v<IntT>)
    p.getStream() << static_cast<long long>(value);
  else
    p.getStream() << static_cast<unsigned long long>(value);
  return p;
}
template <typename P, typename T>
std::enable_if_t<std::is_base_of_v<AsmPrinter, P> && std::is_base_of_v<Type, T>, P &>
operator<<(P &p, T type) {
  p.printType(type);
  return p;
}
template <typename P, typename T>
std::enable_if_t<std::is_base_of_v<AsmPrinter, P> && std::is_base_of_v<Attribute, T>, P &>
operator<<(P &p, T attr) {
  p.printAttribute(attr);
  return p;
}
template <typename P, typename T>
std::enable_if_t<std::is_base_of_v<OpAsmPrinter, P> && std::is_base_of_v<Value, T>, P &>
operator<<(P &p, T value) {
  p.printOperand(value);
  return p;
}
template <typename P> EnableIfOpAsmPrinter<P> operator<<(P &p, ValueRange values) {
  p.printOperands(values);
  return p;
}
template <typename P> EnableIfAsmPrinter<P> operator<<(P &p, TypeRange types) {
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i)
      p.getStream() << ", ";
    p.printType(types[i]);
  }
  return p;
}

} // namespace vorn
