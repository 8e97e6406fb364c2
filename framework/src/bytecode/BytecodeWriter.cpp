// The bytecode writer: one walk over the IR writes the operations into the IR section while
// strings, operation names, types and attributes are interned, each at its first use, into
// their own tables; the sections are then written in order. Every reference points at an entry
// written before, so the reader never looks ahead and never recurses through the tables.
#include "Format.h"
#include "Hooks.h"

#include <vorn/bytecode/Bytecode.h>

#include <vorn/Block.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Dialect.h>
#include <vorn/Interfaces.h>
#include <vorn/Location.h>
#include <vorn/Region.h>

#include <oskel/ErrorHandling.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vorn {
namespace {

using bytecode::appendVarInt;

// The bytes of a variable-length integer.
unsigned varIntSize(std::uint64_t value) {
  unsigned n = 1;
  for (; value >= 0x80; value >>= 7)
    ++n;
  return n;
}

// A growing byte buffer written through a raw cursor: one bounds test per number instead of one
// per byte.
class ByteBuffer {
public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer &) = delete;
  ByteBuffer &operator=(const ByteBuffer &) = delete;
  ~ByteBuffer() { std::free(Begin); }

  std::size_t size() const { return std::size_t(Cur - Begin); }
  const char *data() const { return Begin; }
  char *data() { return Begin; }

  void byte(std::uint8_t value) {
    room(1);
    *Cur++ = char(value);
  }
  void varint(std::uint64_t value) {
    room(10);
    while (value >= 0x80) {
      *Cur++ = char(std::uint8_t(value) | 0x80);
      value >>= 7;
    }
    *Cur++ = char(value);
  }
  void append(const char *bytes, std::size_t n) {
    if (!n)
      return;
    room(n);
    std::memcpy(Cur, bytes, n);
    Cur += n;
  }
  // Writes `length` as a number at `at`, where one byte was kept for it, moving what follows
  // when the number takes more.
  void patchLength(std::size_t at, std::uint64_t length) {
    unsigned n = varIntSize(length);
    if (n > 1) {
      room(n - 1);
      std::memmove(Begin + at + n, Begin + at + 1, size() - at - 1);
      Cur += n - 1;
    }
    char *p = Begin + at;
    while (length >= 0x80) {
      *p++ = char(std::uint8_t(length) | 0x80);
      length >>= 7;
    }
    *p = char(length);
  }

private:
  void room(std::size_t n) {
    if (std::size_t(End - Cur) < n)
      grow(n);
  }
  void grow(std::size_t n) {
    std::size_t used = size();
    std::size_t capacity = std::max<std::size_t>(std::size_t(End - Begin) * 2, 4096);
    if (capacity - used < n)
      capacity = used + n;
    char *memory = static_cast<char *>(std::realloc(Begin, capacity));
    // Out of memory is not recoverable here.
    if (!memory)
      oskel::report_fatal_error("out of memory writing bytecode");
    Begin = memory;
    Cur = memory + used;
    End = memory + capacity;
  }

  char *Begin = nullptr;
  char *Cur = nullptr;
  char *End = nullptr;
};

// Entries by the address of what they describe: open addressing with linear probing, since a
// file has as many values as operations and a node-based map allocates for each. The keys are
// addresses of the IR, not bytes of any input.
template <typename V> class PointerMap {
public:
  PointerMap() : Slots(16) {}
  // The entry of `key`, or null; valid until the next insertion.
  const V *find(const void *key) const {
    for (std::size_t i = hash(key);; i = (i + 1) & (Slots.size() - 1)) {
      if (Slots[i].key == key)
        return &Slots[i].value;
      if (!Slots[i].key)
        return nullptr;
    }
  }
  void insert(const void *key, const V &value) {
    if ((Count + 1) * 2 > Slots.size())
      grow();
    place(key, value);
    ++Count;
  }
  std::size_t size() const { return Count; }
  bool empty() const { return Count == 0; }

private:
  struct Slot {
    const void *key = nullptr;
    V value{};
  };
  // Fibonacci hashing: the top bits of the product, which every bit of the address reaches.
  std::size_t hash(const void *key) const {
    return std::size_t((std::uint64_t(std::uintptr_t(key)) * 0x9E3779B97F4A7C15ull) >> Shift);
  }
  void place(const void *key, const V &value) {
    std::size_t i = hash(key);
    while (Slots[i].key && Slots[i].key != key)
      i = (i + 1) & (Slots.size() - 1);
    Slots[i] = {key, value};
  }
  void grow() {
    std::vector<Slot> old(Slots.size() * 2);
    old.swap(Slots);
    --Shift;
    for (const Slot &slot : old)
      if (slot.key)
        place(slot.key, slot.value);
  }
  std::vector<Slot> Slots;
  unsigned Shift = 64 - 4;
  std::size_t Count = 0;
};

