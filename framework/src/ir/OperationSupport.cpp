// Operation names, registration, the hook table of unregistered operations, and the operation
// state.
#include "ContextImpl.h"

#include <vorn/Dialect.h>
#include <vorn/OpAsm.h>
#include <vorn/Operation.h>
#include <vorn/Region.h>

#include <oskel/ErrorHandling.h>

// Resolves operation names to shared implementation objects and collects the parts of an operation
// before it is built. A name is looked up first among the registered implementations of the
// context, then among the unregistered ones, and an unknown name gets a new model with neutral
// hooks. Lookups take the name mutex shared, while adding an entry to either table takes it
// exclusively. An operation state checks its location, resolves its name through the same
// constructor, then gathers operands, types, attributes, successors and regions, and releases its
// properties record when destroyed.
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::EmptyProperties)

namespace vorn {

// Reads the context through the dialect, so the dialect must not be null here. The overload taking
// a ready StringAttr has no such need, which is why the unregistered model uses that one.
OperationName::Impl::Impl(oskel::StringRef name, Dialect *dialect, TypeID typeID,
                          detail::InterfaceMap interfaceMap)
    : Impl(StringAttr::get(dialect->getContext(), name), dialect, typeID, std::move(interfaceMap)) {
}

OperationName::Impl::Impl(StringAttr name, Dialect *dialect, TypeID typeID,
                          detail::InterfaceMap interfaceMap)
    : Name(name), TheDialect(dialect), ID(typeID), Interfaces(std::move(interfaceMap)) {}

OperationName::Impl::~Impl() = default;

namespace detail {
namespace {
// The hook table of a name no dialect registered: no traits, no interfaces, no record; folding
// fails, verification accepts, printing is generic.
class UnregisteredOpModel final : public OperationName::Impl {
public:
  // The base is constructed before IdentityStorage, so just the address of that member is passed
  // on, never its contents. The id stays valid because the model lives on the heap behind a
  // unique_ptr and is not relocated when the pointer moves.
  UnregisteredOpModel(StringAttr name, Dialect *dialect)
      : Impl(name, dialect, TypeID::getFromOpaquePointer(&IdentityStorage), InterfaceMap()) {}

  oskel::LogicalResult foldHook(Operation *, oskel::ArrayRef<Attribute>,
                                oskel::SmallVectorImpl<OpFoldResult> &) final {
    return oskel::failure();
  }
  void getCanonicalizationPatterns(RewritePatternSet &, VORNContext *) final {}
  bool hasTrait(TypeID) final { return false; }
  OperationName::ParseAssemblyFn getParseAssemblyFn() final {
    // Parsing the custom form reports an error at the name's location, while printing below falls
    // back to the generic form.
    return OperationName::ParseAssemblyFn(
        [](OpAsmParser &parser, OperationState &) -> oskel::ParseResult {
          return parser.emitError(parser.getNameLoc(),
                                  "unregistered operation has no custom assembly form");
        });
  }
  void populateDefaultAttrs(const OperationName &, NamedAttrList &) final {}
  void printAssembly(Operation *op, OpAsmPrinter &printer, oskel::StringRef) final {
    printer.printGenericOp(op);
  }
  oskel::LogicalResult verifyInvariants(Operation *) final { return oskel::success(); }
  oskel::LogicalResult verifyRegionInvariants(Operation *) final { return oskel::success(); }
  // An empty optional says that the name is not an inherent attribute at all, which differs from
  // an inherent attribute holding a null value.
  std::optional<Attribute> getInherentAttr(Operation *, oskel::StringRef) final {
    return std::nullopt;
  }
  void setInherentAttr(Operation *, StringAttr, Attribute) final {}
  void populateInherentAttrs(Operation *, NamedAttrList &) final {}
  oskel::LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &,
                                           OperationName::EmitErrorFn) final {
    return oskel::success();
  }
  // A size of zero goes together with the empty init, copy and delete hooks below: there is no
  // record for them to touch.
  int getOpPropertyByteSize() final { return 0; }
  void initProperties(OperationName, PropertyRef, PropertyRef) final {}
  void deleteProperties(PropertyRef) final {}
  void populateDefaultProperties(OperationName, PropertyRef) final {}
  oskel::LogicalResult setPropertiesFromAttr(OperationName, PropertyRef, Attribute,
                                             OperationName::EmitErrorFn) final {
    return oskel::success();
  }
  Attribute getPropertiesAsAttr(Operation *) final { return Attribute(); }
  void copyProperties(PropertyRef, PropertyRef) final {}
  bool compareProperties(PropertyRef, PropertyRef) final { return true; }
  // The constant agrees with compareProperties, which calls any two records equal; equal records
  // must hash alike.
  std::uint64_t hashProperties(PropertyRef) final { return 0; }

private:
  // Each unregistered name has an identity of its own: the address of this member.
  TypeIDStorage IdentityStorage;
};
} // namespace

std::unique_ptr<OperationName::Impl> makeUnregisteredImpl(StringAttr name, Dialect *dialect) {
  return std::make_unique<UnregisteredOpModel>(name, dialect);
}
} // namespace detail

