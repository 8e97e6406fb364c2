// Writing operations, regions and blocks as IR text: value and block numbering, suggested names
// made unique, default-dialect elision, the generic form.
#include "FlatMap.h"
#include "Lexer.h"
#include "TypeAttrPrinter.h"

#include <vorn/asm/AsmText.h>

#include <vorn/Block.h>
#include <vorn/Dialect.h>
#include <vorn/Interfaces.h>
#include <vorn/OpAsm.h>
#include <vorn/OpDefinition.h>
#include <vorn/Region.h>

#include <unordered_map>
#include <unordered_set>

namespace vorn::asmtext {
namespace {

class OperationPrinter final : public OpAsmPrinter {
public:
  OperationPrinter(oskel::raw_ostream &os, const PrinterOptions &options)
      : os(os), options(options), tap(os) {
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
  void printNewline() override {
    os << '\n';
    os.indent(indent);
  }

private:
  // A value's name: a number ("%7"), an argument number ("%arg2") or a suggested name, and
  // for a result of a "%name:N" group its index in the group.
  struct ValueName {
    enum Kind : uint8_t { Number, Argument, Named };
    Kind kind = Number;
    int32_t group = -1;
    uint32_t index = 0; // the number, or the position in `names`
  };
  struct Scope {
    unsigned nextValue = 0;
    unsigned nextArg = 0;
    unsigned nextBlock = 0;
    std::unordered_set<std::string> used;
  };

  void numberOperation(Operation *op);
  void numberRegion(Region &region, Operation *owner);
  std::string uniqueName(oskel::StringRef suggestion);
  void setName(Value value, ValueName name);
  ValueName nameOf(oskel::StringRef suggested);
  ValueName nextValue() { return ValueName{ValueName::Number, -1, scopes.back().nextValue++}; }
  ValueName nextArgument() { return ValueName{ValueName::Argument, -1, scopes.back().nextArg++}; }
  void printName(const ValueName &name);
  void printOperation(Operation *op);
  void printBlock(Block &block, bool printHeader, bool printTerminator);
  void printResultNames(Operation *op);

  oskel::raw_ostream &os;
  const PrinterOptions &options;
  TypeAttrPrinter tap;
  unsigned indent = 0;
  std::vector<Scope> scopes;
  FlatMap<const void *, ValueName, PointerHash> valueNames;
  std::vector<std::string> names;
  std::unordered_map<const Block *, std::string> blockNames;
  std::vector<oskel::StringRef> defaultDialects;
};

std::string OperationPrinter::uniqueName(oskel::StringRef suggestion) {
  Scope &scope = scopes.back();
  // Only identifier characters survive, so the name reads back as one value name.
  std::string base;
  for (char c : suggestion)
    base += (isIdentifierChar(c) || c == '-') ? c : '_';
  // Plain numbers and "argN" belong to the numbering; a suggestion shaped like one gets a '_'.
  size_t digitsFrom = base.compare(0, 3, "arg") == 0 ? 3 : 0;
  if (base.size() > digitsFrom &&
      base.find_first_not_of("0123456789", digitsFrom) == std::string::npos)
    base += '_';
  if (scope.used.insert(base).second)
    return base;
  for (unsigned i = 0;; ++i) {
    std::string name = base + "_" + std::to_string(i);
    if (scope.used.insert(name).second)
      return name;
  }
}

void OperationPrinter::setName(Value value, ValueName name) {
  bool inserted;
  valueNames.insert(value.getAsOpaquePointer(), inserted) = name;
}

OperationPrinter::ValueName OperationPrinter::nameOf(oskel::StringRef suggested) {
  ValueName n;
  n.kind = ValueName::Named;
  n.index = uint32_t(names.size());
  names.push_back(suggested.str());
  return n;
}

void OperationPrinter::numberOperation(Operation *op) {
  unsigned numResults = op->getNumResults();
  if (numResults) {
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
      ValueName group = nextValue();
      for (unsigned i = 0; i < numResults; ++i) {
        group.group = int32_t(i);
        setName(op->getResult(i), group);
      }
    } else {
      for (unsigned i = 0; i < numResults; ++i)
        setName(op->getResult(i), suggested[i].empty() ? nextValue() : nameOf(suggested[i]));
    }
  }
  if (!op->getNumRegions())
    return;
  bool isolated = op->hasTrait<OpTrait::IsolatedFromAbove>();
  if (isolated)
    scopes.emplace_back();
  for (Region &region : op->getRegions())
    numberRegion(region, op);
  if (isolated)
    scopes.pop_back();
}

void OperationPrinter::numberRegion(Region &region, Operation *owner) {
  std::unordered_map<const void *, std::string> suggestedArgs;
  if (auto asmOp = oskel::dyn_cast<OpAsmOpInterface>(owner))
    asmOp.getAsmBlockArgumentNames(region, [&](Value v, oskel::StringRef name) {
      if (!name.empty() && !suggestedArgs.count(v.getAsOpaquePointer()))
        suggestedArgs[v.getAsOpaquePointer()] = uniqueName(name);
    });
  bool entry = true;
  for (Block &block : region) {
    blockNames[&block] = "bb" + std::to_string(scopes.back().nextBlock++);
    for (unsigned i = 0; i < block.getNumArguments(); ++i) {
      Value arg = block.getArgument(i);
      auto it = suggestedArgs.find(arg.getAsOpaquePointer());
      setName(arg, it != suggestedArgs.end() ? nameOf(it->second)
                   : entry                   ? nextArgument()
                                             : nextValue());
    }
    entry = false;
    for (Operation &op : block)
      numberOperation(&op);
  }
}

void OperationPrinter::printName(const ValueName &name) {
  os << '%';
  if (name.kind == ValueName::Named)
    os << names[name.index];
  else if (name.kind == ValueName::Argument)
    os << "arg" << name.index;
  else
    os << name.index;
}

void OperationPrinter::printOperand(Value value) {
  const ValueName *name = valueNames.find(value.getAsOpaquePointer());
  if (!name) {
    os << "%<<UNKNOWN VALUE>>";
    return;
  }
  printName(*name);
  if (name->group >= 0)
    os << '#' << name->group;
}

void OperationPrinter::printSuccessor(Block *successor) {
  auto it = blockNames.find(successor);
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
  const ValueName *first = valueNames.find(op->getResult(0).getAsOpaquePointer());
  if (first && first->group >= 0) {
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
    defaultDialects.push_back({});
    for (Region &region : op->getRegions()) {
      if (!first)
        os << ", ";
      first = false;
      printRegion(region, true, true);
    }
    defaultDialects.pop_back();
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
  printResultNames(op);
  std::optional<RegisteredOperationName> info = op->getRegisteredInfo();
  if (options.generic || !info) {
    printGenericOp(op, true);
  } else {
    oskel::StringRef defaultDialect =
        defaultDialects.empty() ? oskel::StringRef() : defaultDialects.back();
    oskel::StringRef nested;
    if (auto asmOp = oskel::dyn_cast<OpAsmOpInterface>(op))
      nested = asmOp.getDefaultDialect();
    defaultDialects.push_back(nested);
    info->printAssembly(op, *this, defaultDialect);
    defaultDialects.pop_back();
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
    // An empty entry block keeps its label: "{}" alone reads back as a region without blocks.
    bool header = !entry || (printEntryBlockArgs && block.getNumArguments() > 0) || block.empty();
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
    return;
  }
  printOperation(op);
  os << '\n';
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
    // Many small writes: gather them before they reach the string.
    os.SetBufferSize(1 << 16);
    printOperation(op, os, options);
    os.flush();
  }
  return out;
}

} // namespace vorn