class Writer;

// The dialect-facing writer: numbers go straight into `out`, references are interned in the
// writer's tables.
class PayloadWriter final : public DialectBytecodeWriter {
public:
  PayloadWriter(Writer &owner, ByteBuffer &out) : Owner(owner), Out(out) {}
  void writeOptionalAttribute(Attribute attr) override;
  void writeAttribute(Attribute attr) override;
  void writeType(Type type) override;
  void writeVarInt(std::uint64_t value) override { Out.varint(value); }
  void writeSignedVarInt(std::int64_t value) override { Out.varint(bytecode::zigzag(value)); }
  void writeOwnedString(oskel::StringRef text) override;
  void writeOwnedBool(bool value) override { Out.byte(value ? 1 : 0); }

private:
  Writer &Owner;
  ByteBuffer &Out;
};

class Writer {
public:
  explicit Writer(Operation *root) : Root(root), Properties(*this, Out) {}

  oskel::LogicalResult run(std::string &out);
  oskel::LogicalResult run(oskel::raw_ostream &os);

  std::uint64_t string(oskel::StringRef text) {
    auto [it, inserted] = StringIds.try_emplace(std::string(text), NumStrings);
    if (inserted) {
      appendVarInt(Strings, text.size());
      Strings.append(text.data(), text.size());
      ++NumStrings;
    }
    return it->second;
  }
  // Neighbouring operations mostly share their types and attributes: the last one looked up
  // is answered here, the others by the tables.
  std::uint64_t type(Type type) { return type == LastType ? LastTypeId : lookUpType(type); }
  std::uint64_t attribute(Attribute attr) {
    return attr == LastAttr ? LastAttrId : lookUpAttribute(attr);
  }

private:
  // What the writer needs of an operation name, looked up once per name.
  struct NameInfo {
    std::uint64_t id = 0;
    // The properties interface of a name with a record that has one.
    const BytecodeOpInterface::Concept *bytecode = nullptr;
    // Registered with a record other than the empty one.
    bool record = false;
  };
  // A number whose bytes are known only after what follows it: the op count of a block.
  struct Hole {
    std::size_t at;
    std::uint64_t value;
  };

  std::uint64_t lookUpType(Type type);
  std::uint64_t lookUpAttribute(Attribute attr);
  std::uint64_t dialect(oskel::StringRef name);
  NameInfo opName(OperationName name);
  void location(Location loc);
  void textType(std::string &entry, Type type);
  void textAttribute(std::string &entry, Attribute attr);
  oskel::LogicalResult operation(Operation *op);
  oskel::LogicalResult region(Region &region);
  oskel::LogicalResult prepare();
  std::uint64_t irSize() const;
  // Hands the file, in order, to `sink(data, size)`.
  template <typename Sink> void emit(Sink &&sink) const;

