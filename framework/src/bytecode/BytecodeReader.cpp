// The bytecode reader. Every count, index, length and offset is checked against what remains of
// the buffer or of the table it indexes before it is used, and no storage is sized from a count
// that the remaining bytes could not hold. Problems are reported as "malformed bytecode at byte
// offset N: ..." and reading returns null, freeing whatever it had built.
#include "Format.h"
#include "Hooks.h"

#include <vorn/bytecode/Bytecode.h>

#include <vorn/Block.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Interfaces.h>
#include <vorn/Location.h>
#include <vorn/Region.h>

#include <oskel/APFloat.h>
#include <oskel/ErrorHandling.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn {
namespace {

// A cursor over a byte range of the whole buffer; offsets in diagnostics are from the buffer's
// start.
class Cursor {
public:
  Cursor(const char *base, const char *begin, const char *end) : Base(base), Cur(begin), End(end) {}

  std::size_t offset() const { return std::size_t(Cur - Base); }
  std::size_t remaining() const { return std::size_t(End - Cur); }
  bool atEnd() const { return Cur == End; }
  const char *position() const { return Cur; }
  void skip(std::size_t n) { Cur += n; }

  bool byte(std::uint8_t &out) {
    if (Cur == End)
      return false;
    out = std::uint8_t(*Cur++);
    return true;
  }
  // Fails on a truncated number and on one of more than 64 bits.
  [[gnu::always_inline]] bool varint(std::uint64_t &out) {
    // Most numbers are counts and indices below 128: one byte.
    if (Cur != End && !(std::uint8_t(*Cur) & 0x80)) {
      out = std::uint8_t(*Cur++);
      return true;
    }
    return longVarint(out);
  }

private:
  [[gnu::noinline]] bool longVarint(std::uint64_t &out) {
    out = 0;
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      if (Cur == End)
        return false;
      std::uint8_t b = std::uint8_t(*Cur++);
      if (shift == 63 && b > 1)
        return false;
      value |= std::uint64_t(b & 0x7f) << shift;
      if (!(b & 0x80)) {
        out = value;
        return true;
      }
    }
    return false;
  }

  const char *Base;
  const char *Cur;
  const char *End;
};

class Reader;

// The dialect-facing reader over the bytes of one properties record or dialect attribute.
class PayloadReader final : public DialectBytecodeReader {
public:
  PayloadReader(Reader &owner, Cursor cursor) : Owner(owner), Cur(cursor) {}
  InFlightDiagnostic emitError(oskel::StringRef message = {}) const override;
  oskel::LogicalResult readOptionalAttribute(Attribute &result) override;
  oskel::LogicalResult readAttribute(Attribute &result) override;
  oskel::LogicalResult readType(Type &result) override;
  oskel::LogicalResult readVarInt(std::uint64_t &result) override;
  oskel::LogicalResult readSignedVarInt(std::int64_t &result) override;
  oskel::LogicalResult readString(oskel::StringRef &result) override;
  oskel::LogicalResult readBool(bool &result) override;
  VORNContext *getContext() const override;
  const Cursor &cursor() const { return Cur; }

  using DialectBytecodeReader::readAttribute;
  using DialectBytecodeReader::readOptionalAttribute;
  using DialectBytecodeReader::readType;

private:
  Reader &Owner;
  Cursor Cur;
};

class Reader {
public:
  Reader(std::string_view buffer, VORNContext *context, bool allowUnregistered)
      : Buffer(buffer), Context(context), AllowUnregistered(allowUnregistered),
        Unknown(UnknownLoc::get(context)) {}
  ~Reader() {
    // The partial IR of a failure is gone already, destroyed innermost first as reading unwound.
    // Stand-ins left after a failure: their users are gone with the partial IR, or lose them here.
    for (auto &entry : Pending) {
      entry.second->getResult(0).dropAllUses();
      entry.second->destroy();
    }
    for (NameInfo &info : OpNames)
      for (void *record : {info.lent, info.defaults})
        if (record) {
          info.name.destroyOpProperties(PropertyRef(info.propertiesId, record));
          std::free(record);
        }
  }

  OwningOpRef run();

