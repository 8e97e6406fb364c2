// The text of types, attributes, locations and values outside a full IR printer: the framework's
// own kinds directly, dialect kinds through the dialect's print hooks on a stream printer.
#include <vorn/BuiltinAttributes.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Dialect.h>
#include <vorn/Location.h>
#include <vorn/OpAsm.h>
#include <vorn/Value.h>

#include <oskel/raw_ostream.h>

#include <cctype>
#include <string>

namespace vorn {
namespace {

// Writes types, attributes and locations as text by testing a handle against each built-in kind in
// turn and writing the first match. Compound kinds recurse into their element, input, result or
// entry printers on the same stream. A kind not matched goes to its dialect, whose hook receives a
// small stream printer that calls back into the same print methods, and without a dialect the
// abstract name is written in double angle brackets. Null handles print a marker instead of
// failing.
bool isBareIdentifier(oskel::StringRef text) {
  if (text.empty())
    return false;
  unsigned char first = static_cast<unsigned char>(text[0]);
  if (!std::isalpha(first) && first != '_')
    return false;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && u != '_' && u != '$' && u != '.')
      return false;
  }
  return true;
}

void printEscapedString(oskel::raw_ostream &os, oskel::StringRef text) {
  os << '"';
  static const char hex[] = "0123456789ABCDEF";
  for (char c : text) {
    // The cast is needed because passing a negative char to std::isprint is undefined, and because
    // the shifts below need a value from 0 to 255.
    unsigned char u = static_cast<unsigned char>(c);
    if (u == '"' || u == '\\') {
      os << '\\' << c;
    } else if (std::isprint(u)) {
      os << c;
    } else {
      // Other bytes become a backslash and two hex digits: a newline, byte 10, gives \0A, from 10
      // >> 4 = 0 and 10 & 15 = 10.
      os << '\\' << hex[u >> 4] << hex[u & 15];
    }
  }
  os << '"';
}

// Each dimension is followed by an x, the last one too, because the element type comes next: a
// shape of 2 and a dynamic size gives "2x?x", and f32 after it completes "2x?xf32". An empty shape
// writes nothing.
void printShape(oskel::raw_ostream &os, oskel::ArrayRef<std::int64_t> shape) {
  for (std::int64_t dim : shape) {
    if (ShapedType::isDynamic(dim))
      os << '?';
    else
      os << static_cast<long long>(dim);
    os << 'x';
  }
}

// A printer over a plain stream, for the hooks of dialect attributes and types.
class StreamAsmPrinter : public AsmPrinter {
public:
  // Keeps a reference to the stream, so the printer must not outlive it. The print methods below
  // create one on the stack for a single hook call.
  explicit StreamAsmPrinter(oskel::raw_ostream &os) : OS(os) {}
  oskel::raw_ostream &getStream() const override { return OS; }
  void printType(Type type) override { type.print(OS); }
  void printAttribute(Attribute attr) override { attr.print(OS); }
  void printAttributeWithoutType(Attribute attr) override { attr.printWithoutType(OS); }
  void printKeywordOrString(oskel::StringRef keyword) override {
    if (isBareIdentifier(keyword))
      OS << keyword;
    else
      printEscapedString(OS, keyword);
  }
  void printString(oskel::StringRef text) override { printEscapedString(OS, text); }
  void printSymbolName(oskel::StringRef name) override {
    OS << '@';
    if (isBareIdentifier(name))
      OS << name;
    else
      printEscapedString(OS, name);
  }
  // There is no alias table here, so both overloads report failure and write nothing.
  oskel::LogicalResult printAlias(Attribute) override { return oskel::failure(); }
  oskel::LogicalResult printAlias(Type) override { return oskel::failure(); }
  void printOptionalAttrDict(oskel::ArrayRef<NamedAttribute> attrs,
                             oskel::ArrayRef<oskel::StringRef> elided) override;
  // Unlike printShape, this puts an x between dimensions and none after the last: 2 and 3 give
  // "2x3".
  void printDimensionList(oskel::ArrayRef<std::int64_t> shape) override {
    for (std::size_t i = 0; i < shape.size(); ++i) {
      if (i)
        OS << 'x';
      if (ShapedType::isDynamic(shape[i]))
        OS << '?';
      else
        OS << static_cast<long long>(shape[i]);
    }
  }

private:
  oskel::raw_ostream &OS;
};

