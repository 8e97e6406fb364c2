// Writing operations, regions and blocks as IR text: value and block numbering, suggested names
// made unique, default-dialect elision, the generic form.
#include "Lexer.h"
#include "TypeAttrPrinter.h"

#include <vorn/asm/AsmText.h>

#include <vorn/Block.h>
#include <vorn/Dialect.h>
#include <vorn/Interfaces.h>
#include <vorn/OpAsm.h>
#include <vorn/OpDefinition.h>
#include <vorn/Region.h>

#include <oskel/ErrorHandling.h>
#include <oskel/SystemMemory.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vorn::asmtext {
namespace {

// An operation's name as printed where `defaultDialect` is the default: without that dialect's
// prefix when the name has one.
oskel::StringRef shortOpName(oskel::StringRef name, oskel::StringRef defaultDialect) {
  if (!defaultDialect.empty() && name.size() > defaultDialect.size() &&
      name.starts_with(defaultDialect) && name[defaultDialect.size()] == '.')
    return name.substr(defaultDialect.size() + 1);
  return name;
}

// A value's name: a number ("%7"), an argument number ("%arg2") or a suggested name, and for a
// result of a "%name:N" group its index in the group. Packed in eight bytes.
struct ValueName {
  enum Kind : uint32_t { Number, Argument, Named };
  static constexpr uint32_t kNoGroup = (1u << 30) - 1;
  uint32_t index = 0;             // the number, or the position in the suggested names
  uint32_t kind : 2 = Number;     // a Kind
  uint32_t group : 30 = kNoGroup; // the position in a result group, or kNoGroup
  bool inGroup() const { return group != kNoGroup; }
};

// The names of the values, keyed by the address of the value: open addressing with linear probing
// over 16-byte slots (the key itself marks a slot in use). Values sit in memory in the order the
// printer numbers them, so the table keeps neighbours near each other: the low bits of the index
// follow the address within a 4 KiB page, and a mixed hash of the page places the page's run, so
// that no pattern of addresses can pile long runs onto one spot of the table.
class ValueNameTable {
public:
  ValueNameTable() = default;
  ValueNameTable(const ValueNameTable &) = delete;
  ValueNameTable &operator=(const ValueNameTable &) = delete;
  ~ValueNameTable() { oskel::freeZeroedArray(slots, capacity * sizeof(Slot)); }

  const ValueName *find(const void *key) const {
    if (!slots)
      return nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask) {
      const Slot &s = slots[i];
      if (s.key == key)
        return &s.name;
      if (!s.key)
        return nullptr;
    }
  }

  // Sets the name of `key`, replacing any earlier one.
  void set(const void *key, ValueName name) {
    if ((count + 1) * 2 > capacity)
      grow();
    for (size_t i = home(key);; i = (i + 1) & mask) {
      Slot &s = slots[i];
      if (s.key == key) {
        s.name = name;
        return;
      }
      if (!s.key) {
        s.key = key;
        s.name = name;
        ++count;
        return;
      }
    }
  }

  // Makes room for `more` names beyond those held, so that they are placed without a growth step.
  void reserve(size_t more) {
    size_t wanted = (count + more) * 2;
    if (wanted <= capacity)
      return;
    size_t newCapacity = capacity ? capacity : 1024;
    while (newCapacity < wanted)
      newCapacity *= 2;
    rehash(newCapacity);
  }

  // Starts loading the slot where `key` would be, ahead of its use.
  void prefetch(const void *key) const {
    if (slots)
      __builtin_prefetch(&slots[home(key)]);
  }

private:
  // All bytes zero is an empty slot, so a table comes zeroed from its allocator: a large one
  // straight from the system in huge pages, without a pass that clears it.
  struct Slot {
    const void *key;
    ValueName name;
  };

  size_t home(const void *key) const {
    uintptr_t p = reinterpret_cast<uintptr_t>(key);
    uint64_t page = uint64_t(p >> 12) * 0x9E3779B97F4A7C15ull;
    return size_t((page >> 32) << 8 | ((p >> 4) & 0xff)) & mask;
  }

  void grow() { rehash(capacity ? capacity * 2 : 1024); }

