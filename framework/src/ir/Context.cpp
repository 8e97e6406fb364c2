// The context: dialect loading, kind records, uniquers and the diagnostic engine.
#include "ContextImpl.h"

#include <vorn/BuiltinAttributes.h>
#include <vorn/Dialect.h>

#include <oskel/ErrorHandling.h>

namespace vorn {
namespace detail {
// Loads dialects by namespace, keeps one record per type or attribute kind, and lists the
// registered operations, with all state held in the Impl object. A dialect is looked up first and
// built by its factory only on a miss, under a recursive lock that its own construction may take
// again. Kind records use a reader-writer lock instead: a shared lookup first, then a second look
// under the exclusive lock before making one. The plain lookups return null on a miss and create
// nothing. On teardown the dialects go before the name tables, and the uniquers go last.
VORNContextImpl::~VORNContextImpl() {
  // Dialects go first (they may refer to registered names), then the hook tables.
  while (!Dialects.empty())
    Dialects.erase(Dialects.begin());
  RegisteredImpls.clear();
  UnregisteredNames.clear();
}
} // namespace detail

VORNContext::VORNContext() : Impl(std::make_unique<detail::VORNContextImpl>()) {
  // Done in the body because the attribute is requested through this context, which needs Impl to
  // be in place already.
  Impl->EmptyDictionary = DictionaryAttr::get(this, {});
}
VORNContext::~VORNContext() = default;

Dialect *VORNContext::getOrLoadDialect(oskel::StringRef name, TypeID dialectID,
                                       oskel::function_ref<std::unique_ptr<Dialect>()> factory) {
  std::lock_guard<std::recursive_mutex> lock(Impl->DialectMutex);
  // The map compares with std::less<>, so the view is looked up without building a std::string.
  auto it = Impl->Dialects.find(std::string_view(name));
  if (it != Impl->Dialects.end()) {
    // One namespace names one dialect class.
    if (it->second->getTypeID() != dialectID)
      oskel::report_fatal_error("dialect namespace '" + std::string(name) +
                                "' is already loaded with another dialect class");
    return it->second.get();
  }
  // A dialect whose construction asks for itself would recurse forever.
  if (isDialectLoading(name))
    oskel::report_fatal_error("dialect '" + std::string(name) +
                              "' requested while it is being loaded");
  // Marked before the factory runs so that a cycle is caught. If A's construction loads B and B
  // asks for A, the inner request finds "A" neither in Dialects nor free to load, and stops with
  // the fatal error above.
  Impl->LoadingDialects.insert(std::string(name));
  std::unique_ptr<Dialect> dialect = factory();
  // The find cannot miss, since the name was inserted above and the lock has been held since. The
  // erase goes through an iterator because std::set gained erasure by a compatible key only in
  // C++23.
  Impl->LoadingDialects.erase(Impl->LoadingDialects.find(std::string_view(name)));
  if (!dialect)
    oskel::report_fatal_error("dialect factory for '" + std::string(name) + "' returned null");
  Dialect *raw = dialect.get();
  // The dialect becomes visible only here, so while its factory runs getLoadedDialect still
  // returns null for this name.
  Impl->Dialects.emplace(std::string(name), std::move(dialect));
  return raw;
}

bool VORNContext::isDialectLoading(oskel::StringRef name) const {
  // getOrLoadDialect calls this with the mutex already held, which works only because the mutex is
  // recursive.
  std::lock_guard<std::recursive_mutex> lock(Impl->DialectMutex);
  return Impl->LoadingDialects.find(std::string_view(name)) != Impl->LoadingDialects.end();
}

Dialect *VORNContext::getLoadedDialect(oskel::StringRef name) const {
  std::lock_guard<std::recursive_mutex> lock(Impl->DialectMutex);
  auto it = Impl->Dialects.find(std::string_view(name));
  return it == Impl->Dialects.end() ? nullptr : it->second.get();
}

// Returns a snapshot in namespace order, the order of the map; dialects loaded afterwards do not
// appear in it.
std::vector<Dialect *> VORNContext::getLoadedDialects() const {
  std::lock_guard<std::recursive_mutex> lock(Impl->DialectMutex);
  std::vector<Dialect *> result;
  for (auto &entry : Impl->Dialects)
    result.push_back(entry.second.get());
  return result;
}

void VORNContext::allowUnregisteredDialects(bool allow) { Impl->AllowUnregistered = allow; }
bool VORNContext::allowsUnregisteredDialects() const { return Impl->AllowUnregistered; }

DiagnosticEngine &VORNContext::getDiagEngine() { return Impl->DiagEngine; }

std::vector<RegisteredOperationName> VORNContext::getRegisteredOperations() const {
  std::shared_lock<std::shared_mutex> lock(Impl->NameMutex);
  // The hash table has no stable order, so the entries pass through an ordered map and the result
  // is sorted by name.
  std::map<std::string_view, OperationName::Impl *> sorted(Impl->RegisteredNames.begin(),
                                                           Impl->RegisteredNames.end());
  std::vector<RegisteredOperationName> result;
  for (auto &entry : sorted)
    result.push_back(RegisteredOperationName(entry.second));
  return result;
}

detail::StorageUniquer &VORNContext::getTypeUniquer() { return Impl->TypeUniquer; }
detail::StorageUniquer &VORNContext::getAttributeUniquer() { return Impl->AttributeUniquer; }

// The make callback runs with AbstractMutex held exclusively. That mutex is not recursive and
// guards both kind tables, so make must not look up or create a type or attribute record in this
// context.
const AbstractType &
VORNContext::getOrCreateAbstractType(TypeID kind,
                                     oskel::function_ref<std::unique_ptr<AbstractType>()> make) {
  {
    std::shared_lock<std::shared_mutex> lock(Impl->AbstractMutex);
    auto it = Impl->AbstractTypes.find(kind);
    if (it != Impl->AbstractTypes.end())
      return *it->second;
  }
  std::unique_lock<std::shared_mutex> lock(Impl->AbstractMutex);
  // Another thread may have filled the entry between the release of the shared lock and this
  // point, so the slot is tested again and make is skipped if it is set.
  auto &slot = Impl->AbstractTypes[kind];
  if (!slot)
    slot = make();
  // The reference outlives the lock: the record sits behind a unique_ptr, so a later rehash of the
  // table does not move it.
  return *slot;
}

// Works as getOrCreateAbstractType does, on the attribute table but under the same mutex, with the
// same limits on make.
const AbstractAttribute &VORNContext::getOrCreateAbstractAttribute(
    TypeID kind, oskel::function_ref<std::unique_ptr<AbstractAttribute>()> make) {
  {
    std::shared_lock<std::shared_mutex> lock(Impl->AbstractMutex);
    auto it = Impl->AbstractAttributes.find(kind);
    if (it != Impl->AbstractAttributes.end())
      return *it->second;
  }
  std::unique_lock<std::shared_mutex> lock(Impl->AbstractMutex);
  auto &slot = Impl->AbstractAttributes[kind];
  if (!slot)
    slot = make();
  return *slot;
}

// Null means that no record has been made for this kind yet.
const AbstractType *VORNContext::lookupAbstractType(TypeID kind) const {
  std::shared_lock<std::shared_mutex> lock(Impl->AbstractMutex);
  auto it = Impl->AbstractTypes.find(kind);
  return it == Impl->AbstractTypes.end() ? nullptr : it->second.get();
}

const AbstractAttribute *VORNContext::lookupAbstractAttribute(TypeID kind) const {
  std::shared_lock<std::shared_mutex> lock(Impl->AbstractMutex);
  auto it = Impl->AbstractAttributes.find(kind);
  return it == Impl->AbstractAttributes.end() ? nullptr : it->second.get();
}

// Just stores its arguments and takes no context lock, so it can run inside the make callback.
AbstractType::AbstractType(VORNContext *context, Dialect *dialect, TypeID typeID,
                           oskel::StringRef name, detail::InterfaceMap interfaceMap,
                           HasTraitFn hasTrait)
    : Context(context), TheDialect(dialect), ID(typeID), Name(name),
      Interfaces(std::move(interfaceMap)), HasTrait(std::move(hasTrait)) {}

AbstractAttribute::AbstractAttribute(VORNContext *context, Dialect *dialect, TypeID typeID,
                                     oskel::StringRef name, detail::InterfaceMap interfaceMap,
                                     HasTraitFn hasTrait)
    : Context(context), TheDialect(dialect), ID(typeID), Name(name),
      Interfaces(std::move(interfaceMap)), HasTrait(std::move(hasTrait)) {}

} // namespace vorn
