// Writing types, attributes and locations as IR text.
#include "TypeAttrPrinter.h"

#include "Lexer.h"
#include "NumberText.h"

#include <vorn/Dialect.h>

#include <charconv>
#include <cstring>
#include <functional>

namespace vorn::asmtext {

using oskel::APFloat;
using oskel::APInt;

namespace {

// Writes types, attributes and locations as IR text to one stream. A type that does not repeat the
// last simple one goes through printTypeUncached, which writes its alias if it has one, else its
// integer or float text, remembered for the next call, and leaves the rest to printTypeNoAlias.
// Attributes take a similar route without the remembered text. Nested types and attributes come
// back through printType and printAttribute, so aliases also apply inside a type whose own alias
// was skipped. Kinds not handled here go to their dialect's hooks, which need setDialectPrinter to
// have been called.
struct FloatKeyword {
  TypeID (*id)();
  std::string_view keyword;
};

constexpr FloatKeyword kFloatKeywords[] = {
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor) {&Class::getTypeID, Keyword},
#include <vorn/FloatTypes.def>
};

// The text of every integer and float type fits the remembered text of the last type.
static_assert([] {
  for (const FloatKeyword &f : kFloatKeywords)
    if (f.keyword.size() > TypeAttrPrinter::kSimpleTypeText)
      return false;
  // std::size counts the terminating null, hence the subtractions: 2 characters of prefix and 8
  // digits make 10. The second condition stops the build if kMaxWidth outgrows the number assumed
  // here.
  return std::size("si") - 1 + std::size("16777215") - 1 <= TypeAttrPrinter::kSimpleTypeText &&
         IntegerType::kMaxWidth <= 16777215;
}());

// Dense literals with more elements than this print as hexadecimal data.
constexpr std::int64_t kHexDenseThreshold = 64;

Signedness signednessOf(Type type) {
  if (auto it = oskel::dyn_cast<IntegerType>(type)) {
    if (it.isSigned())
      return Signedness::Signed;
    if (it.isUnsigned())
      return Signedness::Unsigned;
  }
  return Signedness::Signless;
}

} // namespace

bool isBareIdentifier(oskel::StringRef text) {
  if (text.empty())
    return false;
  char c = text[0];
  // A digit may not come first, so "4x" is refused here and printKeywordOrString quotes it.
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'))
    return false;
  for (char ch : text)
    if (!isIdentifierChar(ch))
      return false;
  return true;
}

const std::string *TypeAttrPrinter::getTypeAlias(Type type) const {
  if (typeAliases.empty())
    return nullptr;
  auto it = typeAliases.find(type.getAsOpaquePointer());
  return it == typeAliases.end() ? nullptr : &it->second;
}

const std::string *TypeAttrPrinter::getAttrAlias(Attribute attr) const {
  if (attrAliases.empty())
    return nullptr;
  auto it = attrAliases.find(attr.getAsOpaquePointer());
  return it == attrAliases.end() ? nullptr : &it->second;
}

void TypeAttrPrinter::printString(oskel::StringRef text) {
  static const char hex[] = "0123456789ABCDEF";
  os << '"';
  for (char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and give a negative index into
    // `hex`. As unsigned it splits into 12 and 3 and prints as \C3.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\')
      os << '\\' << c;
    else if (c == '\n')
      os << "\\n";
    else if (c == '\t')
      os << "\\t";
    else if (u < 0x20 || u >= 0x7f)
      os << '\\' << hex[u >> 4] << hex[u & 15];
    else
      os << c;
  }
  os << '"';
}

void TypeAttrPrinter::printKeywordOrString(oskel::StringRef text) {
  if (isBareIdentifier(text))
    os << text;
  else
    printString(text);
}

// Each dimension brings its own 'x', the last one too, so the element type can follow directly: 4
// and a dynamic size give "4x?x". An empty shape writes nothing, which leaves "tensor<f32>" for
// rank 0.
void TypeAttrPrinter::printShape(oskel::ArrayRef<std::int64_t> shape) {
  for (std::int64_t d : shape) {
    if (ShapedType::isDynamic(d))
      os << '?';
    else
      os << d;
    os << 'x';
  }
}