  // The last kRecent values stay in a ring; most operands were defined just before and are
  // found there without a table.
  void defineValue(Value value) {
    Recent[NumValues % kRecent] = value.getAsOpaquePointer();
    ++NumValues;
  }
  // The number of a value of the IR under the root: defined already when it is below NumValues.
  const std::uint64_t *findValue(const void *key) {
    std::uint64_t back = NumValues < kRecent ? NumValues : kRecent;
    for (std::uint64_t i = 1; i <= back; ++i)
      if (Recent[(NumValues - i) % kRecent] == key) {
        RecentHit = NumValues - i;
        return &RecentHit;
      }
    // The table is built at the first value the ring misses, so that IR whose uses all follow
    // closely on their definitions never needs it.
    if (AllValues.empty())
      numberAll(Root);
    return AllValues.find(key);
  }
  // Numbers every value under `op` in the order the reader defines them: the arguments of each
  // block as it starts, the results of an operation after its regions.
  void numberAll(Operation *op) {
    for (Region &r : op->getRegions())
      for (Block &block : r) {
        for (unsigned i = 0; i < block.getNumArguments(); ++i)
          AllValues.insert(block.getArgument(i).getAsOpaquePointer(), NumAll++);
        for (Operation &nested : block)
          numberAll(&nested);
      }
    for (Value result : op->getResults())
      AllValues.insert(result.getAsOpaquePointer(), NumAll++);
  }

  Operation *Root;
  ByteBuffer Out;
  std::vector<Hole> Holes;
  PayloadWriter Properties;
  std::unordered_map<std::string, std::uint64_t> StringIds;
  std::string Strings;
  std::uint64_t NumStrings = 0;
  std::unordered_map<std::string, std::uint64_t> DialectIds;
  std::string Dialects;
  PointerMap<NameInfo> OpNameIds;
  std::string OpNames;
  PointerMap<std::uint64_t> TypeIds;
  std::string Types;
  PointerMap<std::uint64_t> AttrIds;
  std::string Attrs;
  // The last type and attribute looked up again, and a dictionary known to be empty.
  Type LastType;
  std::uint64_t LastTypeId = 0;
  Attribute LastAttr;
  std::uint64_t LastAttrId = 0;
  DictionaryAttr EmptyAttrs;
  static constexpr unsigned kRecent = 16;
  const void *Recent[kRecent] = {};
  std::uint64_t RecentHit = 0;
  std::uint64_t NumValues = 0;
  // Every value's number, filled at the first use that the ring does not hold.
  PointerMap<std::uint64_t> AllValues;
  std::uint64_t NumAll = 0;
  // The region being written (null at the top), for successors; the blocks of regions with
  // more than one block are numbered in BlockIds.
  Region *CurrentRegion = nullptr;
  PointerMap<std::uint64_t> BlockIds;
  std::int64_t LastLine = 0;
  StringAttr LastFile;
  std::uint64_t LastFileId = 0;
  // The last file location written and its column, written again as is when repeated.
  Attribute LastLoc;
  std::uint64_t LastColumn = 0;
  // The sections before the IR, made by prepare.
  std::string Head;
};

void PayloadWriter::writeOptionalAttribute(Attribute attr) {
  Out.varint(attr ? Owner.attribute(attr) + 1 : 0);
}
void PayloadWriter::writeAttribute(Attribute attr) {
  // A null attribute cannot be referenced; it is written as the absent reference, which the
  // reader's non-optional read rejects.
  Out.varint(attr ? Owner.attribute(attr) + 1 : 0);
}
void PayloadWriter::writeType(Type type) { Out.varint(Owner.type(type)); }
void PayloadWriter::writeOwnedString(oskel::StringRef text) { Out.varint(Owner.string(text)); }

std::uint64_t Writer::dialect(oskel::StringRef name) {
  auto [it, inserted] = DialectIds.try_emplace(std::string(name), DialectIds.size());
  if (inserted)
    appendVarInt(Dialects, string(name));
  return it->second;
}

Writer::NameInfo Writer::opName(OperationName name) {
  if (const NameInfo *found = OpNameIds.find(name.getAsOpaquePointer()))
    return *found;
  oskel::StringRef full = name.getStringRef();
  std::size_t dot = full.find('.');
  oskel::StringRef ns = dot == oskel::StringRef::npos ? oskel::StringRef() : full.substr(0, dot);
  oskel::StringRef rest = dot == oskel::StringRef::npos ? full : full.substr(dot + 1);
  appendVarInt(OpNames, dialect(ns));
  appendVarInt(OpNames, string(rest));
  NameInfo info;
  info.id = OpNameIds.size();
  TypeID propsId = name.getImpl()->getPropertiesTypeID();
  info.record =
      name.isRegistered() && propsId != TypeID() && propsId != TypeID::get<EmptyProperties>();
  if (info.record)
    info.bytecode = name.getInterface<BytecodeOpInterface>();
  OpNameIds.insert(name.getAsOpaquePointer(), info);
  return info;
}