  VORNContext *getContext() const { return Context; }
  InFlightDiagnostic error(std::size_t offset, oskel::StringRef message = {}) const {
    InFlightDiagnostic diag = emitError(Unknown);
    diag << "malformed bytecode at byte offset " << std::uint64_t(offset) << ": " << message;
    return diag;
  }
  // A failure of a read at the cursor: `what` was expected there.
  oskel::LogicalResult fail(const Cursor &cur, oskel::StringRef what) const {
    return error(cur.offset(), what);
  }
  // The reports of the reads below, kept out of their way.
  [[gnu::cold, gnu::noinline]] void varintError(std::size_t at, oskel::StringRef what) const {
    (void)error(at, std::string("truncated or overlong ") + std::string(what));
  }
  [[gnu::cold, gnu::noinline]] void countError(std::size_t at, oskel::StringRef what,
                                               std::uint64_t n, std::size_t remaining) const {
    (void)error(at, std::string(what) + " " + std::to_string(n) + " exceeds the remaining " +
                        std::to_string(remaining) + " bytes");
  }
  [[gnu::cold, gnu::noinline]] void rangeError(std::size_t at, oskel::StringRef what,
                                               std::uint64_t i, std::size_t size) const {
    (void)error(at, std::string(what) + " " + std::to_string(i) + " is out of range (" +
                        std::to_string(size) + " entries)");
  }
  [[gnu::always_inline]] oskel::LogicalResult varint(Cursor &cur, std::uint64_t &out,
                                                     oskel::StringRef what) const {
    std::size_t at = cur.offset();
    if (!cur.varint(out)) [[unlikely]] {
      varintError(at, what);
      return oskel::failure();
    }
    return oskel::success();
  }
  // A count of items that each take at least `minBytes` bytes of what remains.
  [[gnu::always_inline]] oskel::LogicalResult
  count(Cursor &cur, std::uint64_t &out, oskel::StringRef what, std::size_t minBytes = 1) const {
    std::size_t at = cur.offset();
    if (oskel::failed(varint(cur, out, what)))
      return oskel::failure();
    if (out > cur.remaining() / minBytes) [[unlikely]] {
      countError(at, what, out, cur.remaining());
      return oskel::failure();
    }
    return oskel::success();
  }
  template <typename T>
  oskel::LogicalResult index(Cursor &cur, const std::vector<T> &table, T &out,
                             oskel::StringRef what, std::uint64_t *which = nullptr) const {
    std::size_t at = cur.offset();
    std::uint64_t i;
    if (oskel::failed(varint(cur, i, what)))
      return oskel::failure();
    if (i >= table.size()) [[unlikely]] {
      rangeError(at, what, i, table.size());
      return oskel::failure();
    }
    out = table[i];
    if (which)
      *which = i;
    return oskel::success();
  }
  oskel::LogicalResult string(Cursor &cur, oskel::StringRef &out) const {
    return index(cur, Strings, out, "string index");
  }
  oskel::LogicalResult stringIndex(Cursor &cur, std::uint32_t &out) const {
    std::size_t at = cur.offset();
    std::uint64_t i;
    if (oskel::failed(varint(cur, i, "string index")))
      return oskel::failure();
    if (i >= Strings.size()) [[unlikely]] {
      rangeError(at, "string index", i, Strings.size());
      return oskel::failure();
    }
    out = std::uint32_t(i);
    return oskel::success();
  }
  // References to table entries also note how deep the entry being read nests.
  oskel::LogicalResult type(Cursor &cur, Type &out) const {
    std::uint64_t i;
    if (oskel::failed(index(cur, Types, out, "type index", &i)))
      return oskel::failure();
    ChildDepth = std::max(ChildDepth, TypeDepths[i]);
    return oskel::success();
  }
  oskel::LogicalResult attribute(Cursor &cur, Attribute &out) const {
    std::uint64_t i;
    if (oskel::failed(index(cur, Attrs, out, "attribute index", &i)))
      return oskel::failure();
    ChildDepth = std::max(ChildDepth, AttrDepths[i]);
    return oskel::success();
  }
  std::size_t numAttributes() const { return Attrs.size(); }
  Attribute attributeAt(std::size_t i) const { return Attrs[i]; }

private:
  oskel::LogicalResult section(Cursor &cur, bytecode::Section kind, Cursor &body,
                               std::uint64_t &entries);
  oskel::LogicalResult readStrings(Cursor cur, std::uint64_t n);
  oskel::LogicalResult readDialects(Cursor cur, std::uint64_t n);
  oskel::LogicalResult readOpNames(Cursor cur, std::uint64_t n);
  oskel::LogicalResult readTypes(Cursor cur, std::uint64_t n);
  oskel::LogicalResult readAttributes(Cursor cur, std::uint64_t n);
  oskel::LogicalResult readTypeEntry(Cursor &cur, Type &out);
  oskel::LogicalResult readAttrEntry(Cursor &cur, Attribute &out);
  oskel::LogicalResult words(Cursor &cur, unsigned width, oskel::APInt &out);
  struct LaterLoc;
  // Reads a location into `out`. With `later`, a file location is not made but its parts go
  // to `later` and `out` is left null.
  oskel::LogicalResult location(Cursor &cur, Location &out, LaterLoc *later = nullptr);
  // The location of an operation, its parts to `later` as above. A file location whose numbers
  // take a byte each is read here; anything else, malformed or not, by `location` from the same
  // place.
  [[gnu::always_inline]] oskel::LogicalResult opLocation(Cursor &cur, Location &out,
                                                         LaterLoc &later) {
    const auto *p = reinterpret_cast<const std::uint8_t *>(cur.position());
    if (cur.remaining() >= 4 && p[0] == std::uint8_t(bytecode::LocKind::FileLineCol) &&
        !((p[1] | p[2] | p[3]) & 0x80) && p[1] < Strings.size()) {
      std::int64_t line = LastLine + bytecode::unzigzag(p[2]);
      if (line >= 0 && line <= std::int64_t(UINT32_MAX)) {
        LastLine = line;
        later.file = p[1];
        later.line = std::uint32_t(line);
        later.column = p[3];
        out = Location();
        cur.skip(4);
        return oskel::success();
      }
    }
    return location(cur, out, &later);
  }
  Location fileLocation(std::uint32_t file, unsigned line, unsigned column);
  // Makes the file locations collected and sets each on its operation.
  void makeLocations();
  oskel::LogicalResult operation(Cursor &cur, Operation *&out, unsigned depth);
  struct NameInfo;
  // Reads the properties record of one operation into the name's own record.
  oskel::LogicalResult properties(Cursor &cur, NameInfo &info);
  OperationState &lendRecord(NameInfo &info);
  oskel::LogicalResult region(Cursor &cur, Region &region, unsigned depth);
  oskel::LogicalResult valueRef(Cursor &cur, Value &out);
  // Numbers `value` as the next value; with no uses pending, that is all there is to it.
  oskel::LogicalResult define(std::size_t at, Value value) {
    if (Pending.empty()) [[likely]] {
      Values.push_back(value);
      return oskel::success();
    }
    return definePending(at, value);
  }
  oskel::LogicalResult definePending(std::size_t at, Value value);
  Type parseTypeText(std::size_t at, oskel::StringRef text);
  Attribute parseAttrText(std::size_t at, oskel::StringRef text);