void TypeAttrPrinter::printTypeUncached(Type type) {
  if (const std::string *alias = getTypeAlias(type)) {
    os << '!' << *alias;
    return;
  }
  std::string_view text = type ? simpleTypeText(type, lastTypeText) : std::string_view();
  if (text.empty()) {
    printTypeNoAlias(type);
    return;
  }
  // Integer text was built in lastTypeText itself, so copying it would overlap; a float keyword
  // lies in the static table and has to be copied in.
  if (text.data() != lastTypeText)
    std::memcpy(lastTypeText, text.data(), text.size());
  // Reached only for a type without an alias, so the shortcut in printType cannot bypass one.
  // Text, size and pointer have to change together, as printType goes by the pointer alone.
  lastType = type.getAsOpaquePointer();
  lastTypeSize = unsigned(text.size());
  os << text;
}

std::string_view TypeAttrPrinter::simpleTypeText(Type type, char *scratch) {
  if (auto it = oskel::dyn_cast<IntegerType>(type)) {
    oskel::StringRef prefix = it.isSigned() ? "si" : it.isUnsigned() ? "ui" : "i";
    std::memcpy(scratch, prefix.data(), prefix.size());
    // The result needs no error check, because the static_assert above guarantees the room.
    char *end =
        std::to_chars(scratch + prefix.size(), scratch + kSimpleTypeText, it.getWidth()).ptr;
    return std::string_view(scratch, std::size_t(end - scratch));
  }
  TypeID id = type.getTypeID();
  for (const FloatKeyword &f : kFloatKeywords)
    if (f.id() == id)
      return f.keyword;
  return {};
}

void TypeAttrPrinter::printTypeNoAlias(Type type) {
  if (!type) {
    os << "<<NULL TYPE>>";
    return;
  }
  // A local buffer, because writing into lastTypeText would leave it out of step with lastType.
  char scratch[kSimpleTypeText];
  if (std::string_view text = simpleTypeText(type, scratch); !text.empty()) {
    os << text;
    return;
  }
  if (oskel::isa<IndexType>(type)) {
    os << "index";
    return;
  }
  if (oskel::isa<NoneType>(type)) {
    os << "none";
    return;
  }
  if (auto ft = oskel::dyn_cast<FunctionType>(type)) {
    os << '(';
    bool first = true;
    for (Type t : ft.getInputs()) {
      if (!first)
        os << ", ";
      first = false;
      printType(t);
    }
    os << ") -> ";
    oskel::ArrayRef<Type> results = ft.getResults();
    // A single result stands without parentheses unless it is a function type itself: "() -> i32",
    // but "() -> (() -> i32)". No results give "()".
    if (results.size() == 1 && !oskel::isa<FunctionType>(results[0])) {
      printType(results[0]);
      return;
    }
    os << '(';
    first = true;
    for (Type t : results) {
      if (!first)
        os << ", ";
      first = false;
      printType(t);
    }
    os << ')';
    return;
  }
  if (auto vt = oskel::dyn_cast<VectorType>(type)) {
    os << "vector<";
    printShape(vt.getShape());
    printType(vt.getElementType());
    os << '>';
    return;
  }
  if (auto tt = oskel::dyn_cast<RankedTensorType>(type)) {
    os << "tensor<";
    printShape(tt.getShape());
    printType(tt.getElementType());
    os << '>';
    return;
  }
  if (auto ut = oskel::dyn_cast<UnrankedTensorType>(type)) {
    os << "tensor<*x";
    printType(ut.getElementType());
    os << '>';
    return;
  }
  if (auto bt = oskel::dyn_cast<BufferType>(type)) {
    os << "buffer<";
    printShape(bt.getShape());
    printType(bt.getElementType());
    os << '>';
    return;
  }
  Dialect *dialect = type.getDialect();
  if (dialect && dialectPrinter) {
    // The hook writes only what follows the dot; Parser::parseExtendedType splits at the same
    // place and hands the rest back to the dialect.
    os << '!' << dialect->getNamespace() << '.';
    dialect->printType(type, *dialectPrinter);
    return;
  }
  os << "!<" << type.getAbstractType().getName() << '>';
}