  void rehash(size_t newCapacity) {
    Slot *old = slots;
    size_t oldCapacity = capacity;
    capacity = newCapacity;
    slots = static_cast<Slot *>(oskel::allocateZeroedArray(capacity * sizeof(Slot)));
    if (!slots)
      oskel::report_fatal_error("out of memory for the printer's value names");
    mask = capacity - 1;
    for (size_t j = 0; j < oldCapacity; ++j)
      if (old[j].key)
        for (size_t i = home(old[j].key);; i = (i + 1) & mask)
          if (!slots[i].key) {
            slots[i] = old[j];
            break;
          }
    oskel::freeZeroedArray(old, oldCapacity * sizeof(Slot));
  }

  Slot *slots = nullptr;
  size_t capacity = 0;
  size_t mask = 0;
  size_t count = 0;
};

// The names "%N" of the last two value numbers defined. Results are numbered in the order they are
// printed, so a new number is mostly the newest plus one, made by incrementing its text; uses
// mostly name one of the two values defined just before. Other numbers are written afresh.
class RecentNumbers {
public:
  void write(oskel::raw_ostream &os, uint32_t number) {
    const Entry &e = entry(number);
    os.writeFromBlock(e.chars, e.size);
  }

private:
  // The name, '%' and at most ten digits, in a block that streams write whole; and its number.
  struct Entry {
    char chars[oskel::raw_ostream::kBlock];
    uint32_t number;
    uint8_t size;

    explicit Entry(uint32_t n) { set(n); }
    void set(uint32_t n) {
      number = n;
      chars[0] = '%';
      size = uint8_t(std::to_chars(chars + 1, chars + sizeof(chars), n).ptr - chars);
    }
    void increment() {
      ++number;
      unsigned i = size;
      while (chars[i - 1] == '9')
        chars[--i] = '0';
      if (i > 1) {
        ++chars[i - 1];
        return;
      }
      // All nines: one digit more, a one followed by zeros.
      chars[1] = '1';
      chars[size++] = '0';
    }
  };
  const Entry &entry(uint32_t number) {
    if (number == newest.number)
      return newest;
    if (number == previous.number)
      return previous;
    if (number == newest.number + 1 && number != 0) {
      previous = newest;
      newest.increment();
      return newest;
    }
    return fresh(number);
  }
  [[gnu::noinline]] const Entry &fresh(uint32_t number) {
    other.set(number);
    return other;
  }

  // All start as valid names, of numbers the first values defined take.
  Entry newest{0}, previous{0}, other{0};
};

// The printer's own buffer in front of the caller's stream: the text reaches the caller in large
// pieces, and the last characters written can be taken back (see printGenericOp).
class SinkStream final : public oskel::raw_ostream {
public:
  explicit SinkStream(oskel::raw_ostream &target) : target(target) { SetBufferSize(1 << 16); }
  ~SinkStream() override { flush(); }

private:
  void write_impl(const char *ptr, std::size_t size) override { target.write(ptr, size); }

  oskel::raw_ostream &target;
};

class OperationPrinter final : public OpAsmPrinter {
public:
  OperationPrinter(oskel::raw_ostream &target, const PrinterOptions &options)
      : sink(target), os(sink), options(options), tap(sink) {
    tap.setDialectPrinter(this);
  }

  void printTopLevel(Operation *op);

  // AsmPrinter
  oskel::raw_ostream &getStream() const override { return os; }
  void printType(Type type) override { tap.printType(type); }
  void printAttribute(Attribute attr) override { tap.printAttribute(attr); }
  void printAttributeWithoutType(Attribute attr) override { tap.printAttribute(attr, true); }
  void printKeywordOrString(oskel::StringRef keyword) override {
    tap.printKeywordOrString(keyword);
  }
  void printString(oskel::StringRef text) override { tap.printString(text); }
  void printSymbolName(oskel::StringRef name) override {
    os << '@';
    tap.printKeywordOrString(name);
  }
  oskel::LogicalResult printAlias(Attribute attr) override {
    if (const std::string *alias = tap.getAttrAlias(attr)) {
      os << '#' << *alias;
      return oskel::success();
    }
    return oskel::failure();
  }
  oskel::LogicalResult printAlias(Type type) override {
    if (const std::string *alias = tap.getTypeAlias(type)) {
      os << '!' << *alias;
      return oskel::success();
    }
    return oskel::failure();
  }
  void printOptionalAttrDict(oskel::ArrayRef<NamedAttribute> attrs,
                             oskel::ArrayRef<oskel::StringRef> elided) override;
  void printDimensionList(oskel::ArrayRef<std::int64_t> shape) override {
    for (size_t i = 0; i < shape.size(); ++i) {
      if (i)
        os << 'x';
      if (ShapedType::isDynamic(shape[i]))
        os << '?';
      else
        os << shape[i];
    }
  }

