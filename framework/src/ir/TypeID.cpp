// The process-wide registry of identities keyed by qualified name.
#include <vorn/TypeID.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn::detail {
namespace {
// Maps each name to one lasting identity for the whole process. Registration first looks under a
// shared lock and takes the exclusive lock only for a name it did not find; queries need just the
// shared lock. Each identity object is held by pointer, so rehashing the map does not move it.
struct Registry {
  std::shared_mutex Mutex;
  std::unordered_map<std::string, std::unique_ptr<TypeIDStorage>> Ids;
  std::vector<std::string> Order;
};
Registry &getRegistry() {
  // Never destroyed: identities stay valid while other libraries' statics unwind.
  static Registry *registry = new Registry();
  return *registry;
}
} // namespace

TypeID FallbackTypeIDResolver::registerImplicitTypeID(oskel::StringRef name) {
  Registry &registry = getRegistry();
  std::string key(name);
  {
    std::shared_lock<std::shared_mutex> lock(registry.Mutex);
    auto it = registry.Ids.find(key);
    if (it != registry.Ids.end())
      return it->second->get();
  }
  std::unique_lock<std::shared_mutex> lock(registry.Mutex);
  // Another thread may have added the name between the two locks; the insertion then fails and its
  // identity is returned.
  auto [it, inserted] = registry.Ids.try_emplace(key, nullptr);
  if (inserted) {
    it->second = std::make_unique<TypeIDStorage>();
    registry.Order.push_back(key);
  }
  return it->second->get();
}

bool FallbackTypeIDResolver::isRegistered(oskel::StringRef name) {
  Registry &registry = getRegistry();
  std::shared_lock<std::shared_mutex> lock(registry.Mutex);
  return registry.Ids.count(std::string(name)) != 0;
}

std::vector<std::string> FallbackTypeIDResolver::getRegisteredKeys() {
  Registry &registry = getRegistry();
  std::shared_lock<std::shared_mutex> lock(registry.Mutex);
  // Copied while the lock is held, in order of first registration.
  return registry.Order;
}

} // namespace vorn::detail