void Writer::textType(std::string &entry, Type type) {
  std::string text;
  oskel::raw_string_ostream os(text);
  type.print(os);
  os.flush();
  entry.push_back(char(bytecode::TypeKind::Text));
  appendVarInt(entry, string(text));
}

std::uint64_t Writer::lookUpType(Type type) {
  if (const std::uint64_t *found = TypeIds.find(type.getAsOpaquePointer())) {
    LastType = type;
    LastTypeId = *found;
    return *found;
  }
  std::string entry;
  using bytecode::TypeKind;
  if (auto integer = oskel::dyn_cast<IntegerType>(type)) {
    entry.push_back(char(TypeKind::Integer));
    appendVarInt(entry, integer.getWidth());
    entry.push_back(char(integer.getSignedness()));
  } else if (oskel::isa<IndexType>(type)) {
    entry.push_back(char(TypeKind::Index));
  } else if (oskel::isa<NoneType>(type)) {
    entry.push_back(char(TypeKind::None));
  } else if (auto fn = oskel::dyn_cast<FunctionType>(type)) {
    oskel::SmallVector<std::uint64_t, 8> ids;
    for (Type input : fn.getInputs())
      ids.push_back(this->type(input));
    for (Type result : fn.getResults())
      ids.push_back(this->type(result));
    entry.push_back(char(TypeKind::Function));
    appendVarInt(entry, fn.getNumInputs());
    for (unsigned i = 0; i < fn.getNumInputs(); ++i)
      appendVarInt(entry, ids[i]);
    appendVarInt(entry, fn.getNumResults());
    for (unsigned i = 0; i < fn.getNumResults(); ++i)
      appendVarInt(entry, ids[fn.getNumInputs() + i]);
  } else {
    unsigned kind = 0;
    bool found = false;
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor)                                                  \
  if (!found && oskel::isa<Class>(type))                                                           \
    found = true;                                                                                  \
  else if (!found)                                                                                 \
    ++kind;
#include <vorn/FloatTypes.def>
    if (found) {
      entry.push_back(char(TypeKind::Float));
      entry.push_back(char(kind));
    } else {
      textType(entry, type);
    }
  }
  Types += entry;
  std::uint64_t id = TypeIds.size();
  TypeIds.insert(type.getAsOpaquePointer(), id);
  return id;
}

void Writer::textAttribute(std::string &entry, Attribute attr) {
  std::string text;
  oskel::raw_string_ostream os(text);
  attr.print(os);
  os.flush();
  entry.push_back(char(bytecode::AttrKind::Text));
  appendVarInt(entry, string(text));
}

// Writes the words of an integer's bits, lowest first.
void appendWords(std::string &entry, const oskel::APInt &bits) {
  for (unsigned i = 0; i < bits.getNumWords(); ++i)
    appendVarInt(entry, bits.getRawData()[i]);
}