  std::string_view Buffer;
  VORNContext *Context;
  bool AllowUnregistered;
  Location Unknown;
  std::vector<oskel::StringRef> Strings;
  // The string attributes of file names in locations, by string index, made on first use.
  std::vector<StringAttr> FileNames;
  // The last file location made, which the next operation often repeats.
  Location LastLoc;
  std::uint32_t LastLocFile = 0;
  std::int64_t LastLocLine = -1;
  std::uint64_t LastLocColumn = 0;
  // Operations are created with the unknown location and their file locations collected;
  // every kLaterRun of them are made in one run, where the table lookups follow each other
  // closely instead of each waiting behind the reading of an operation.
  struct LaterLoc {
    Operation *op;
    std::uint32_t file, line, column;
  };
  static constexpr std::size_t kLaterRun = 512;
  // kLaterRun entries, of which the first NumLater are taken.
  std::vector<LaterLoc> Later;
  std::size_t NumLater = 0;
  std::vector<oskel::StringRef> DialectNames;
  // What the reader needs of each operation name, looked up once per name.
  struct NameInfo {
    OperationName name;
    // Registered with a record other than the empty one.
    bool record;
    // The properties interface of a name with a record that has one.
    BytecodeOpInterface::Concept *bytecode;
    TypeID propertiesId;
    // The record the interface reads into, lent to the state, and the name's default record it
    // is reset from before each read; made at the name's first operation.
    void *lent = nullptr;
    void *defaults = nullptr;
    // The bytes last read into `lent`: the same bytes read the same record again, so an
    // operation that repeats them takes `lent` as it is.
    oskel::StringRef read = {};
    bool hasRead = false;
  };
  std::vector<NameInfo> OpNames;
  // The state the properties interface reads into, made at the first record read.
  std::optional<OperationState> PropsState;
  // The parts of the operation being read, reused from one operation to the next: each
  // operation is created before the regions it holds are read.
  oskel::SmallVector<Type, 4> ResultTypes;
  oskel::SmallVector<Value, 4> Operands;
  oskel::SmallVector<Block *, 2> Successors;
  // The ranges over them that creation takes by value, set as soon as each list is complete:
  // a range made just before the call is copied while its own stores are still in flight.
  TypeRange ResultTypesView;
  ValueRange OperandsView;
  std::vector<Type> Types;
  std::vector<Attribute> Attrs;
  // How deep each entry nests, so that no type or attribute nests deeper than text can, and
  // printing one cannot exhaust the stack.
  std::vector<unsigned> TypeDepths;
  std::vector<unsigned> AttrDepths;
  mutable unsigned ChildDepth = 0;
  std::vector<Value> Values;
  // Stand-in operations for values used before their definition, by value number.
  std::unordered_map<std::uint64_t, Operation *> Pending;
  // Blocks of the regions being read, innermost last, for successor numbers.
  std::vector<std::vector<Block *>> Blocks;
  std::int64_t LastLine = 0;
};

InFlightDiagnostic PayloadReader::emitError(oskel::StringRef message) const {
  return Owner.error(Cur.offset(), message);
}
oskel::LogicalResult PayloadReader::readOptionalAttribute(Attribute &result) {
  std::size_t at = Cur.offset();
  std::uint64_t ref;
  if (oskel::failed(Owner.varint(Cur, ref, "attribute reference")))
    return oskel::failure();
  if (ref == 0) {
    result = Attribute();
    return oskel::success();
  }
  if (ref - 1 >= Owner.numAttributes())
    return Owner.error(at, "attribute reference " + std::to_string(ref) + " is out of range (" +
                               std::to_string(Owner.numAttributes()) + " attributes)");
  result = Owner.attributeAt(ref - 1);
  return oskel::success();
}
oskel::LogicalResult PayloadReader::readAttribute(Attribute &result) {
  if (oskel::failed(readOptionalAttribute(result)))
    return oskel::failure();
  if (!result)
    return emitError("expected an attribute, but the reference is absent");
  return oskel::success();
}
oskel::LogicalResult PayloadReader::readType(Type &result) { return Owner.type(Cur, result); }
oskel::LogicalResult PayloadReader::readVarInt(std::uint64_t &result) {
  return Owner.varint(Cur, result, "integer");
}
oskel::LogicalResult PayloadReader::readSignedVarInt(std::int64_t &result) {
  std::uint64_t raw;
  if (oskel::failed(Owner.varint(Cur, raw, "integer")))
    return oskel::failure();
  result = bytecode::unzigzag(raw);
  return oskel::success();
}
oskel::LogicalResult PayloadReader::readString(oskel::StringRef &result) {
  return Owner.string(Cur, result);
}
oskel::LogicalResult PayloadReader::readBool(bool &result) {
  std::uint8_t b;
  if (!Cur.byte(b) || b > 1)
    return Owner.fail(Cur, "expected a truth value byte");
  result = b == 1;
  return oskel::success();
}
VORNContext *PayloadReader::getContext() const { return Owner.getContext(); }

oskel::LogicalResult Reader::section(Cursor &cur, bytecode::Section kind, Cursor &body,
                                     std::uint64_t &entries) {
  std::size_t at = cur.offset();
  std::uint8_t id;
  if (!cur.byte(id))
    return error(at, "missing section " + std::to_string(unsigned(kind)));
  if (id != std::uint8_t(kind))
    return error(at, "expected section " + std::to_string(unsigned(kind)) + ", found kind " +
                         std::to_string(unsigned(id)));
  std::uint64_t length;
  if (oskel::failed(count(cur, length, "section length")))
    return oskel::failure();
  body = Cursor(Buffer.data(), cur.position(), cur.position() + length);
  cur.skip(length);
  return count(body, entries, "entry count");
}

oskel::LogicalResult Reader::readStrings(Cursor cur, std::uint64_t n) {
  Strings.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t length;
    if (oskel::failed(count(cur, length, "string length")))
      return oskel::failure();
    Strings.emplace_back(cur.position(), length);
    cur.skip(length);
  }
  if (!cur.atEnd())
    return fail(cur, "unread bytes at the end of the strings section");
  return oskel::success();
}