void printNamedAttribute(oskel::raw_ostream &os, const NamedAttribute &entry) {
  oskel::StringRef name = entry.getNameText();
  if (isBareIdentifier(name))
    os << name;
  else
    printEscapedString(os, name);
  // A unit attribute is expressed by its name alone. A null value is not a unit, so it still gets
  // " = " and the null marker.
  if (!oskel::isa_and_nonnull<UnitAttr>(entry.getValue())) {
    os << " = ";
    entry.getValue().print(os);
  }
}

void StreamAsmPrinter::printOptionalAttrDict(oskel::ArrayRef<NamedAttribute> attrs,
                                             oskel::ArrayRef<oskel::StringRef> elided) {
  // Stays true until an entry is written. It selects the opening brace over a comma and decides
  // whether a closing brace is due, so an empty list, or one with every entry elided, writes
  // nothing at all.
  bool first = true;
  for (const NamedAttribute &entry : attrs) {
    bool skip = false;
    for (oskel::StringRef name : elided)
      skip |= entry.getNameText() == name;
    if (skip)
      continue;
    OS << (first ? " {" : ", ");
    first = false;
    printNamedAttribute(OS, entry);
  }
  if (!first)
    OS << '}';
}

// Decimal text is used if reading it back gives exactly the same bits; otherwise the raw bits are
// written in hex. Infinities and NaNs go straight to hex.
void printFloatValue(oskel::raw_ostream &os, const oskel::APFloat &value) {
  if (value.isFinite()) {
    std::string text = value.toString();
    oskel::APFloat reparsed(value.getSemantics());
    auto status = reparsed.convertFromString(text, oskel::APFloat::rmNearestTiesToEven);
    (void)status;
    // A bitwise comparison is stricter than a numeric one: it tells -0.0 from 0.0, which compare
    // equal as numbers.
    if (reparsed.bitwiseIsEqual(value)) {
      os << text;
      return;
    }
  }
  oskel::APInt bits = value.bitcastToAPInt();
  os << "0x" << bits.toString(16, false, true);
}

void printIntegerValue(oskel::raw_ostream &os, const oskel::APInt &value, Type type) {
  if (type.isSignlessInteger(1)) {
    // The width is tested first so that a zero-width value counts as false without its bits being
    // read.
    os << (value.getBitWidth() && value.getZExtValue() ? "true" : "false");
    return;
  }
  // Only unsigned types print as unsigned; signless ones are read as signed. Eight set bits give
  // -1 for i8 and 255 for ui8.
  os << value.toString(10, !type.isUnsignedInteger());
}

void printDenseElements(oskel::raw_ostream &os, DenseElementsAttr attr) {
  ShapedType type = attr.getType();
  Type element = type.getElementType();
  auto printElement = [&](std::uint64_t index) {
    if (element.isFloat())
      printFloatValue(os, attr.getFloatValue(index));
    else
      printIntegerValue(os, attr.getIntValue(index), element);
  };
  os << "dense<";
  // A splat writes its single value without brackets, whatever the shape, and the type printed
  // after it carries the shape.
  if (attr.isSplat()) {
    printElement(0);
  } else {
    oskel::ArrayRef<std::int64_t> shape = type.getShape();
    // Shared by all levels of the recursion and advanced once per element, so values come out in
    // row-major order. A 2x3 shape gives [[e0, e1, e2], [e3, e4, e5]]. A dimension of size 0
    // writes an empty pair of brackets, and a shape without dimensions writes the bare element.
    std::uint64_t index = 0;
    // Nested brackets, one level per dimension.
    auto printLevel = [&](auto &self, std::size_t dim) -> void {
      if (dim == shape.size()) {
        printElement(index++);
        return;
      }
      os << '[';
      for (std::int64_t i = 0; i < shape[dim]; ++i) {
        if (i)
          os << ", ";
        self(self, dim + 1);
      }
      os << ']';
    };
    printLevel(printLevel, 0);
  }
  os << '>';
}

} // namespace