std::uint64_t Writer::lookUpAttribute(Attribute attr) {
  if (const std::uint64_t *found = AttrIds.find(attr.getAsOpaquePointer())) {
    LastAttr = attr;
    LastAttrId = *found;
    return *found;
  }
  std::string entry;
  using bytecode::AttrKind;
  if (auto str = oskel::dyn_cast<StringAttr>(attr)) {
    entry.push_back(char(AttrKind::String));
    appendVarInt(entry, string(str.getValue()));
  } else if (auto integer = oskel::dyn_cast<IntegerAttr>(attr)) {
    std::uint64_t typeId = type(integer.getType());
    entry.push_back(char(AttrKind::Integer));
    appendVarInt(entry, typeId);
    appendWords(entry, integer.getValue());
  } else if (auto fp = oskel::dyn_cast<FloatAttr>(attr)) {
    std::uint64_t typeId = type(fp.getType());
    entry.push_back(char(AttrKind::Float));
    appendVarInt(entry, typeId);
    appendWords(entry, fp.getValue().bitcastToAPInt());
  } else if (oskel::isa<UnitAttr>(attr)) {
    entry.push_back(char(AttrKind::Unit));
  } else if (auto array = oskel::dyn_cast<ArrayAttr>(attr)) {
    oskel::SmallVector<std::uint64_t, 8> ids;
    for (Attribute element : array)
      ids.push_back(attribute(element));
    entry.push_back(char(AttrKind::Array));
    appendVarInt(entry, ids.size());
    for (std::uint64_t id : ids)
      appendVarInt(entry, id);
  } else if (auto dict = oskel::dyn_cast<DictionaryAttr>(attr)) {
    oskel::SmallVector<std::uint64_t, 8> ids;
    for (const NamedAttribute &named : dict) {
      ids.push_back(string(named.getNameText()));
      ids.push_back(attribute(named.getValue()));
    }
    entry.push_back(char(AttrKind::Dictionary));
    appendVarInt(entry, dict.size());
    for (std::uint64_t id : ids)
      appendVarInt(entry, id);
  } else if (auto typeAttr = oskel::dyn_cast<TypeAttr>(attr)) {
    std::uint64_t typeId = type(typeAttr.getValue());
    entry.push_back(char(AttrKind::Type));
    appendVarInt(entry, typeId);
  } else if (auto dense = oskel::dyn_cast<DenseElementsAttr>(attr);
             dense && !dense.isSplat() && !dense.getRawData().empty() &&
             DenseElementsAttr::getFromRawBuffer(dense.getType(), dense.getRawData()) == dense) {
    // Packed elements as they are stored; splats and elements narrower than a byte, which
    // the packed form cannot tell apart, keep their text.
    std::uint64_t typeId = type(dense.getType());
    oskel::ArrayRef<char> data = dense.getRawData();
    entry.push_back(char(AttrKind::DenseElements));
    appendVarInt(entry, typeId);
    appendVarInt(entry, data.size());
    entry.append(data.data(), data.size());
  } else if (oskel::isa<UnknownLoc>(attr)) {
    entry.push_back(char(AttrKind::UnknownLoc));
  } else if (auto fl = oskel::dyn_cast<FileLineColLoc>(attr)) {
    entry.push_back(char(AttrKind::FileLineColLoc));
    appendVarInt(entry, string(fl.getFilename().getValue()));
    appendVarInt(entry, fl.getLine());
    appendVarInt(entry, fl.getColumn());
  } else {
    const BytecodeDialectHooks *hooks =
        attr.getDialect() ? bytecode::lookupHooks(attr.getDialect()->getNamespace()) : nullptr;
    ByteBuffer payload;
    PayloadWriter payloadWriter(*this, payload);
    if (hooks && hooks->writeAttribute &&
        oskel::succeeded(hooks->writeAttribute(attr, payloadWriter))) {
      entry.push_back(char(AttrKind::Dialect));
      appendVarInt(entry, string(attr.getDialect()->getNamespace()));
      appendVarInt(entry, payload.size());
      entry.append(payload.data(), payload.size());
    } else {
      textAttribute(entry, attr);
    }
  }
  Attrs += entry;
  std::uint64_t id = AttrIds.size();
  AttrIds.insert(attr.getAsOpaquePointer(), id);
  return id;
}