oskel::LogicalResult Reader::readDialects(Cursor cur, std::uint64_t n) {
  DialectNames.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    oskel::StringRef name;
    if (oskel::failed(string(cur, name)))
      return oskel::failure();
    DialectNames.push_back(name);
  }
  if (!cur.atEnd())
    return fail(cur, "unread bytes at the end of the dialects section");
  return oskel::success();
}

oskel::LogicalResult Reader::readOpNames(Cursor cur, std::uint64_t n) {
  OpNames.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::size_t at = cur.offset();
    oskel::StringRef ns, rest;
    if (oskel::failed(index(cur, DialectNames, ns, "dialect index")) ||
        oskel::failed(string(cur, rest)))
      return oskel::failure();
    std::string full = ns.empty() ? std::string(rest) : ns.str() + "." + rest.str();
    OperationName name(full, Context);
    if (!name.isRegistered() && !AllowUnregistered)
      return error(at, "operation '" + full + "' is not registered");
    TypeID propsId = name.getImpl()->getPropertiesTypeID();
    bool record =
        name.isRegistered() && propsId != TypeID() && propsId != TypeID::get<EmptyProperties>();
    OpNames.push_back(
        {name, record, record ? name.getInterface<BytecodeOpInterface>() : nullptr, propsId});
  }
  if (!cur.atEnd())
    return fail(cur, "unread bytes at the end of the operation names section");
  return oskel::success();
}

// Wraps `text` into one generic operation, parses it and hands the operation to `take`.
template <typename TakeFn>
bool parseWrapped(VORNContext *context, const std::string &source, TakeFn take) {
  // The parser's own messages point into text the user never saw; the caller reports instead.
  ScopedDiagnosticHandler quiet(context, [](Diagnostic &) { return oskel::success(); });
  SourceMgr sources;
  ParserOptions options;
  options.allowUnregistered = true;
  OwningOpRef module = parseSourceString(source, context, sources, "<bytecode text>", options);
  if (!module || module->getNumRegions() != 1 || module->getRegion(0).empty())
    return false;
  Block &body = module->getRegion(0).front();
  if (body.size() != 1)
    return false;
  return take(&body.front());
}

Type Reader::parseTypeText(std::size_t at, oskel::StringRef text) {
  Type result;
  bool ok =
      parseWrapped(Context, "\"bytecode.type\"() : () -> (" + text.str() + ")", [&](Operation *op) {
        if (op->getNumResults() != 1)
          return false;
        result = op->getResult(0).getType();
        return true;
      });
  if (!ok)
    (void)error(at, "the type text '" + text.str() + "' does not parse as one type");
  return ok ? result : Type();
}

Attribute Reader::parseAttrText(std::size_t at, oskel::StringRef text) {
  Attribute result;
  bool ok = parseWrapped(Context, "\"bytecode.attr\"() {value = " + text.str() + "} : () -> ()",
                         [&](Operation *op) {
                           if (op->getAttrDictionary().size() != 1)
                             return false;
                           result = op->getAttr("value");
                           return static_cast<bool>(result);
                         });
  if (!ok)
    (void)error(at, "the attribute text '" + text.str() + "' does not parse as one attribute");
  return ok ? result : Attribute();
}

oskel::LogicalResult Reader::readTypeEntry(Cursor &cur, Type &out) {
  std::size_t at = cur.offset();
  std::uint8_t kind;
  if (!cur.byte(kind))
    return error(at, "truncated type entry");
  using bytecode::TypeKind;
  switch (TypeKind(kind)) {
  case TypeKind::Integer: {
    std::uint64_t width;
    std::uint8_t signedness;
    if (oskel::failed(varint(cur, width, "integer width")))
      return oskel::failure();
    if (width == 0 || width > IntegerType::kMaxWidth)
      return error(at, "integer width " + std::to_string(width) + " is out of range");
    if (!cur.byte(signedness) || signedness > IntegerType::Unsigned)
      return fail(cur, "bad integer signedness");
    out = IntegerType::get(Context, unsigned(width), IntegerType::SignednessSemantics(signedness));
    return oskel::success();
  }
  case TypeKind::Index:
    out = IndexType::get(Context);
    return oskel::success();
  case TypeKind::None:
    out = NoneType::get(Context);
    return oskel::success();
  case TypeKind::Float: {
    std::uint8_t which;
    if (!cur.byte(which))
      return fail(cur, "truncated float type");
    unsigned i = 0;
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor)                                                  \
  if (which == i++) {                                                                              \
    out = Class::get(Context);                                                                     \
    return oskel::success();                                                                       \
  }
#include <vorn/FloatTypes.def>
    return error(at, "unknown float type " + std::to_string(unsigned(which)));
  }
  case TypeKind::Function: {
    oskel::SmallVector<Type, 8> inputs, results;
    for (auto *list : {&inputs, &results}) {
      std::uint64_t n;
      if (oskel::failed(count(cur, n, "function type arity")))
        return oskel::failure();
      for (std::uint64_t i = 0; i < n; ++i) {
        Type t;
        if (oskel::failed(type(cur, t)))
          return oskel::failure();
        list->push_back(t);
      }
    }
    out = FunctionType::get(Context, inputs, results);
    return oskel::success();
  }
  case TypeKind::Text: {
    oskel::StringRef text;
    if (oskel::failed(string(cur, text)))
      return oskel::failure();
    out = parseTypeText(at, text);
    return oskel::success(static_cast<bool>(out));
  }
  }
  return error(at, "unknown type kind " + std::to_string(unsigned(kind)));
}

oskel::LogicalResult Reader::words(Cursor &cur, unsigned width, oskel::APInt &out) {
  unsigned n = oskel::APInt::getNumWords(width);
  // Each word takes at least one byte, so `n` words must fit in what remains.
  if (n > cur.remaining())
    return fail(cur, "truncated integer words");
  oskel::SmallVector<std::uint64_t, 2> data(n);
  for (unsigned i = 0; i < n; ++i)
    if (oskel::failed(varint(cur, data[i], "integer word")))
      return oskel::failure();
  out = oskel::APInt(width, n, data.data());
  return oskel::success();
}

