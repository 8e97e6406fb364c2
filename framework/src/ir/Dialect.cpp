// Dialects, dialect interfaces, the inliner interface defaults and the IR mapping.
#include <vorn/Dialect.h>
#include <vorn/OpAsm.h>
#include <vorn/Operation.h>

namespace vorn {

// Supplies the default answer of each hook, so that a dialect overrides only what it supports. The
// defaults refuse inlining, offer no constants, parsers or printers, and accept every attribute in
// verification. A Dialect also owns its interface objects, found by TypeID, and separately records
// promises of interfaces as pairs of ids. IRMapping is independent of this: it keeps tables from
// old values, blocks and operations to new ones, with lookups that differ in what they return on a
// miss.
DialectInterface::~DialectInterface() = default;
VORNContext *DialectInterface::getContext() const { return TheDialect->getContext(); }

DialectInlinerInterface::~DialectInlinerInterface() = default;
// Inlining is opt-in: this overload and the two below refuse until a dialect's interface overrides
// them.
bool DialectInlinerInterface::isLegalToInline(Operation *, Operation *, bool) const {
  return false;
}
bool DialectInlinerInterface::isLegalToInline(Region *, Region *, bool, IRMapping &) const {
  return false;
}
bool DialectInlinerInterface::isLegalToInline(Operation *, Region *, bool, IRMapping &) const {
  return false;
}
bool DialectInlinerInterface::shouldAnalyzeRecursively(Operation *) const { return true; }
void DialectInlinerInterface::handleTerminator(Operation *, Block *) const {}
void DialectInlinerInterface::handleTerminator(Operation *, ValueRange) const {}
// Null says that the dialect has no conversion to offer; nothing is built.
Operation *DialectInlinerInterface::materializeCallConversion(OpBuilder &, Value, Type,
                                                              Location) const {
  return nullptr;
}
// The argument passes through unchanged and no operation is created; handleResult does the same
// for results.
Value DialectInlinerInterface::handleArgument(OpBuilder &, Operation *, Operation *, Value argument,
                                              DictionaryAttr) const {
  return argument;
}
Value DialectInlinerInterface::handleResult(OpBuilder &, Operation *, Operation *, Value result,
                                            DictionaryAttr) const {
  return result;
}
void DialectInlinerInterface::processInlinedCallBlocks(Operation *,
                                                       oskel::ArrayRef<Block *>) const {}
bool DialectInlinerInterface::allowSingleBlockOptimization(oskel::ArrayRef<Block *>) const {
  return true;
}

Dialect::Dialect(oskel::StringRef name, VORNContext *context, TypeID id)
    : Namespace(name), Context(context), ID(id) {}
Dialect::~Dialect() = default;

void Dialect::getCanonicalizationPatterns(RewritePatternSet &) const {}
// With null the fold driver gives up a fold that yields an attribute: tryFold erases the constants
// it already made for that operation and leaves the operation in place. Folds that yield only
// existing values do not come here.
Operation *Dialect::materializeConstant(OpBuilder &, Attribute, Type, Location) { return nullptr; }
Attribute Dialect::parseAttribute(AsmParser &parser, Type) const {
  (void)(parser.emitError(parser.getNameLoc())
         << "dialect '" << std::string(Namespace) << "' provides no attribute parsing hook");
  // The null attribute marks the failure; the error naming the dialect has been emitted already.
  return Attribute();
}
void Dialect::printAttribute(Attribute, AsmPrinter &) const {}
Type Dialect::parseType(AsmParser &parser) const {
  (void)(parser.emitError(parser.getNameLoc())
         << "dialect '" << std::string(Namespace) << "' provides no type parsing hook");
  // As for attributes, a null type follows the emitted error.
  return Type();
}
void Dialect::printType(Type, AsmPrinter &) const {}
// An empty optional means that the dialect has no parser for the operation name, which is not
// treated as an error here.
std::optional<Dialect::ParseOpHook> Dialect::getParseOperationHook(oskel::StringRef) const {
  return std::nullopt;
}
Dialect::PrintOpHook Dialect::getOperationPrinter(Operation *) const { return nullptr; }
// This and the two checks below accept everything, so a dialect that gives its attributes rules
// must override them to have them enforced.
oskel::LogicalResult Dialect::verifyRegionArgAttribute(Operation *, unsigned, unsigned,
                                                       NamedAttribute) {
  return oskel::success();
}
oskel::LogicalResult Dialect::verifyRegionResultAttribute(Operation *, unsigned, unsigned,
                                                          NamedAttribute) {
  return oskel::success();
}
oskel::LogicalResult Dialect::verifyOperationAttribute(Operation *, NamedAttribute) {
  return oskel::success();
}
void *Dialect::getRegisteredInterfaceForOp(TypeID, OperationName) { return nullptr; }

// Takes the pointer by rvalue reference and moves from it only at the emplace, which is how a
// rejected duplicate stays with the caller. The first interface registered under an id wins, and
// null is ignored.
void Dialect::addInterface(std::unique_ptr<DialectInterface> &&interface) {
  if (!interface)
    return;
  TypeID id = interface->getID();
  // One interface object per identity; a second stays with the caller.
  if (Interfaces.count(id))
    return;
  Interfaces.emplace(id, std::move(interface));
}

// The dialect keeps ownership of the result. A promise alone does not make this return anything;
// without a registered object the answer is null.
DialectInterface *Dialect::getRegisteredInterface(TypeID interfaceID) const {
  auto it = Interfaces.find(interfaceID);
  return it == Interfaces.end() ? nullptr : it->second.get();
}

// Only records the pair; addInterface neither reads nor clears it. The order, dialect id then
// interface id, must match the lookup in hasPromisedInterface.
void Dialect::addPromisedInterface(TypeID dialectID, TypeID interfaceID) {
  PromisedInterfaces.insert(std::make_pair(dialectID, interfaceID));
}
bool Dialect::hasPromisedInterface(TypeID dialectID, TypeID interfaceID) const {
  return PromisedInterfaces.count(std::make_pair(dialectID, interfaceID)) != 0;
}

// Pairs by position and stops at the shorter range: with three sources and two targets the first
// two are mapped and the third is left as it was.
void IRMapping::map(ValueRange from, ValueRange to) {
  for (std::size_t i = 0; i < from.size() && i < to.size(); ++i)
    map(from[i], to[i]);
}
// Null can mean either no entry or an entry that maps to a null value.
Value IRMapping::lookupOrNull(Value from) const {
  auto it = Values.find(from);
  return it == Values.end() ? Value() : it->second;
}
// Falls back to the input only when there is no entry, so values from outside the mapped code
// stand for themselves. An entry holding null still yields null.
Value IRMapping::lookupOrDefault(Value from) const {
  auto it = Values.find(from);
  return it == Values.end() ? from : it->second;
}
// Blocks and operations follow the same two rules as values, each in a table of its own: null on a
// miss here, the input itself in the lookupOrDefault forms.
Block *IRMapping::lookupOrNull(Block *from) const {
  auto it = Blocks.find(from);
  return it == Blocks.end() ? nullptr : it->second;
}
Block *IRMapping::lookupOrDefault(Block *from) const {
  auto it = Blocks.find(from);
  return it == Blocks.end() ? from : it->second;
}
Operation *IRMapping::lookupOrNull(Operation *from) const {
  auto it = Operations.find(from);
  return it == Operations.end() ? nullptr : it->second;
}
Operation *IRMapping::lookupOrDefault(Operation *from) const {
  auto it = Operations.find(from);
  return it == Operations.end() ? from : it->second;
}
void IRMapping::clear() {
  Values.clear();
  Blocks.clear();
  Operations.clear();
}

} // namespace vorn