  // OpAsmPrinter
  void printOperand(Value value) override;
  void printOperands(ValueRange values) override {
    for (size_t i = 0; i < values.size(); ++i) {
      if (i)
        os << ", ";
      printOperand(values[i]);
    }
  }
  void printRegion(Region &region, bool printEntryBlockArgs, bool printBlockTerminators) override;
  void printFunctionalType(TypeRange inputs, TypeRange results) override;
  void printFunctionalType(Operation *op) override {
    printFunctionalType(op->getOperandTypes(), op->getResultTypes());
  }
  void printOptionalAttrDictWithKeyword(oskel::ArrayRef<NamedAttribute> attrs,
                                        oskel::ArrayRef<oskel::StringRef> elided) override;
  void printSuccessor(Block *successor) override;
  void printRegionArgument(Value argument) override {
    printOperand(argument);
    os << ": ";
    printType(argument.getType());
  }
  void printGenericOp(Operation *op, bool printOpName) override;
  void printOperationName(Operation *op, oskel::StringRef defaultDialect) override {
    // A name is kept only for a dialect the printer holds for its whole run, so a dialect at the
    // same place and of the same size has the same text.
    if (OSKEL_LIKELY(op == numbered.op)) {
      const NameInfo &info = *numbered.info;
      if (OSKEL_LIKELY(info.shortFor.data() == defaultDialect.data() &&
                       info.shortFor.size() == defaultDialect.size() && info.shortName.data() &&
                       info.shortName.size() <= oskel::raw_ostream::kBlock)) {
        os.writeFromBlock(info.shortBlock, info.shortName.size());
        return;
      }
    }
    printOperationNameSlow(op, defaultDialect);
  }
  void printNewline() override {
    os << '\n';
    os.indent(indent);
  }

private:
  struct Scope {
    unsigned nextValue = 0;
    unsigned nextArg = 0;
    unsigned nextBlock = 0;
    std::unordered_set<std::string> used;
  };