oskel::LogicalResult Reader::readAttrEntry(Cursor &cur, Attribute &out) {
  std::size_t at = cur.offset();
  std::uint8_t kind;
  if (!cur.byte(kind))
    return error(at, "truncated attribute entry");
  using bytecode::AttrKind;
  switch (AttrKind(kind)) {
  case AttrKind::String: {
    oskel::StringRef text;
    if (oskel::failed(string(cur, text)))
      return oskel::failure();
    out = StringAttr::get(Context, text);
    return oskel::success();
  }
  case AttrKind::Integer: {
    Type t;
    if (oskel::failed(type(cur, t)))
      return oskel::failure();
    unsigned width;
    if (auto integer = oskel::dyn_cast<IntegerType>(t))
      width = integer.getWidth();
    else if (oskel::isa<IndexType>(t))
      width = 64;
    else
      return error(at, "an integer attribute needs an integer or index type");
    oskel::APInt value;
    if (oskel::failed(words(cur, width, value)))
      return oskel::failure();
    out = IntegerAttr::get(t, value);
    return oskel::success();
  }
  case AttrKind::Float: {
    Type t;
    if (oskel::failed(type(cur, t)))
      return oskel::failure();
    auto fp = oskel::dyn_cast<FloatType>(t);
    if (!fp)
      return error(at, "a float attribute needs a float type");
    const oskel::fltSemantics &sem = fp.getFloatSemantics();
    oskel::APInt bits;
    if (oskel::failed(words(cur, oskel::APFloat::getSizeInBits(sem), bits)))
      return oskel::failure();
    out = FloatAttr::get(t, oskel::APFloat(sem, bits));
    return oskel::success();
  }
  case AttrKind::Unit:
    out = UnitAttr::get(Context);
    return oskel::success();
  case AttrKind::Array: {
    std::uint64_t n;
    if (oskel::failed(count(cur, n, "array size")))
      return oskel::failure();
    oskel::SmallVector<Attribute, 8> elements;
    for (std::uint64_t i = 0; i < n; ++i) {
      Attribute element;
      if (oskel::failed(attribute(cur, element)))
        return oskel::failure();
      elements.push_back(element);
    }
    out = ArrayAttr::get(Context, elements);
    return oskel::success();
  }
  case AttrKind::Dictionary: {
    std::uint64_t n;
    if (oskel::failed(count(cur, n, "dictionary size", 2)))
      return oskel::failure();
    oskel::SmallVector<NamedAttribute, 8> entries;
    for (std::uint64_t i = 0; i < n; ++i) {
      oskel::StringRef name;
      Attribute value;
      if (oskel::failed(string(cur, name)) || oskel::failed(attribute(cur, value)))
        return oskel::failure();
      entries.emplace_back(StringAttr::get(Context, name), value);
    }
    out = DictionaryAttr::get(Context, entries);
    return oskel::success();
  }
  case AttrKind::Type: {
    Type t;
    if (oskel::failed(type(cur, t)))
      return oskel::failure();
    out = TypeAttr::get(t);
    return oskel::success();
  }
  case AttrKind::Text: {
    oskel::StringRef text;
    if (oskel::failed(string(cur, text)))
      return oskel::failure();
    out = parseAttrText(at, text);
    return oskel::success(static_cast<bool>(out));
  }
  case AttrKind::Dialect: {
    oskel::StringRef ns;
    std::uint64_t length;
    if (oskel::failed(string(cur, ns)) || oskel::failed(count(cur, length, "attribute length")))
      return oskel::failure();
    const BytecodeDialectHooks *hooks = bytecode::lookupHooks(std::string_view(ns));
    if (!hooks || !hooks->readAttribute)
      return error(at, "no bytecode reader for attributes of dialect '" + ns.str() + "'");
    PayloadReader payload(*this, Cursor(Buffer.data(), cur.position(), cur.position() + length));
    cur.skip(length);
    out = hooks->readAttribute(payload);
    if (!out)
      return oskel::failure();
    if (!payload.cursor().atEnd())
      return error(payload.cursor().offset(),
                   "the attribute of dialect '" + ns.str() + "' leaves bytes unread");
    return oskel::success();
  }
  case AttrKind::DenseElements: {
    Type t;
    std::uint64_t length;
    if (oskel::failed(type(cur, t)) || oskel::failed(count(cur, length, "dense data length")))
      return oskel::failure();
    auto shaped = oskel::dyn_cast<ShapedType>(t);
    DenseElementsAttr dense;
    if (shaped)
      dense = DenseElementsAttr::getFromRawBuffer(
          shaped, oskel::ArrayRef<char>(cur.position(), std::size_t(length)));
    if (!dense)
      return error(at, "dense data of " + std::to_string(length) + " bytes does not fit its type");
    cur.skip(length);
    out = dense;
    return oskel::success();
  }
  case AttrKind::UnknownLoc:
    out = UnknownLoc::get(Context);
    return oskel::success();
  case AttrKind::FileLineColLoc: {
    oskel::StringRef file;
    std::uint64_t line, column;
    if (oskel::failed(string(cur, file)) || oskel::failed(varint(cur, line, "line")) ||
        oskel::failed(varint(cur, column, "column")))
      return oskel::failure();
    if (line > UINT32_MAX || column > UINT32_MAX)
      return error(at, "line or column out of range");
    out = FileLineColLoc::get(Context, file, unsigned(line), unsigned(column));
    return oskel::success();
  }
  }
  return error(at, "unknown attribute kind " + std::to_string(unsigned(kind)));
}