// Finds or creates the implementation in two phases. The first searches under a shared lock, so
// threads resolving known names do not block each other; the second repeats the search under the
// exclusive lock before inserting.
OperationName::OperationName(oskel::StringRef name, VORNContext *context) {
  detail::VORNContextImpl &impl = context->getImpl();
  std::string_view key(name);
  {
    std::shared_lock<std::shared_mutex> lock(impl.NameMutex);
    auto registered = impl.RegisteredNames.find(key);
    if (registered != impl.RegisteredNames.end()) {
      TheImpl = registered->second;
      return;
    }
    auto unregistered = impl.UnregisteredNames.find(key);
    if (unregistered != impl.UnregisteredNames.end()) {
      TheImpl = unregistered->second.get();
      return;
    }
  }
  // The attribute and the dialect are fetched with no name lock held. For "toy.add" the dialect
  // looked up is "toy".
  StringAttr nameAttr = StringAttr::get(context, name);
  Dialect *dialect = context->getLoadedDialect(name.split('.').first);
  std::unique_lock<std::shared_mutex> lock(impl.NameMutex);
  // Between the two locks another thread may have registered this name or added its unregistered
  // model, so both tables are searched again. Without this a name registered meanwhile would still
  // resolve to an unregistered model.
  auto registered = impl.RegisteredNames.find(key);
  if (registered != impl.RegisteredNames.end()) {
    TheImpl = registered->second;
    return;
  }
  auto unregistered = impl.UnregisteredNames.find(key);
  if (unregistered == impl.UnregisteredNames.end()) {
    std::unique_ptr<Impl> made = detail::makeUnregisteredImpl(nameAttr, dialect);
    // The map key must view the text held by the new model, not the caller's, which may be gone
    // after this constructor returns. It is taken before the move, since made is null afterwards.
    std::string_view stableKey(made->getName().getValue());
    unregistered = impl.UnregisteredNames.emplace(stableKey, std::move(made)).first;
  }
  TheImpl = unregistered->second.get();
}

std::optional<RegisteredOperationName> OperationName::getRegisteredInfo() const {
  if (!isRegistered())
    return std::nullopt;
  return RegisteredOperationName(TheImpl);
}

// Prefers the dialect object and falls back to the text before the first dot, so a namespace is
// available even when the dialect is not loaded.
oskel::StringRef OperationName::getDialectNamespace() const {
  if (Dialect *dialect = getDialect())
    return dialect->getNamespace();
  return getStringRef().split('.').first;
}

std::optional<RegisteredOperationName> RegisteredOperationName::lookup(oskel::StringRef name,
                                                                       VORNContext *context) {
  detail::VORNContextImpl &impl = context->getImpl();
  std::shared_lock<std::shared_mutex> lock(impl.NameMutex);
  auto it = impl.RegisteredNames.find(std::string_view(name));
  if (it == impl.RegisteredNames.end())
    return std::nullopt;
  return RegisteredOperationName(it->second);
}

std::optional<RegisteredOperationName> RegisteredOperationName::lookup(TypeID typeID,
                                                                       VORNContext *context) {
  detail::VORNContextImpl &impl = context->getImpl();
  std::shared_lock<std::shared_mutex> lock(impl.NameMutex);
  auto it = impl.RegisteredByID.find(typeID);
  if (it == impl.RegisteredByID.end())
    return std::nullopt;
  return RegisteredOperationName(it->second);
}