void TypeAttrPrinter::printLocation(Location loc) {
  os << "loc(";
  // A location of any other kind loses its details and prints as loc(unknown).
  if (auto fl = oskel::dyn_cast<FileLineColLoc>(LocationAttr(loc))) {
    printString(fl.getFilename().getValue());
    os << ':' << fl.getLine() << ':' << fl.getColumn();
  } else {
    os << "unknown";
  }
  os << ')';
}

void TypeAttrPrinter::printNamedAttribute(const NamedAttribute &attr) {
  printKeywordOrString(attr.getNameText());
  // A unit value is written as the bare name.
  if (oskel::isa<UnitAttr>(attr.getValue()))
    return;
  os << " = ";
  printAttribute(attr.getValue());
}

void TypeAttrPrinter::printAttribute(Attribute attr, bool elideType) {
  if (const std::string *alias = getAttrAlias(attr)) {
    os << '#' << *alias;
    return;
  }
  printAttributeNoAlias(attr, elideType);
}

void TypeAttrPrinter::printAttributeNoAlias(Attribute attr, bool elideType) {
  if (!attr) {
    os << "<<NULL ATTRIBUTE>>";
    return;
  }
  // Tested before IntegerAttr, so a value that both casts accept prints as a word and without a
  // type.
  if (auto b = oskel::dyn_cast<BoolAttr>(attr)) {
    os << (b.getValue() ? "true" : "false");
    return;
  }
  if (auto i = oskel::dyn_cast<IntegerAttr>(attr)) {
    std::string text;
    printIntegerValue(i.getValue(), signednessOf(i.getType()), text);
    os << text;
    if (!elideType) {
      os << " : ";
      printType(i.getType());
    }
    return;
  }
  if (auto f = oskel::dyn_cast<FloatAttr>(attr)) {
    std::string text;
    printFloatValue(f.getValue(), text);
    os << text;
    if (!elideType) {
      os << " : ";
      printType(f.getType());
    }
    return;
  }
  if (auto s = oskel::dyn_cast<StringAttr>(attr)) {
    printString(s.getValue());
    return;
  }
  if (oskel::isa<UnitAttr>(attr)) {
    os << "unit";
    return;
  }
  if (auto a = oskel::dyn_cast<ArrayAttr>(attr)) {
    os << '[';
    bool first = true;
    for (Attribute e : a.getValue()) {
      if (!first)
        os << ", ";
      first = false;
      // elideType is not passed on: elements keep their types even where the array was asked to
      // leave them out.
      printAttribute(e);
    }
    os << ']';
    return;
  }
  if (auto d = oskel::dyn_cast<DictionaryAttr>(attr)) {
    os << '{';
    bool first = true;
    for (const NamedAttribute &e : d.getValue()) {
      if (!first)
        os << ", ";
      first = false;
      printNamedAttribute(e);
    }
    os << '}';
    return;
  }
  if (auto t = oskel::dyn_cast<TypeAttr>(attr)) {
    printType(t.getValue());
    return;
  }
  if (auto d = oskel::dyn_cast<DenseElementsAttr>(attr)) {
    printDense(d);
    if (!elideType) {
      os << " : ";
      printType(d.getType());
    }
    return;
  }
  if (oskel::isa<LocationAttr>(attr)) {
    printLocation(Location(oskel::cast<LocationAttr>(attr)));
    return;
  }
  Dialect *dialect = attr.getDialect();
  if (dialect && dialectPrinter) {
    os << '#' << dialect->getNamespace() << '.';
    dialect->printAttribute(attr, *dialectPrinter);
    return;
  }
  os << "#<" << attr.getAbstractAttribute().getName() << '>';
}