void Writer::location(Location loc) {
  Attribute attr = LocationAttr(loc);
  // Operations often share the location of the one before: the same file, line and column.
  if (attr && attr == LastLoc) {
    Out.byte(std::uint8_t(bytecode::LocKind::FileLineCol));
    Out.varint(LastFileId);
    Out.varint(0);
    Out.varint(LastColumn);
    return;
  }
  if (auto fl = oskel::dyn_cast<FileLineColLoc>(attr)) {
    // Lines are written relative to the last one, which is short for files read in order.
    Out.byte(std::uint8_t(bytecode::LocKind::FileLineCol));
    StringAttr file = fl.getFilename();
    // Operations of one file share its name: keep the last one's number at hand.
    if (file != LastFile) {
      LastFile = file;
      LastFileId = string(file.getValue());
    }
    unsigned line = fl.getLine();
    LastColumn = fl.getColumn();
    Out.varint(LastFileId);
    Out.varint(bytecode::zigzag(std::int64_t(line) - LastLine));
    Out.varint(LastColumn);
    LastLine = line;
    LastLoc = attr;
  } else if (oskel::isa<UnknownLoc>(attr)) {
    Out.byte(std::uint8_t(bytecode::LocKind::Unknown));
  } else {
    Out.byte(std::uint8_t(bytecode::LocKind::Attribute));
    Out.varint(attribute(attr));
  }
}

oskel::LogicalResult Writer::region(Region &region) {
  Region *outer = CurrentRegion;
  CurrentRegion = &region;
  std::uint64_t numBlocks = region.getNumBlocks();
  if (numBlocks > 1) {
    std::uint64_t i = 0;
    for (Block &block : region)
      BlockIds.insert(&block, i++);
  }
  Out.varint(numBlocks);
  for (Block &block : region) {
    Out.varint(block.getNumArguments());
    for (unsigned i = 0; i < block.getNumArguments(); ++i) {
      BlockArgument arg = block.getArgument(i);
      Out.varint(type(arg.getType()));
      location(arg.getLoc());
      defineValue(arg);
    }
    // The operation count is known once the operations are written.
    std::size_t hole = Holes.size();
    Holes.push_back({Out.size(), 0});
    std::uint64_t numOps = 0;
    for (Operation &op : block) {
      if (oskel::failed(operation(&op)))
        return oskel::failure();
      ++numOps;
    }
    Holes[hole].value = numOps;
  }
  CurrentRegion = outer;
  return oskel::success();
}

oskel::LogicalResult Writer::operation(Operation *op) {
  NameInfo name = opName(op->getName());
  Out.varint(name.id);
  location(op->getLoc());
  unsigned numResults = op->getNumResults();
  unsigned numOperands = op->getNumOperands();
  unsigned numSuccessors = op->getNumSuccessors();
  unsigned numRegions = op->getNumRegions();
  DictionaryAttr attrs = op->getAttrDictionary();
  std::uint8_t flags = 0;
  if (numResults)
    flags |= bytecode::kHasResults;
  if (numOperands)
    flags |= bytecode::kHasOperands;
  if (numSuccessors)
    flags |= bytecode::kHasSuccessors;
  // Most operations share the context's empty dictionary.
  if (attrs != EmptyAttrs) {
    if (!attrs.empty())
      flags |= bytecode::kHasAttrs;
    else
      EmptyAttrs = attrs;
  }
  if (numRegions)
    flags |= bytecode::kHasRegions;
  bool hasRecord = name.record && op->getPropertiesStorageSize() > 0;
  if (hasRecord)
    flags |= name.bytecode ? bytecode::kPropsInterface : bytecode::kPropsDictionary;
  Out.byte(flags);
  if (numResults) {
    Out.varint(numResults);
    for (Value result : op->getResults())
      Out.varint(type(result.getType()));
  }
  if (numOperands) {
    Out.varint(numOperands);
    for (Value operand : op->getOperands()) {
      const std::uint64_t *number = findValue(operand.getAsOpaquePointer());
      if (!number) {
        (void)(op->emitOpError() << "uses a value defined outside the operation being written");
        return oskel::failure();
      }
      if (*number < NumValues) {
        Out.varint((NumValues - 1 - *number) << 1);
        continue;
      }
      // A use before the definition: the value is named by how far its definition lies
      // ahead, and carries its type so that the reader can stand in for it until then.
      Out.varint(((*number - NumValues) << 1) | 1);
      Out.varint(type(operand.getType()));
    }
  }
  if (numSuccessors) {
    Out.varint(numSuccessors);
    for (Block *successor : op->getSuccessors()) {
      // Successors name blocks of the region that holds the operation.
      if (!CurrentRegion || !successor || successor->getParent() != CurrentRegion) {
        (void)(op->emitOpError() << "has a successor outside its region");
        return oskel::failure();
      }
      const std::uint64_t *index = BlockIds.find(successor);
      Out.varint(index ? *index : 0);
    }
  }
  if (flags & bytecode::kHasAttrs)
    Out.varint(attribute(attrs));
  if (flags & bytecode::kPropsInterface) {
    // One byte is kept for the length; records are short.
    std::size_t lengthAt = Out.size();
    Out.byte(0);
    name.bytecode->writeProperties(name.bytecode, op, Properties);
    Out.patchLength(lengthAt, Out.size() - lengthAt - 1);
  } else if (flags & bytecode::kPropsDictionary) {
    Out.varint(attribute(op->getPropertiesAsAttribute()));
  }
  if (numRegions) {
    Out.varint(numRegions);
    for (Region &r : op->getRegions())
      if (oskel::failed(region(r)))
        return oskel::failure();
  }
  for (Value result : op->getResults())
    defineValue(result);
  return oskel::success();
}