  // What the printer asks of an operation's name, found once per name: interfaces and traits
  // belong to the name, so every operation of one name answers alike.
  struct NameInfo {
    std::optional<RegisteredOperationName> registered;
    bool suggestsNames = false; // has the suggested-name hooks
    bool isolated = false;      // opens a numbering scope of its own
    std::size_t nameSize = 0;   // of the full name
    oskel::StringRef nestedDialect;
    // The name as printed under the default dialect `shortFor`, the one it was shortened for
    // last; one of at most kBlock characters also fills `shortBlock`, for one fixed-size copy.
    mutable oskel::StringRef shortFor;
    mutable oskel::StringRef shortName;
    mutable char shortBlock[oskel::raw_ostream::kBlock] = {};
  };
  const NameInfo &infoOf(Operation *op) {
    const void *key = op->getName().getAsOpaquePointer();
    // Names are allocated one after another: a multiplicative hash spreads them over the cache.
    auto &recent =
        recentNames[(uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> 58];
    if (recent.first == key)
      return *recent.second;
    return infoOfSlow(op, recent);
  }
  const NameInfo &infoOfSlow(Operation *op, std::pair<const void *, const NameInfo *> &recent);
  // printOperationName past its common case: the name shortened (and kept when that is safe), or
  // one too long for a block.
  [[gnu::noinline]] void printOperationNameSlow(Operation *op, oskel::StringRef defaultDialect);

  // Large IR misses the cache on every operation and every table slot: while one operation is
  // handled, the one after next and the name slot of the next one's result are fetched.
  void prefetchAhead(Operation *op) {
    if (Operation *next = op->getNextNode()) {
      __builtin_prefetch(next->getNextNode());
      if (next->getNumResults())
        valueNames.prefetch(next->getResult(0).getAsOpaquePointer());
    }
  }
  // Numbering walks the IR in a fixed order, a step at a time, just ahead of the printing: a
  // name not found yet advances it until the name exists or the walk is over, so the names are
  // those of a walk done first, and each operation is still in the cache when it is printed.
  struct Frame {
    Operation *owner = nullptr; // whose regions are walked
    unsigned region = 0;        // the region walked
    Block *block = nullptr;     // the block walked, null before the region's first
    Operation *next = nullptr;  // the next operation of `block` to number
    bool isolated = false;
    std::unordered_map<const void *, std::string> suggestedArgs;
  };
  // Names the results of `op` and starts the walk of its regions; inline in the walk's step,
  // which runs it once per operation.
  [[gnu::always_inline]] inline void numberOperation(Operation *op);
  // The rarer steps of numberOperation, kept out of its way: results other than one plainly
  // numbered, and the walk of regions.
  [[gnu::noinline]] void numberResults(Operation *op, const NameInfo &info, unsigned numResults);
  [[gnu::noinline]] void enterOperation(Operation *op, const NameInfo &info);
  // The operation numbered last, its name entry and, when it has one plainly numbered result,
  // that result's name: printing it right after needs no lookup of either.
  struct Numbered {
    Operation *op = nullptr;
    const NameInfo *info = nullptr;
    std::optional<ValueName> result;
  };
  Numbered numbered;
  // The plainly numbered results named last, asked before the table: a use mostly names a value
  // defined just before.
  struct RecentResult {
    const void *key = nullptr;
    ValueName name;
  };
  RecentResult recentResults[2];
  void numberResultGroup(Operation *op, unsigned numResults);
  void enterRegion(Frame &frame);
  void enterBlock(Frame &frame, Block *block, bool entry);
  // Numbers one more operation; false when the walk is over.
  bool numberNext();
  const ValueName *lookUp(Value value) {
    const void *key = value.getAsOpaquePointer();
    // A null value is left to the table, as it has always been.
    if (key)
      for (const RecentResult &recent : recentResults)
        if (recent.key == key)
          return &recent.name;
    return lookUpTable(key);
  }
  const ValueName *lookUpTable(const void *key);
  std::string uniqueName(oskel::StringRef suggestion);
  // Takes `name` for the current scope unless a scope on the stack has it already.
  bool claim(const std::string &name);
  void setName(Value value, ValueName name);
  ValueName nameOf(oskel::StringRef suggested);
  ValueName nextValue() { return ValueName{scopes.back().nextValue++, ValueName::Number}; }
  ValueName nextArgument() { return ValueName{scopes.back().nextArg++, ValueName::Argument}; }
  void printName(const ValueName &name) {
    if (OSKEL_LIKELY(name.kind == ValueName::Number))
      recentNumbers.write(os, name.index);
    else
      printOtherName(name);
  }
  [[gnu::noinline]] void printOtherName(const ValueName &name);
  void printOperation(Operation *op);
  void printBlock(Block &block, bool printHeader, bool printTerminator);
  void printResultNames(Operation *op);

  SinkStream sink;
  oskel::raw_ostream &os;
  const PrinterOptions &options;
  TypeAttrPrinter tap;
  unsigned indent = 0;
  std::vector<Scope> scopes;
  std::vector<Frame> walk;
  ValueNameTable valueNames;
  std::vector<std::string> names;
  RecentNumbers recentNumbers;
  std::unordered_map<const Block *, std::string> blockNames;
  // The dialect whose prefix the operations printed in the current regions leave out.
  oskel::StringRef defaultDialect;
  // The operation whose custom printer runs innermost, where its text starts and the default
  // dialect its printer was handed.
  Operation *customOp = nullptr;
  std::uint64_t customStart = 0;
  oskel::StringRef customDialect;
  // A few names in a row are common (a chain of alternating operations): a small direct-mapped
  // cache of name entries sits in front of the table of every name seen.
  std::unordered_map<const void *, NameInfo> nameInfos;
  std::pair<const void *, const NameInfo *> recentNames[64] = {};
};

const OperationPrinter::NameInfo &
OperationPrinter::infoOfSlow(Operation *op, std::pair<const void *, const NameInfo *> &recent) {
  const void *key = op->getName().getAsOpaquePointer();
  auto [it, inserted] = nameInfos.try_emplace(key);
  NameInfo &info = it->second;
  if (inserted) {
    info.registered = op->getRegisteredInfo();
    info.isolated = op->hasTrait<OpTrait::IsolatedFromAbove>();
    info.nameSize = op->getName().getStringRef().size();
    if (auto asmOp = oskel::dyn_cast<OpAsmOpInterface>(op)) {
      info.suggestsNames = true;
      info.nestedDialect = asmOp.getDefaultDialect();
    }
  }
  recent = {key, &info};
  return info;
}

void OperationPrinter::printOperationNameSlow(Operation *op, oskel::StringRef defaultDialect) {
  oskel::StringRef name = shortOpName(op->getName().getStringRef(), defaultDialect);
  if (op == customOp && defaultDialect.data() == customDialect.data() &&
      defaultDialect.size() == customDialect.size()) {
    const NameInfo &info = infoOf(op);
    info.shortFor = defaultDialect;
    info.shortName = name;
    std::memcpy(info.shortBlock, name.data(), std::min(name.size(), sizeof(info.shortBlock)));
  }
  os << name;
}

std::string OperationPrinter::uniqueName(oskel::StringRef suggestion) {
  // Only identifier characters survive, so the name reads back as one value name.
  std::string base;
  for (char c : suggestion)
    base += (isIdentifierChar(c) || c == '-') ? c : '_';
  // Plain numbers and "argN" belong to the numbering; a suggestion shaped like one gets a '_'.
  size_t digitsFrom = base.compare(0, 3, "arg") == 0 ? 3 : 0;
  if (base.size() > digitsFrom &&
      base.find_first_not_of("0123456789", digitsFrom) == std::string::npos)
    base += '_';
  if (claim(base))
    return base;
  for (unsigned i = 0;; ++i) {
    std::string name = base + "_" + std::to_string(i);
    if (claim(name))
      return name;
  }
}

bool OperationPrinter::claim(const std::string &name) {
  // A name of an enclosing scope is still visible where this one is used.
  for (size_t i = 0; i + 1 < scopes.size(); ++i)
    if (scopes[i].used.count(name))
      return false;
  return scopes.back().used.insert(name).second;
}

void OperationPrinter::setName(Value value, ValueName name) {
  valueNames.set(value.getAsOpaquePointer(), name);
}

ValueName OperationPrinter::nameOf(oskel::StringRef suggested) {
  ValueName n;
  n.kind = ValueName::Named;
  n.index = uint32_t(names.size());
  names.push_back(suggested.str());
  return n;
}

// Several results share one number as %N#0, %N#1, ...
void OperationPrinter::numberResultGroup(Operation *op, unsigned numResults) {
  if (numResults < ValueName::kNoGroup) {
    ValueName group = nextValue();
    for (unsigned i = 0; i < numResults; ++i) {
      group.group = i;
      setName(op->getResult(i), group);
    }
  } else {
    // A group index must fit the name's field; no real operation has that many results.
    for (unsigned i = 0; i < numResults; ++i)
      setName(op->getResult(i), nextValue());
  }
}

inline void OperationPrinter::numberOperation(Operation *op) {
  const NameInfo &info = infoOf(op);
  numbered.op = op;
  numbered.info = &info;
  numbered.result.reset();
  unsigned numResults = op->getNumResults();
  if (numResults == 1 && !info.suggestsNames) {
    ValueName name = nextValue();
    numbered.result = name;
    const void *key = op->getResult(0).getAsOpaquePointer();
    recentResults[1] = recentResults[0];
    recentResults[0] = {key, name};
    valueNames.set(key, name);
  } else if (numResults) {
    numberResults(op, info, numResults);
  }
  if (op->getNumRegions())
    enterOperation(op, info);
}

void OperationPrinter::numberResults(Operation *op, const NameInfo &info, unsigned numResults) {
  if (!info.suggestsNames) {
    numberResultGroup(op, numResults);
  } else {
    oskel::SmallVector<std::string, 2> suggested(numResults);
    bool any = false;
    if (auto asmOp = oskel::dyn_cast<OpAsmOpInterface>(op)) {
      asmOp.getAsmResultNames([&](Value v, oskel::StringRef name) {
        for (unsigned i = 0; i < numResults; ++i)
          if (op->getResult(i) == v && suggested[i].empty() && !name.empty()) {
            suggested[i] = uniqueName(name);
            any = true;
          }
      });
    }
    if (!any && numResults > 1) {
      numberResultGroup(op, numResults);
    } else {
      for (unsigned i = 0; i < numResults; ++i)
        setName(op->getResult(i), suggested[i].empty() ? nextValue() : nameOf(suggested[i]));
    }
  }
}

void OperationPrinter::enterOperation(Operation *op, const NameInfo &info) {
  Frame frame;
  frame.owner = op;
  frame.isolated = info.isolated;
  if (frame.isolated) {
    // Names of the enclosing regions stay visible to the parser inside an isolated one, so its
    // numbers go on from theirs; isolated siblings still reuse the same numbers.
    Scope nested;
    nested.nextValue = scopes.back().nextValue;
    nested.nextArg = scopes.back().nextArg;
    scopes.push_back(std::move(nested));
  }
  walk.push_back(std::move(frame));
  enterRegion(walk.back());
}

void OperationPrinter::enterRegion(Frame &frame) {
  Region &region = frame.owner->getRegion(frame.region);
  frame.suggestedArgs.clear();
  if (auto asmOp = oskel::dyn_cast<OpAsmOpInterface>(frame.owner))
    asmOp.getAsmBlockArgumentNames(region, [&](Value v, oskel::StringRef name) {
      if (!name.empty() && !frame.suggestedArgs.count(v.getAsOpaquePointer()))
        frame.suggestedArgs[v.getAsOpaquePointer()] = uniqueName(name);
    });
  frame.block = nullptr;
  frame.next = nullptr;
  if (!region.empty())
    enterBlock(frame, &region.front(), true);
}

void OperationPrinter::enterBlock(Frame &frame, Block *block, bool entry) {
  frame.block = block;
  frame.next = block->empty() ? nullptr : &block->front();
  // Most operations have one result: the table is sized once for the block by a pass over its
  // list, cheaper than the growth steps that would rehash every name held.
  size_t ops = 0;
  for (Operation *op = frame.next; op; op = op->getNextNode())
    ++ops;
  valueNames.reserve(ops + block->getNumArguments());
  blockNames[block] = "bb" + std::to_string(scopes.back().nextBlock++);
  for (unsigned i = 0; i < block->getNumArguments(); ++i) {
    Value arg = block->getArgument(i);
    auto it = frame.suggestedArgs.find(arg.getAsOpaquePointer());
    setName(arg, it != frame.suggestedArgs.end() ? nameOf(it->second)
                 : entry                         ? nextArgument()
                                                 : nextValue());
  }
}

bool OperationPrinter::numberNext() {
  while (!walk.empty()) {
    Frame &frame = walk.back();
    if (Operation *op = frame.next) {
      frame.next = op->getNextNode();
      prefetchAhead(op);
      numberOperation(op);
      return true;
    }
    // The block is done: on to the next block, the next region, or out of the owner.
    if (frame.block && frame.block->getNextNode()) {
      enterBlock(frame, frame.block->getNextNode(), false);
      continue;
    }
    if (++frame.region < frame.owner->getNumRegions()) {
      enterRegion(frame);
      continue;
    }
    if (frame.isolated)
      scopes.pop_back();
    walk.pop_back();
  }
  return false;
}

const ValueName *OperationPrinter::lookUpTable(const void *key) {
  const ValueName *name = valueNames.find(key);
  while (!name && numberNext())
    name = valueNames.find(key);
  return name;
}

void OperationPrinter::printOtherName(const ValueName &name) {
  if (name.kind == ValueName::Named)
    os << '%' << names[name.index];
  else
    os << "%arg" << name.index;
}

void OperationPrinter::printOperand(Value value) {
  const ValueName *name = lookUp(value);
  if (!name) {
    os << "%<<UNKNOWN VALUE>>";
    return;
  }
  printName(*name);
  if (name->inGroup())
    os << '#' << unsigned(name->group);
}

void OperationPrinter::printSuccessor(Block *successor) {
  auto it = blockNames.find(successor);
  while (it == blockNames.end() && numberNext())
    it = blockNames.find(successor);
  os << '^' << (it == blockNames.end() ? std::string("<<UNKNOWN BLOCK>>") : it->second);
}

void OperationPrinter::printOptionalAttrDict(oskel::ArrayRef<NamedAttribute> attrs,
                                             oskel::ArrayRef<oskel::StringRef> elided) {
  auto kept = [&](const NamedAttribute &a) {
    for (oskel::StringRef name : elided)
      if (a.getNameText() == name)
        return false;
    return true;
  };
  bool first = true;
  for (const NamedAttribute &a : attrs) {
    if (!kept(a))
      continue;
    os << (first ? " {" : ", ");
    first = false;
    tap.printNamedAttribute(a);
  }
  if (!first)
    os << '}';
}

void OperationPrinter::printOptionalAttrDictWithKeyword(oskel::ArrayRef<NamedAttribute> attrs,
                                                        oskel::ArrayRef<oskel::StringRef> elided) {
  for (const NamedAttribute &a : attrs) {
    bool skip = false;
    for (oskel::StringRef name : elided)
      skip |= a.getNameText() == name;
    if (!skip) {
      os << " attributes";
      printOptionalAttrDict(attrs, elided);
      return;
    }
  }
}

void OperationPrinter::printFunctionalType(TypeRange inputs, TypeRange results) {
  os << '(';
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (i)
      os << ", ";
    printType(inputs[i]);
  }
  os << ") -> ";
  if (results.size() == 1 && !oskel::isa<FunctionType>(results[0])) {
    printType(results[0]);
    return;
  }
  os << '(';
  for (size_t i = 0; i < results.size(); ++i) {
    if (i)
      os << ", ";
    printType(results[i]);
  }
  os << ')';
}