// Each branch returns after writing, so the dialect hook is reached by kinds that none of the
// built-in tests matched.
void Type::print(oskel::raw_ostream &os) const {
  if (!Impl) {
    os << "<<NULL TYPE>>";
    return;
  }
  if (auto integer = oskel::dyn_cast<IntegerType>(*this)) {
    // Signless integers get no prefix: width 8 prints as si8, ui8 or i8.
    if (integer.isSigned())
      os << 's';
    else if (integer.isUnsigned())
      os << 'u';
    os << 'i' << integer.getWidth();
    return;
  }
  if (oskel::isa<IndexType>(*this)) {
    os << "index";
    return;
  }
  if (oskel::isa<NoneType>(*this)) {
    os << "none";
    return;
  }
// The included list expands this macro to one test per float type, each writing its keyword and
// returning.
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor)                                                  \
  if (oskel::isa<Class>(*this)) {                                                                  \
    os << Keyword;                                                                                 \
    return;                                                                                        \
  }
#include <vorn/FloatTypes.def>
  if (auto function = oskel::dyn_cast<FunctionType>(*this)) {
    os << '(';
    for (std::size_t i = 0; i < function.getInputs().size(); ++i) {
      if (i)
        os << ", ";
      function.getInput(unsigned(i)).print(os);
    }
    os << ") -> ";
    oskel::ArrayRef<Type> results = function.getResults();
    // A single plain result stands without parentheses, while none or several need them, as in "()
    // -> ()". A lone function result is wrapped too, since its own arrow would otherwise run on
    // from the outer one. The size test comes first and guards results[0].
    bool wrap = results.size() != 1 || oskel::isa<FunctionType>(results[0]);
    if (wrap)
      os << '(';
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (i)
        os << ", ";
      results[i].print(os);
    }
    if (wrap)
      os << ')';
    return;
  }
  if (auto vector = oskel::dyn_cast<VectorType>(*this)) {
    os << "vector<";
    printShape(os, vector.getShape());
    vector.getElementType().print(os);
    os << '>';
    return;
  }
  if (auto tensor = oskel::dyn_cast<RankedTensorType>(*this)) {
    os << "tensor<";
    printShape(os, tensor.getShape());
    tensor.getElementType().print(os);
    os << '>';
    return;
  }
  if (auto tensor = oskel::dyn_cast<UnrankedTensorType>(*this)) {
    os << "tensor<*x";
    tensor.getElementType().print(os);
    os << '>';
    return;
  }
  if (auto buffer = oskel::dyn_cast<BufferType>(*this)) {
    os << "buffer<";
    printShape(os, buffer.getShape());
    buffer.getElementType().print(os);
    os << '>';
    return;
  }
  if (Dialect *dialect = getDialect()) {
    os << '!' << dialect->getNamespace() << '.';
    // The namespace prefix is already written, so the hook adds just what follows the dot.
    StreamAsmPrinter printer(os);
    dialect->printType(*this, printer);
    return;
  }
  os << "<<" << getAbstractType().getName() << ">>";
}

void Type::dump() const {
  oskel::raw_fd_ostream err(stderr, false, true);
  print(err);
  err << "\n";
}