void appendSection(std::string &out, bytecode::Section section, std::uint64_t count,
                   const std::string &contents) {
  out.push_back(char(section));
  appendVarInt(out, varIntSize(count) + contents.size());
  appendVarInt(out, count);
  out += contents;
}

// The IR's bytes with every hole filled.
std::uint64_t Writer::irSize() const {
  std::uint64_t size = Out.size();
  for (const Hole &hole : Holes)
    size += varIntSize(hole.value);
  return size;
}

oskel::LogicalResult Writer::prepare() {
  if (oskel::failed(operation(Root)))
    return oskel::failure();
  Head.assign(kBytecodeMagic, sizeof(kBytecodeMagic));
  Head.push_back(char(kBytecodeVersion));
  appendSection(Head, bytecode::Section::Strings, NumStrings, Strings);
  appendSection(Head, bytecode::Section::Dialects, DialectIds.size(), Dialects);
  appendSection(Head, bytecode::Section::OpNames, OpNameIds.size(), OpNames);
  appendSection(Head, bytecode::Section::Types, TypeIds.size(), Types);
  appendSection(Head, bytecode::Section::Attributes, AttrIds.size(), Attrs);
  Head.push_back(char(bytecode::Section::IR));
  appendVarInt(Head, varIntSize(1) + irSize());
  appendVarInt(Head, 1);
  return oskel::success();
}

template <typename Sink> void Writer::emit(Sink &&sink) const {
  sink(Head.data(), Head.size());
  std::size_t from = 0;
  std::string number;
  for (const Hole &hole : Holes) {
    sink(Out.data() + from, hole.at - from);
    number.clear();
    appendVarInt(number, hole.value);
    sink(number.data(), number.size());
    from = hole.at;
  }
  sink(Out.data() + from, Out.size() - from);
}

oskel::LogicalResult Writer::run(std::string &out) {
  if (oskel::failed(prepare()))
    return oskel::failure();
  out.reserve(out.size() + Head.size() + irSize());
  emit([&](const char *data, std::size_t size) { out.append(data, size); });
  return oskel::success();
}

oskel::LogicalResult Writer::run(oskel::raw_ostream &os) {
  if (oskel::failed(prepare()))
    return oskel::failure();
  emit([&](const char *data, std::size_t size) { os.write(data, size); });
  return oskel::success();
}

} // namespace

bool isBytecode(std::string_view buffer) {
  return buffer.size() >= sizeof(kBytecodeMagic) &&
         buffer.substr(0, sizeof(kBytecodeMagic)) ==
             std::string_view(kBytecodeMagic, sizeof(kBytecodeMagic));
}

oskel::LogicalResult writeBytecode(Operation *op, std::string &out) {
  Writer writer(op);
  return writer.run(out);
}

oskel::LogicalResult writeBytecode(Operation *op, oskel::raw_ostream &os) {
  Writer writer(op);
  return writer.run(os);
}

} // namespace vorn