oskel::LogicalResult Reader::readTypes(Cursor cur, std::uint64_t n) {
  Types.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    Type t;
    std::size_t at = cur.offset();
    ChildDepth = 0;
    if (oskel::failed(readTypeEntry(cur, t)))
      return oskel::failure();
    if (ChildDepth + 1 > bytecode::kMaxDepth)
      return error(at, "types nest deeper than " + std::to_string(bytecode::kMaxDepth) + " levels");
    Types.push_back(t);
    TypeDepths.push_back(ChildDepth + 1);
  }
  if (!cur.atEnd())
    return fail(cur, "unread bytes at the end of the types section");
  return oskel::success();
}

oskel::LogicalResult Reader::readAttributes(Cursor cur, std::uint64_t n) {
  Attrs.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    Attribute a;
    std::size_t at = cur.offset();
    ChildDepth = 0;
    if (oskel::failed(readAttrEntry(cur, a)))
      return oskel::failure();
    if (ChildDepth + 1 > bytecode::kMaxDepth)
      return error(at, "attributes nest deeper than " + std::to_string(bytecode::kMaxDepth) +
                           " levels");
    Attrs.push_back(a);
    AttrDepths.push_back(ChildDepth + 1);
  }
  if (!cur.atEnd())
    return fail(cur, "unread bytes at the end of the attributes section");
  return oskel::success();
}

Location Reader::fileLocation(std::uint32_t file, unsigned line, unsigned column) {
  if (line == LastLocLine && file == LastLocFile && column == LastLocColumn)
    return LastLoc;
  // File names repeat on every operation; each is made an attribute once.
  if (FileNames.empty())
    FileNames.resize(Strings.size());
  StringAttr &name = FileNames[file];
  if (!name)
    name = StringAttr::get(Context, Strings[file]);
  LastLoc = FileLineColLoc::get(name, line, column);
  LastLocFile = file;
  LastLocLine = line;
  LastLocColumn = column;
  return LastLoc;
}

void Reader::makeLocations() {
  for (std::size_t i = 0; i < NumLater; ++i)
    Later[i].op->setLoc(fileLocation(Later[i].file, Later[i].line, Later[i].column));
  NumLater = 0;
}

oskel::LogicalResult Reader::location(Cursor &cur, Location &out, LaterLoc *later) {
  std::size_t at = cur.offset();
  std::uint8_t kind;
  if (!cur.byte(kind))
    return error(at, "truncated location");
  switch (bytecode::LocKind(kind)) {
  case bytecode::LocKind::Unknown:
    out = Unknown;
    return oskel::success();
  case bytecode::LocKind::FileLineCol: {
    std::uint32_t file;
    std::uint64_t delta, column;
    if (oskel::failed(stringIndex(cur, file)) || oskel::failed(varint(cur, delta, "line")) ||
        oskel::failed(varint(cur, column, "column")))
      return oskel::failure();
    std::int64_t line = LastLine + bytecode::unzigzag(delta);
    if (line < 0 || line > std::int64_t(UINT32_MAX) || column > UINT32_MAX)
      return error(at, "line or column out of range");
    LastLine = line;
    if (later) {
      later->file = file;
      later->line = std::uint32_t(line);
      later->column = std::uint32_t(column);
      out = Location();
      return oskel::success();
    }
    out = fileLocation(file, unsigned(line), unsigned(column));
    return oskel::success();
  }
  case bytecode::LocKind::Attribute: {
    Attribute attr;
    if (oskel::failed(attribute(cur, attr)))
      return oskel::failure();
    if (!oskel::isa<LocationAttr>(attr))
      return error(at, "expected a location attribute");
    out = Location(oskel::cast<LocationAttr>(attr));
    return oskel::success();
  }
  }
  return error(at, "unknown location kind " + std::to_string(unsigned(kind)));
}

oskel::LogicalResult Reader::valueRef(Cursor &cur, Value &out) {
  std::size_t at = cur.offset();
  std::uint64_t ref;
  if (oskel::failed(varint(cur, ref, "value reference")))
    return oskel::failure();
  std::uint64_t distance = ref >> 1;
  if (!(ref & 1)) {
    if (distance >= Values.size())
      return error(at, "value reference " + std::to_string(distance) + " is out of range (" +
                           std::to_string(Values.size()) + " values defined)");
    out = Values[Values.size() - 1 - distance];
    return oskel::success();
  }
  Type t;
  if (oskel::failed(type(cur, t)))
    return oskel::failure();
  std::uint64_t number = Values.size() + distance;
  auto [it, inserted] = Pending.try_emplace(number, nullptr);
  if (inserted) {
    OperationState state(Unknown, "bytecode.forward_value");
    state.addTypes(t);
    it->second = Operation::create(state);
  } else if (it->second->getResult(0).getType() != t) {
    return error(at, "value " + std::to_string(number) + " is used with two types");
  }
  out = it->second->getResult(0);
  return oskel::success();
}

oskel::LogicalResult Reader::definePending(std::size_t at, Value value) {
  auto it = Pending.find(Values.size());
  Values.push_back(value);
  if (it == Pending.end())
    return oskel::success();
  Operation *standIn = it->second;
  Pending.erase(it);
  Value placeholder = standIn->getResult(0);
  bool sameType = placeholder.getType() == value.getType();
  if (sameType)
    placeholder.replaceAllUsesWith(value);
  else
    placeholder.dropAllUses();
  standIn->destroy();
  if (!sameType)
    return error(at, "value " + std::to_string(Values.size() - 1) +
                         " is defined with another type than its earlier uses");
  return oskel::success();
}