void OperationPrinter::printResultNames(Operation *op) {
  unsigned n = op->getNumResults();
  if (!n)
    return;
  if (numbered.op == op && numbered.result) {
    printName(*numbered.result);
    os << " = ";
    return;
  }
  const ValueName *first = lookUp(op->getResult(0));
  if (first && first->inGroup()) {
    printName(*first);
    os << ':' << n << " = ";
    return;
  }
  for (unsigned i = 0; i < n; ++i) {
    if (i)
      os << ", ";
    printOperand(op->getResult(i));
  }
  os << " = ";
}

void OperationPrinter::printGenericOp(Operation *op, bool printOpName) {
  // A custom printer that finds its operation beyond its form (unverified IR) falls back to the
  // generic form after the bare name it wrote; that name does not read back before a generic
  // body, so it is taken back and the quoted name written instead.
  if (!printOpName && op == customOp && os.takeBack(customStart))
    printOpName = true;
  if (printOpName)
    tap.printString(op->getName().getStringRef());
  os << '(';
  printOperands(op->getOperands());
  os << ')';
  if (op->getNumSuccessors()) {
    os << '[';
    for (unsigned i = 0; i < op->getNumSuccessors(); ++i) {
      if (i)
        os << ", ";
      printSuccessor(op->getSuccessor(i));
    }
    os << ']';
  }
  if (op->getNumRegions()) {
    os << " (";
    bool first = true;
    oskel::StringRef outerDialect = std::exchange(defaultDialect, oskel::StringRef());
    for (Region &region : op->getRegions()) {
      if (!first)
        os << ", ";
      first = false;
      printRegion(region, true, true);
    }
    defaultDialect = outerDialect;
    os << ')';
  }
  NamedAttrList all = op->getAllAttrs();
  // An entry the record refused stays discardable under the inherent name; the record's own value
  // comes first in the list and is left out, so the dictionary never names one attribute twice
  // and reads back into the same operation.
  oskel::ArrayRef<NamedAttribute> entries = all.getAttrs();
  oskel::SmallVector<NamedAttribute, 8> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    bool shadowed = false;
    for (std::size_t j = i + 1; j < entries.size() && !shadowed; ++j)
      shadowed = entries[j].getName() == entries[i].getName();
    if (!shadowed)
      kept.push_back(entries[i]);
  }
  printOptionalAttrDict(kept, {});
  os << " : ";
  printFunctionalType(op->getOperandTypes(), op->getResultTypes());
}

