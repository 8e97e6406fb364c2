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

#include <unordered_map>
#include <vector>

namespace vorn {
namespace {

using bytecode::appendVarInt;

class Writer;

// Numbers of values by their address: open addressing with linear probing, since a file has as
// many values as operations and a node-based map allocates for each.
class ValueNumbers {
public:
  ValueNumbers() : Slots(1024) {}
  // The number of `key`, or null.
  const std::uint64_t *find(const void *key) const {
    for (std::size_t i = hash(key);; i = (i + 1) & (Slots.size() - 1)) {
      if (Slots[i].key == key)
        return &Slots[i].number;
      if (!Slots[i].key)
        return nullptr;
    }
  }
  void insert(const void *key, std::uint64_t number) {
    if ((Count + 1) * 2 > Slots.size())
      grow();
    place(key, number);
    ++Count;
  }
  bool empty() const { return Count == 0; }
  void prefetch(const void *key) const { __builtin_prefetch(&Slots[hash(key)], 1); }

private:
  struct Slot {
    const void *key = nullptr;
    std::uint64_t number = 0;
  };
  // Fibonacci hashing: the top bits of the product, which every bit of the address reaches.
  std::size_t hash(const void *key) const {
    return std::size_t((std::uint64_t(std::uintptr_t(key)) * 0x9E3779B97F4A7C15ull) >> Shift);
  }
  void place(const void *key, std::uint64_t number) {
    std::size_t i = hash(key);
    while (Slots[i].key && Slots[i].key != key)
      i = (i + 1) & (Slots.size() - 1);
    Slots[i] = {key, number};
  }
  void grow() {
    std::vector<Slot> old(Slots.size() * 2);
    old.swap(Slots);
    --Shift;
    for (const Slot &slot : old)
      if (slot.key)
        place(slot.key, slot.number);
  }
  std::vector<Slot> Slots;
  unsigned Shift = 64 - 10;
  std::size_t Count = 0;
};

// The dialect-facing writer: numbers go straight into `out`, references are interned in the
// writer's tables.
class PayloadWriter final : public DialectBytecodeWriter {
public:
  PayloadWriter(Writer &owner, std::string &out) : Owner(owner), Out(out) {}
  void writeOptionalAttribute(Attribute attr) override;
  void writeAttribute(Attribute attr) override;
  void writeType(Type type) override;
  void writeVarInt(std::uint64_t value) override { appendVarInt(Out, value); }
  void writeSignedVarInt(std::int64_t value) override {
    appendVarInt(Out, bytecode::zigzag(value));
  }
  void writeOwnedString(oskel::StringRef text) override;
  void writeOwnedBool(bool value) override { Out.push_back(value ? 1 : 0); }

private:
  Writer &Owner;
  std::string &Out;
};

class Writer {
public:
  explicit Writer(Operation *root) : Root(root) {}

  oskel::LogicalResult run(std::string &out);