oskel::LogicalResult Reader::region(Cursor &cur, Region &region, unsigned depth) {
  std::uint64_t numBlocks;
  // A block takes at least its argument and operation counts.
  if (oskel::failed(count(cur, numBlocks, "block count", 2)))
    return oskel::failure();
  auto &blocks = Blocks.emplace_back();
  blocks.reserve(numBlocks);
  for (std::uint64_t i = 0; i < numBlocks; ++i) {
    blocks.push_back(new Block());
    region.push_back(blocks.back());
  }
  for (Block *block : blocks) {
    std::uint64_t numArgs;
    if (oskel::failed(count(cur, numArgs, "block argument count", 2)))
      return oskel::failure();
    for (std::uint64_t i = 0; i < numArgs; ++i) {
      Type t;
      Location loc = Unknown;
      if (oskel::failed(type(cur, t)) || oskel::failed(location(cur, loc)))
        return oskel::failure();
      if (oskel::failed(define(cur.offset(), block->addArgument(t, loc))))
        return oskel::failure();
    }
    std::uint64_t numOps;
    if (oskel::failed(count(cur, numOps, "operation count", 3)))
      return oskel::failure();
    for (std::uint64_t i = 0; i < numOps; ++i) {
      Operation *op = nullptr;
      if (oskel::failed(operation(cur, op, depth)))
        return oskel::failure();
      block->push_back(op);
    }
  }
  Blocks.pop_back();
  return oskel::success();
}

// The state reads into a record of the name's own that lives as long as the reader, instead of
// one made and freed per operation. It starts from the name's default record, defaults filled;
// the properties hooks fill defaults only where a field has none, so the operation created from
// it gets the record it would get from an empty one.
OperationState &Reader::lendRecord(NameInfo &info) {
  if (!info.lent) {
    std::size_t size = std::size_t(info.name.getOpPropertyByteSize());
    // malloc aligns for max_align_t, as for the operations themselves.
    info.lent = std::malloc(size);
    info.defaults = std::malloc(size);
    // Out of memory is not recoverable here.
    if (!info.lent || !info.defaults)
      oskel::report_fatal_error("out of memory reading bytecode");
    PropertyRef defaults(info.propertiesId, info.defaults);
    info.name.initOpProperties(defaults, PropertyRef());
    info.name.initOpProperties(PropertyRef(info.propertiesId, info.lent), defaults);
  } else {
    info.name.copyOpProperties(PropertyRef(info.propertiesId, info.lent),
                               PropertyRef(info.propertiesId, info.defaults));
  }
  if (!PropsState)
    PropsState.emplace(Unknown, info.name);
  // The record is borrowed: the state has no deleter for it.
  PropsState->name = info.name;
  PropsState->properties = info.lent;
  PropsState->propertiesId = info.propertiesId;
  return *PropsState;
}

// Records are a few bytes long: a loop beats a call of the library's comparison.
bool sameBytes(oskel::StringRef a, oskel::StringRef b) {
  std::size_t left = a.size();
  if (left != b.size())
    return false;
  const char *p = a.data(), *q = b.data();
  while (left && *p == *q) {
    ++p;
    ++q;
    --left;
  }
  return left == 0;
}

oskel::LogicalResult Reader::properties(Cursor &cur, NameInfo &info) {
  std::size_t propsAt = cur.offset();
  std::uint64_t length;
  if (oskel::failed(count(cur, length, "properties length")))
    return oskel::failure();
  BytecodeOpInterface::Concept *iface = info.bytecode;
  if (!iface)
    return error(propsAt,
                 "'" + info.name.getStringRef().str() + "' has no bytecode form of its properties");
  oskel::StringRef bytes(cur.position(), std::size_t(length));
  cur.skip(length);
  // Reading depends on nothing but the bytes and the tables, which stay as they are.
  if (info.hasRead && sameBytes(bytes, info.read))
    return oskel::success();
  PayloadReader payload(*this, Cursor(Buffer.data(), bytes.data(), bytes.data() + bytes.size()));
  if (oskel::failed(iface->readProperties(payload, lendRecord(info))))
    return oskel::failure();
  if (!payload.cursor().atEnd())
    return error(payload.cursor().offset(),
                 "the properties of '" + info.name.getStringRef().str() + "' leave bytes unread");
  info.read = bytes;
  info.hasRead = true;
  return oskel::success();
}