// Leaves out the type suffix for integers, floats and dense elements; other kinds, and null, go on
// to print. The two methods call each other but cannot loop, because print comes back here for
// integers and floats alone, and both are handled above that last call.
void Attribute::printWithoutType(oskel::raw_ostream &os) const {
  if (auto integer = oskel::dyn_cast_or_null<IntegerAttr>(*this)) {
    printIntegerValue(os, integer.getValue(), integer.getType());
    return;
  }
  if (auto floating = oskel::dyn_cast_or_null<FloatAttr>(*this)) {
    printFloatValue(os, floating.getValue());
    return;
  }
  if (auto dense = oskel::dyn_cast_or_null<DenseElementsAttr>(*this)) {
    printDenseElements(os, dense);
    return;
  }
  print(os);
}

void Attribute::print(oskel::raw_ostream &os) const {
  if (!Impl) {
    os << "<<NULL ATTRIBUTE>>";
    return;
  }
  if (auto string = oskel::dyn_cast<StringAttr>(*this)) {
    printEscapedString(os, string.getValue());
    return;
  }
  if (auto integer = oskel::dyn_cast<IntegerAttr>(*this)) {
    printWithoutType(os);
    // The suffix is dropped for i1, whose value prints as true or false; a 32-bit 5 prints as "5 :
    // i32".
    if (!integer.getType().isSignlessInteger(1)) {
      os << " : ";
      integer.getType().print(os);
    }
    return;
  }
  if (auto floating = oskel::dyn_cast<FloatAttr>(*this)) {
    printWithoutType(os);
    os << " : ";
    floating.getType().print(os);
    return;
  }
  if (oskel::isa<UnitAttr>(*this)) {
    os << "unit";
    return;
  }
  if (auto array = oskel::dyn_cast<ArrayAttr>(*this)) {
    os << '[';
    for (std::size_t i = 0; i < array.size(); ++i) {
      if (i)
        os << ", ";
      array[i].print(os);
    }
    os << ']';
    return;
  }
  if (auto dict = oskel::dyn_cast<DictionaryAttr>(*this)) {
    os << '{';
    for (std::size_t i = 0; i < dict.size(); ++i) {
      if (i)
        os << ", ";
      printNamedAttribute(os, dict.getValue()[i]);
    }
    os << '}';
    return;
  }
  if (auto type = oskel::dyn_cast<TypeAttr>(*this)) {
    type.getValue().print(os);
    return;
  }
  if (auto dense = oskel::dyn_cast<DenseElementsAttr>(*this)) {
    printDenseElements(os, dense);
    os << " : ";
    dense.getType().print(os);
    return;
  }
  if (oskel::isa<UnknownLoc>(*this)) {
    os << "loc(unknown)";
    return;
  }
  if (auto file = oskel::dyn_cast<FileLineColLoc>(*this)) {
    os << "loc(";
    printEscapedString(os, file.getFilename().getValue());
    os << ':' << file.getLine() << ':' << file.getColumn() << ')';
    return;
  }
  if (Dialect *dialect = getDialect()) {
    os << '#' << dialect->getNamespace() << '.';
    StreamAsmPrinter printer(os);
    dialect->printAttribute(*this, printer);
    return;
  }
  os << "<<" << getAbstractAttribute().getName() << ">>";
}

// Works on a null handle too, since print writes a marker for it.
void Attribute::dump() const {
  oskel::raw_fd_ostream err(stderr, false, true);
  print(err);
  err << "\n";
}

void Location::print(oskel::raw_ostream &os) const {
  // Tested here so that a null location gets its own marker and not the one for attributes.
  if (!Loc) {
    os << "<<NULL LOCATION>>";
    return;
  }
  Loc.print(os);
}

// Writes a comma-separated list without parentheses, and nothing for an empty range; callers add
// any brackets they need.
oskel::raw_ostream &operator<<(oskel::raw_ostream &os, const TypeRange &types) {
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i)
      os << ", ";
    types[i].print(os);
  }
  return os;
}

} // namespace vorn