// Publishes an implementation under its name and its type id. Ownership is taken on success alone:
// on either early return the pointer has not been moved from, so the caller still owns the object.
void RegisteredOperationName::insert(std::unique_ptr<OperationName::Impl> &&ownedImpl,
                                     oskel::ArrayRef<oskel::StringRef> attrNames) {
  // Nothing to register; the caller keeps its (empty) pointer.
  if (!ownedImpl || !ownedImpl->getDialect())
    return;
  VORNContext *context = ownedImpl->getDialect()->getContext();
  detail::VORNContextImpl &impl = context->getImpl();
  std::string_view key(ownedImpl->getName().getValue());
  oskel::SmallVector<StringAttr, 2> names;
  // The attribute names are interned before the lock is taken, which keeps that work out of the
  // exclusive section.
  for (oskel::StringRef attrName : attrNames)
    names.push_back(StringAttr::get(context, attrName));
  std::unique_lock<std::shared_mutex> lock(impl.NameMutex);
  // One registration per name and context; a second one is declined.
  if (impl.RegisteredNames.count(key))
    return;
  OperationName::Impl *raw = ownedImpl.get();
  // The names and the flag are set before the maps can hand out the pointer, so a reader holding
  // the shared lock never finds a half-prepared entry.
  raw->AttributeNames.assign(names.begin(), names.end());
  raw->Registered = true;
  impl.RegisteredNames.emplace(key, raw);
  impl.RegisteredByID.emplace(raw->getTypeID(), raw);
  // Both maps hold the raw pointer and this list holds the ownership. Moving the unique_ptr leaves
  // the object in place, so raw and the text behind key stay valid.
  impl.RegisteredImpls.push_back(std::move(ownedImpl));
}

// Operation state.
namespace {
[[noreturn]] void reportNullLocation(oskel::StringRef name) {
  oskel::report_fatal_error("operation state for '" + std::string(name) +
                            "' created with a null location");
}
// Returns the location unchanged or ends the program, which lets the constructors use it inside
// their initializer lists.
Location checkedLocation(Location loc, oskel::StringRef name) {
  if (!loc)
    reportNullLocation(name);
  return loc;
}
} // namespace

OperationState::OperationState(Location loc, oskel::StringRef opName)
    : location(checkedLocation(loc, opName)), name(opName, loc.getContext()) {}

OperationState::OperationState(Location loc, OperationName opName)
    : location(checkedLocation(loc, opName.getStringRef())), name(opName) {}

// Delegates first, so the null location check has passed before anything is added.
OperationState::OperationState(Location loc, oskel::StringRef opName, ValueRange newOperands,
                               TypeRange newTypes, oskel::ArrayRef<NamedAttribute> newAttributes,
                               oskel::ArrayRef<Block *> newSuccessors)
    : OperationState(loc, opName) {
  addOperands(newOperands);
  addTypes(newTypes);
  attributes.append(newAttributes);
  addSuccessors(newSuccessors);
}

OperationState::~OperationState() { releaseProperties(); }

// Runs the deleter while the pointer is still set, then clears all four fields. A second call
// therefore does nothing, and a record without a deleter is dropped without being freed here.
void OperationState::releaseProperties() {
  if (properties && propertiesDeleter)
    propertiesDeleter(getRawProperties());
  properties = nullptr;
  propertiesId = TypeID();
  propertiesDeleter = nullptr;
  propertiesSetter = nullptr;
}

void OperationState::reportPropertiesMismatch(TypeID) const {
  oskel::report_fatal_error("operation state for '" + std::string(name.getStringRef()) +
                            "' holds a properties record of another type than the one requested");
}

void OperationState::addOperands(ValueRange newOperands) {
  for (Value value : newOperands)
    operands.push_back(value);
}
void OperationState::addTypes(TypeRange newTypes) {
  for (Type type : newTypes)
    types.push_back(type);
}
void OperationState::addAttribute(oskel::StringRef attrName, Attribute value) {
  attributes.push_back(NamedAttribute(StringAttr::get(getContext(), attrName), value));
}
void OperationState::addAttribute(StringAttr attrName, Attribute value) {
  attributes.push_back(NamedAttribute(attrName, value));
}
void OperationState::addAttributes(oskel::ArrayRef<NamedAttribute> newAttributes) {
  attributes.append(newAttributes);
}
void OperationState::addSuccessors(oskel::ArrayRef<Block *> newSuccessors) {
  for (Block *block : newSuccessors)
    successors.push_back(block);
}
// The state owns the new region. The returned pointer survives later additions, because growing
// the list moves the unique_ptrs and not the regions themselves.
Region *OperationState::addRegion() {
  regions.push_back(std::make_unique<Region>());
  return regions.back().get();
}
void OperationState::addRegion(std::unique_ptr<Region> &&region) {
  regions.push_back(std::move(region));
}

} // namespace vorn