// Picks one of four forms: a single value for a splat, hexadecimal data for a long literal, a bare
// value for rank 0, or nested lists. The splat test comes first, so a splat of a thousand elements
// still prints as one value.
void TypeAttrPrinter::printDense(DenseElementsAttr attr) {
  os << "dense<";
  ShapedType type = attr.getType();
  Type element = type.getElementType();
  bool isFloat = attr.isFloat();
  std::int64_t count = attr.isSplat() ? 1 : attr.getNumElements();
  auto printElement = [&](std::int64_t index) {
    std::string text;
    if (isFloat) {
      printFloatValue(attr.getFloatValue(uint64_t(index)), text);
    } else {
      APInt v = attr.getIntValue(uint64_t(index));
      if (element.isSignlessInteger(1))
        text = v.isZero() ? "false" : "true";
      else
        printIntegerValue(v, signednessOf(element), text);
    }
    os << text;
  };
  if (attr.isSplat()) {
    printElement(0);
    os << '>';
    return;
  }
  if (count > kHexDenseThreshold) {
    // Each element little-endian in whole bytes, elements in index order.
    static const char hex[] = "0123456789ABCDEF";
    // Index is neither an integer nor a float type, so its width is set here.
    unsigned width = element.isIndex() ? 64 : element.getIntOrFloatBitWidth();
    unsigned bytes = (width + 7) / 8;
    os << "\"0x";
    for (std::int64_t i = 0; i < count; ++i) {
      APInt bits = isFloat ? attr.getFloatValue(uint64_t(i)).bitcastToAPInt()
                           : attr.getIntValue(uint64_t(i));
      const uint64_t *words = bits.getRawData();
      for (unsigned b = 0; b < bytes; ++b) {
        // Words hold the low bits first, eight bytes to a word: byte 9 is bits 8 to 15 of
        // words[1]. The 16-bit value 0x1234 comes out as 3412.
        unsigned byte = unsigned(words[b / 8] >> (8 * (b % 8))) & 0xFF;
        os << hex[byte >> 4] << hex[byte & 15];
      }
    }
    os << "\">";
    return;
  }
  oskel::ArrayRef<std::int64_t> shape = type.getShape();
  if (shape.empty()) {
    printElement(0);
    os << '>';
    return;
  }
  // Nested lists: a list of dimension d spans block[d] elements.
  std::vector<std::int64_t> block(shape.size() + 1, 1);
  // Filled from the innermost dimension outwards: shape 2x3 gives block = {6, 3, 1}.
  for (size_t d = shape.size(); d-- > 0;)
    block[d] = block[d + 1] * shape[d];
  if (count == 0) {
    // Some dimension is 0: only brackets, as many as the shape has down to that dimension.
    std::function<void(size_t)> emptyList = [&](size_t d) {
      os << '[';
      // The last dimension opens no further lists. Shape 2x0 gives "[[], []]"; shape 0x3 gives
      // "[]", as the loop over 0 never runs.
      for (std::int64_t i = 0; d + 1 < shape.size() && i < shape[d]; ++i) {
        if (i)
          os << ", ";
        emptyList(d + 1);
      }
      os << ']';
    };
    emptyList(0);
    os << '>';
    return;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    // A bracket opens for each dimension whose list starts at element i, and closes below where
    // one ends. With shape 2x3, element 0 opens two and element 3 one; element 2 closes one and
    // element 5 two, giving "[[a, b, c], [d, e, f]]".
    for (size_t d = 0; d < shape.size(); ++d)
      if (i % block[d] == 0)
        os << '[';
    printElement(i);
    for (size_t d = shape.size(); d-- > 0;)
      if ((i + 1) % block[d] == 0)
        os << ']';
    if (i + 1 < count)
      os << ", ";
  }
  os << '>';
}

} // namespace vorn::asmtext