void OperationPrinter::printOperation(Operation *op) {
  // The walk is usually just short of this operation: numbering it first spares a lookup that
  // would find nothing.
  if (!walk.empty() && walk.back().next == op)
    numberNext();
  printResultNames(op);
  const NameInfo &info = numbered.op == op ? *numbered.info : infoOf(op);
  if (options.generic || !info.registered) {
    printGenericOp(op, true);
  } else {
    oskel::StringRef outerDialect = std::exchange(defaultDialect, info.nestedDialect);
    // Room for the name and a little more keeps them in the buffer, to be taken back.
    os.makeRoom(info.nameSize + 256);
    Operation *outerOp = std::exchange(customOp, op);
    std::uint64_t outerStart = std::exchange(customStart, os.tell());
    oskel::StringRef outerCustomDialect = std::exchange(customDialect, outerDialect);
    info.registered->printAssembly(op, *this, outerDialect);
    customOp = outerOp;
    customStart = outerStart;
    customDialect = outerCustomDialect;
    defaultDialect = outerDialect;
  }
  if (options.printLocations) {
    os << ' ';
    tap.printLocation(op->getLoc());
  }
}

void OperationPrinter::printBlock(Block &block, bool printHeader, bool printTerminator) {
  if (printHeader) {
    os.indent(indent >= 2 ? indent - 2 : 0);
    printSuccessor(&block);
    if (block.getNumArguments()) {
      os << '(';
      for (unsigned i = 0; i < block.getNumArguments(); ++i) {
        if (i)
          os << ", ";
        printRegionArgument(block.getArgument(i));
      }
      os << ')';
    }
    os << ":\n";
  }
  for (Operation &op : block) {
    if (!printTerminator && &op == &block.back())
      break;
    os.indent(indent);
    printOperation(&op);
    os << '\n';
  }
}