oskel::LogicalResult Reader::operation(Cursor &cur, Operation *&out, unsigned depth) {
  std::size_t at = cur.offset();
  if (depth > bytecode::kMaxDepth)
    return error(at, "regions nest deeper than " + std::to_string(bytecode::kMaxDepth) + " levels");
  std::uint64_t nameIndex;
  if (oskel::failed(varint(cur, nameIndex, "operation name index")))
    return oskel::failure();
  if (nameIndex >= OpNames.size()) [[unlikely]] {
    rangeError(at, "operation name index", nameIndex, OpNames.size());
    return oskel::failure();
  }
  NameInfo &info = OpNames[nameIndex];
  OperationName name = info.name;
  Location loc;
  // The operations of its regions take entries of `Later` before this one does.
  LaterLoc later;
  if (oskel::failed(opLocation(cur, loc, later)))
    return oskel::failure();
  std::uint8_t flags;
  std::size_t flagsAt = cur.offset();
  if (!cur.byte(flags))
    return error(flagsAt, "truncated operation");
  if (flags >= 128 || ((flags & bytecode::kPropsInterface) && (flags & bytecode::kPropsDictionary)))
    return error(flagsAt, "bad operation flags " + std::to_string(unsigned(flags)));
  ResultTypes.clear();
  Operands.clear();
  Successors.clear();
  if (flags & bytecode::kHasResults) {
    std::uint64_t n;
    if (oskel::failed(count(cur, n, "result count")))
      return oskel::failure();
    for (std::uint64_t i = 0; i < n; ++i) {
      Type t;
      if (oskel::failed(index(cur, Types, t, "type index")))
        return oskel::failure();
      ResultTypes.push_back(t);
    }
  }
  ResultTypesView = TypeRange(ResultTypes);
  if (flags & bytecode::kHasOperands) {
    std::uint64_t n;
    if (oskel::failed(count(cur, n, "operand count")))
      return oskel::failure();
    for (std::uint64_t i = 0; i < n; ++i) {
      Value operand;
      if (oskel::failed(valueRef(cur, operand)))
        return oskel::failure();
      Operands.push_back(operand);
    }
  }
  OperandsView = ValueRange(Operands);
  if (flags & bytecode::kHasSuccessors) {
    std::uint64_t n;
    if (oskel::failed(count(cur, n, "successor count")))
      return oskel::failure();
    if (Blocks.empty() && n)
      return error(at, "a top-level operation has no blocks to branch to");
    for (std::uint64_t i = 0; i < n; ++i) {
      Block *successor;
      if (oskel::failed(index(cur, Blocks.back(), successor, "successor block")))
        return oskel::failure();
      Successors.push_back(successor);
    }
  }
  NamedAttrList attributes;
  if (flags & bytecode::kHasAttrs) {
    std::size_t attrAt = cur.offset();
    Attribute dict;
    if (oskel::failed(attribute(cur, dict)))
      return oskel::failure();
    auto d = oskel::dyn_cast<DictionaryAttr>(dict);
    if (!d)
      return error(attrAt, "the attributes of an operation must be a dictionary");
    attributes.assign(d.getValue());
  }
  PropertyRef record;
  Attribute propsDict;
  if (flags & bytecode::kPropsInterface) {
    if (oskel::failed(properties(cur, info)))
      return oskel::failure();
    record = PropertyRef(info.propertiesId, info.lent);
  } else if (flags & bytecode::kPropsDictionary) {
    std::size_t propsAt = cur.offset();
    if (oskel::failed(attribute(cur, propsDict)))
      return oskel::failure();
    if (!info.record)
      return error(propsAt, "'" + name.getStringRef().str() + "' has no properties");
  }
  std::uint64_t numRegions = 0;
  if ((flags & bytecode::kHasRegions) && oskel::failed(count(cur, numRegions, "region count")))
    return oskel::failure();
  Operation *op =
      Operation::create(loc ? loc : Unknown, name, ResultTypesView, OperandsView,
                        std::move(attributes), record, Successors, unsigned(numRegions));
  // The regions' count bounds the loop: a count past what `unsigned` holds is cut, not read past.
  for (unsigned i = 0; i < op->getNumRegions(); ++i)
    if (oskel::failed(region(cur, op->getRegion(i), depth + 1))) {
      op->destroy();
      return oskel::failure();
    }
  if (propsDict) {
    auto emit = [&]() {
      return error(at, "bad properties of '" + name.getStringRef().str() + "'");
    };
    if (oskel::failed(op->setPropertiesFromAttribute(propsDict, emit))) {
      op->destroy();
      return oskel::failure();
    }
  }
  for (Value result : op->getResults())
    if (oskel::failed(define(at, result))) {
      op->dropAllUses();
      op->destroy();
      return oskel::failure();
    }
  if (!loc) {
    // Field by field: a copy of the whole entry after setting its operation would read back a
    // store just made, which stalls.
    LaterLoc &entry = Later[NumLater];
    entry.op = op;
    entry.file = later.file;
    entry.line = later.line;
    entry.column = later.column;
    if (++NumLater == kLaterRun)
      makeLocations();
  }
  out = op;
  return oskel::success();
}

OwningOpRef Reader::run() {
  Cursor cur(Buffer.data(), Buffer.data(), Buffer.data() + Buffer.size());
  if (!isBytecode(Buffer)) {
    (void)error(0, "missing the bytecode magic");
    return OwningOpRef();
  }
  cur.skip(sizeof(kBytecodeMagic));
  std::uint8_t version;
  if (!cur.byte(version)) {
    (void)fail(cur, "missing the version");
    return OwningOpRef();
  }
  if (version != kBytecodeVersion) {
    (void)error(cur.offset() - 1, "unsupported version " + std::to_string(unsigned(version)) +
                                      " (expected " + std::to_string(unsigned(kBytecodeVersion)) +
                                      ")");
    return OwningOpRef();
  }
  using bytecode::Section;
  Cursor body(cur);
  std::uint64_t n;
  if (oskel::failed(section(cur, Section::Strings, body, n)) ||
      oskel::failed(readStrings(body, n)) ||
      oskel::failed(section(cur, Section::Dialects, body, n)) ||
      oskel::failed(readDialects(body, n)) ||
      oskel::failed(section(cur, Section::OpNames, body, n)) ||
      oskel::failed(readOpNames(body, n)) || oskel::failed(section(cur, Section::Types, body, n)) ||
      oskel::failed(readTypes(body, n)) ||
      oskel::failed(section(cur, Section::Attributes, body, n)) ||
      oskel::failed(readAttributes(body, n)) || oskel::failed(section(cur, Section::IR, body, n)))
    return OwningOpRef();
  if (n != 1) {
    (void)error(body.offset(), "expected one top-level operation");
    return OwningOpRef();
  }
  Later.resize(kLaterRun);
  // A hint, not a bound: most operations define one value and take more than eight bytes.
  Values.reserve(body.remaining() / 8);
  Operation *op = nullptr;
  if (oskel::failed(operation(body, op, 0)))
    return OwningOpRef();
  makeLocations();
  OwningOpRef result(op);
  if (!Pending.empty()) {
    (void)error(body.offset(),
                "value " + std::to_string(Pending.begin()->first) + " is used but never defined");
    return OwningOpRef();
  }
  if (!body.atEnd()) {
    (void)fail(body, "unread bytes at the end of the IR section");
    return OwningOpRef();
  }
  if (!cur.atEnd()) {
    (void)fail(cur, "unread bytes after the last section");
    return OwningOpRef();
  }
  return result;
}

} // namespace

OwningOpRef readBytecode(std::string_view buffer, VORNContext *context,
                         const BytecodeReaderOptions &options) {
  Reader reader(buffer, context,
                options.allowUnregistered || context->allowsUnregisteredDialects());
  return reader.run();
}

} // namespace vorn