  std::uint64_t string(oskel::StringRef text) {
    auto [it, inserted] = StringIds.try_emplace(std::string(text), NumStrings);
    if (inserted) {
      appendVarInt(Strings, text.size());
      Strings.append(text.data(), text.size());
      ++NumStrings;
    }
    return it->second;
  }
  std::uint64_t type(Type type);
  std::uint64_t attribute(Attribute attr);

private:
  std::uint64_t dialect(oskel::StringRef name);
  std::uint64_t opName(OperationName name);
  void location(std::string &out, Location loc);
  void textType(std::string &entry, Type type);
  void textAttribute(std::string &entry, Attribute attr);
  oskel::LogicalResult operation(std::string &out, Operation *op);
  oskel::LogicalResult region(std::string &out, Region &region);
  // The last kRecent values stay in a ring and enter the table only when they leave it; their
  // table slot is fetched into the cache when they are defined, so the insertion does not wait.
  void defineValue(Value value) {
    const void *key = value.getAsOpaquePointer();
    unsigned slot = unsigned(NumValues % kRecent);
    if (NumValues >= kRecent)
      Values.insert(Recent[slot], NumValues - kRecent);
    Recent[slot] = key;
    Values.prefetch(key);
    ++NumValues;
  }
  // The number of a defined value: most operands were defined just before and are found in the
  // ring without touching the table.
  const std::uint64_t *findValue(const void *key) {
    std::uint64_t back = NumValues < kRecent ? NumValues : kRecent;
    for (std::uint64_t i = 1; i <= back; ++i)
      if (Recent[(NumValues - i) % kRecent] == key) {
        RecentHit = NumValues - i;
        return &RecentHit;
      }
    return Values.find(key);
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
  std::unordered_map<std::string, std::uint64_t> StringIds;
  std::string Strings;
  std::uint64_t NumStrings = 0;
  std::unordered_map<std::string, std::uint64_t> DialectIds;
  std::string Dialects;
  std::unordered_map<const void *, std::uint64_t> OpNameIds;
  std::string OpNames;
  std::unordered_map<const void *, std::uint64_t> TypeIds;
  std::string Types;
  std::unordered_map<const void *, std::uint64_t> AttrIds;
  std::string Attrs;
  ValueNumbers Values;
  static constexpr unsigned kRecent = 16;
  const void *Recent[kRecent] = {};
  std::uint64_t RecentHit = 0;
  std::uint64_t NumValues = 0;
  // Every value's number, filled at the first use before a definition.
  ValueNumbers AllValues;
  std::uint64_t NumAll = 0;
  // Blocks of the regions being written, innermost last, for successor numbers.
  std::vector<std::unordered_map<const Block *, std::uint64_t>> BlockIds;
  std::int64_t LastLine = 0;
  StringAttr LastFile;
  std::uint64_t LastFileId = 0;
};

void PayloadWriter::writeOptionalAttribute(Attribute attr) {
  appendVarInt(Out, attr ? Owner.attribute(attr) + 1 : 0);
}
void PayloadWriter::writeAttribute(Attribute attr) {
  // A null attribute cannot be referenced; it is written as the absent reference, which the
  // reader's non-optional read rejects.
  appendVarInt(Out, attr ? Owner.attribute(attr) + 1 : 0);
}
void PayloadWriter::writeType(Type type) { appendVarInt(Out, Owner.type(type)); }
void PayloadWriter::writeOwnedString(oskel::StringRef text) {
  appendVarInt(Out, Owner.string(text));
}

std::uint64_t Writer::dialect(oskel::StringRef name) {
  auto [it, inserted] = DialectIds.try_emplace(std::string(name), DialectIds.size());
  if (inserted)
    appendVarInt(Dialects, string(name));
  return it->second;
}

std::uint64_t Writer::opName(OperationName name) {
  auto it = OpNameIds.find(name.getAsOpaquePointer());
  if (it != OpNameIds.end())
    return it->second;
  oskel::StringRef full = name.getStringRef();
  std::size_t dot = full.find('.');
  oskel::StringRef ns = dot == oskel::StringRef::npos ? oskel::StringRef() : full.substr(0, dot);
  oskel::StringRef rest = dot == oskel::StringRef::npos ? full : full.substr(dot + 1);
  appendVarInt(OpNames, dialect(ns));
  appendVarInt(OpNames, string(rest));
  std::uint64_t id = OpNameIds.size();
  OpNameIds.emplace(name.getAsOpaquePointer(), id);
  return id;
}

void Writer::textType(std::string &entry, Type type) {
  std::string text;
  oskel::raw_string_ostream os(text);
  type.print(os);
  os.flush();
  entry.push_back(char(bytecode::TypeKind::Text));
  appendVarInt(entry, string(text));
}

std::uint64_t Writer::type(Type type) {
  auto it = TypeIds.find(type.getAsOpaquePointer());
  if (it != TypeIds.end())
    return it->second;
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
  TypeIds.emplace(type.getAsOpaquePointer(), id);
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

std::uint64_t Writer::attribute(Attribute attr) {
  auto it = AttrIds.find(attr.getAsOpaquePointer());
  if (it != AttrIds.end())
    return it->second;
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
    std::string payload;
    PayloadWriter payloadWriter(*this, payload);
    if (hooks && hooks->writeAttribute &&
        oskel::succeeded(hooks->writeAttribute(attr, payloadWriter))) {
      entry.push_back(char(AttrKind::Dialect));
      appendVarInt(entry, string(attr.getDialect()->getNamespace()));
      appendVarInt(entry, payload.size());
      entry += payload;
    } else {
      textAttribute(entry, attr);
    }
  }
  Attrs += entry;
  std::uint64_t id = AttrIds.size();
  AttrIds.emplace(attr.getAsOpaquePointer(), id);
  return id;
}

void Writer::location(std::string &out, Location loc) {
  Attribute attr = LocationAttr(loc);
  if (oskel::isa<UnknownLoc>(attr)) {
    out.push_back(char(bytecode::LocKind::Unknown));
  } else if (auto fl = oskel::dyn_cast<FileLineColLoc>(attr)) {
    // Lines are written relative to the last one, which is short for files read in order.
    out.push_back(char(bytecode::LocKind::FileLineCol));
    StringAttr file = fl.getFilename();
    // Operations of one file share its name: keep the last one's number at hand.
    if (file != LastFile) {
      LastFile = file;
      LastFileId = string(file.getValue());
    }
    appendVarInt(out, LastFileId);
    appendVarInt(out, bytecode::zigzag(std::int64_t(fl.getLine()) - LastLine));
    appendVarInt(out, fl.getColumn());
    LastLine = fl.getLine();
  } else {
    out.push_back(char(bytecode::LocKind::Attribute));
    appendVarInt(out, attribute(attr));
  }
}

oskel::LogicalResult Writer::region(std::string &out, Region &region) {
  auto &ids = BlockIds.emplace_back();
  for (Block &block : region)
    ids.emplace(&block, ids.size());
  appendVarInt(out, ids.size());
  for (Block &block : region) {
    appendVarInt(out, block.getNumArguments());
    for (unsigned i = 0; i < block.getNumArguments(); ++i) {
      BlockArgument arg = block.getArgument(i);
      appendVarInt(out, type(arg.getType()));
      location(out, arg.getLoc());
      defineValue(arg);
    }
    appendVarInt(out, block.size());
    for (Operation &op : block)
      if (oskel::failed(operation(out, &op)))
        return oskel::failure();
  }
  BlockIds.pop_back();
  return oskel::success();
}

oskel::LogicalResult Writer::operation(std::string &out, Operation *op) {
  appendVarInt(out, opName(op->getName()));
  location(out, op->getLoc());
  std::uint8_t flags = 0;
  if (op->getNumResults())
    flags |= bytecode::kHasResults;
  if (op->getNumOperands())
    flags |= bytecode::kHasOperands;
  if (op->getNumSuccessors())
    flags |= bytecode::kHasSuccessors;
  if (!op->getAttrDictionary().empty())
    flags |= bytecode::kHasAttrs;
  if (op->getNumRegions())
    flags |= bytecode::kHasRegions;
  TypeID propsId = op->getName().getImpl()->getPropertiesTypeID();
  bool hasRecord = op->isRegistered() && propsId != TypeID() &&
                   propsId != TypeID::get<EmptyProperties>() && op->getPropertiesStorage();
  auto bytecodeOp = hasRecord ? oskel::dyn_cast<BytecodeOpInterface>(op) : BytecodeOpInterface();
  if (bytecodeOp)
    flags |= bytecode::kPropsInterface;
  else if (hasRecord)
    flags |= bytecode::kPropsDictionary;
  out.push_back(char(flags));
  if (flags & bytecode::kHasResults) {
    appendVarInt(out, op->getNumResults());
    for (Type resultType : op->getResultTypes())
      appendVarInt(out, type(resultType));
  }
  if (flags & bytecode::kHasOperands) {
    appendVarInt(out, op->getNumOperands());
    for (Value operand : op->getOperands()) {
      if (const std::uint64_t *found = findValue(operand.getAsOpaquePointer())) {
        appendVarInt(out, (NumValues - 1 - *found) << 1);
        continue;
      }
      // A use before the definition: the value is named by how far its definition lies
      // ahead, and carries its type so that the reader can stand in for it until then.
      if (AllValues.empty())
        numberAll(Root);
      const std::uint64_t *ahead = AllValues.find(operand.getAsOpaquePointer());
      if (!ahead) {
        (void)(op->emitOpError() << "uses a value defined outside the operation being written");
        return oskel::failure();
      }
      appendVarInt(out, ((*ahead - NumValues) << 1) | 1);
      appendVarInt(out, type(operand.getType()));
    }
  }
  if (flags & bytecode::kHasSuccessors) {
    appendVarInt(out, op->getNumSuccessors());
    for (Block *successor : op->getSuccessors()) {
      // Successors name blocks of the region that holds the operation.
      auto found =
          BlockIds.empty() ? decltype(BlockIds.back().end())() : BlockIds.back().find(successor);
      if (BlockIds.empty() || found == BlockIds.back().end()) {
        (void)(op->emitOpError() << "has a successor outside its region");
        return oskel::failure();
      }
      appendVarInt(out, found->second);
    }
  }
  if (flags & bytecode::kHasAttrs)
    appendVarInt(out, attribute(op->getAttrDictionary()));
  if (flags & bytecode::kPropsInterface) {
    std::string payload;
    PayloadWriter payloadWriter(*this, payload);
    bytecodeOp.writeProperties(payloadWriter);
    appendVarInt(out, payload.size());
    out += payload;
  } else if (flags & bytecode::kPropsDictionary) {
    appendVarInt(out, attribute(op->getPropertiesAsAttribute()));
  }
  if (flags & bytecode::kHasRegions) {
    appendVarInt(out, op->getNumRegions());
    for (Region &r : op->getRegions())
      if (oskel::failed(region(out, r)))
        return oskel::failure();
  }
  for (Value result : op->getResults())
    defineValue(result);
  return oskel::success();
}

void appendSection(std::string &out, bytecode::Section section, std::uint64_t count,
                   const std::string &contents) {
  std::string body;
  appendVarInt(body, count);
  body += contents;
  out.push_back(char(section));
  appendVarInt(out, body.size());
  out += body;
}

oskel::LogicalResult Writer::run(std::string &out) {
  std::string ir;
  if (oskel::failed(operation(ir, Root)))
    return oskel::failure();
  std::string bytes(kBytecodeMagic, sizeof(kBytecodeMagic));
  bytes.push_back(char(kBytecodeVersion));
  appendSection(bytes, bytecode::Section::Strings, NumStrings, Strings);
  appendSection(bytes, bytecode::Section::Dialects, DialectIds.size(), Dialects);
  appendSection(bytes, bytecode::Section::OpNames, OpNameIds.size(), OpNames);
  appendSection(bytes, bytecode::Section::Types, TypeIds.size(), Types);
  appendSection(bytes, bytecode::Section::Attributes, AttrIds.size(), Attrs);
  appendSection(bytes, bytecode::Section::IR, 1, ir);
  out += bytes;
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
  std::string bytes;
  if (oskel::failed(writeBytecode(op, bytes)))
    return oskel::failure();
  os.write(bytes.data(), bytes.size());
  return oskel::success();
}

} // namespace vorn