void OperationPrinter::printRegion(Region &region, bool printEntryBlockArgs,
                                   bool printBlockTerminators) {
  os << "{\n";
  indent += 2;
  bool entry = true;
  for (Block &block : region) {
    // An empty entry block keeps its label: "{}" alone reads back as a region without blocks. One
    // whose arguments the owner prints itself does not: its form names them, and reading it back
    // makes that block, which a label would then contradict.
    bool header = !entry || (printEntryBlockArgs && block.getNumArguments() > 0) ||
                  (block.empty() && (printEntryBlockArgs || block.getNumArguments() == 0));
    printBlock(block, header, printBlockTerminators);
    entry = false;
  }
  indent -= 2;
  os.indent(indent);
  os << '}';
}

void OperationPrinter::printTopLevel(Operation *op) {
  scopes.emplace_back();
  numberOperation(op);
  bool implicitModule = op->getName().getStringRef() == oskel::StringRef(kModuleOpName) &&
                        op->getNumRegions() == 1 && op->getAttrs().empty() &&
                        op->getRegion(0).hasOneBlock() &&
                        op->getRegion(0).front().getNumArguments() == 0 && !options.generic &&
                        !options.printLocations;
  if (implicitModule) {
    for (Operation &child : op->getRegion(0).front()) {
      printOperation(&child);
      os << '\n';
    }
    os.flush();
    return;
  }
  printOperation(op);
  os << '\n';
  os.flush();
}

} // namespace
} // namespace vorn::asmtext

namespace vorn {

void printOperation(Operation *op, oskel::raw_ostream &os, const PrinterOptions &options) {
  asmtext::OperationPrinter printer(os, options);
  printer.printTopLevel(op);
}

std::string printToString(Operation *op, const PrinterOptions &options) {
  std::string out;
  {
    oskel::raw_string_ostream os(out);
    printOperation(op, os, options);
    os.flush();
  }
  return out;
}

} // namespace vorn
