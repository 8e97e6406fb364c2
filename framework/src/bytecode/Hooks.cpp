// The dialect attribute hooks, kept per dialect name for the whole process. Entries are never
// removed, so a looked-up entry stays valid.
#include "Hooks.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vorn {
namespace {
struct HookTable {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<BytecodeDialectHooks>, std::less<>> hooks;
};
HookTable &table() {
  static HookTable instance;
  return instance;
}
} // namespace

void registerBytecodeDialectHooks(std::string_view dialectNamespace,
                                  const BytecodeDialectHooks &hooks) {
  HookTable &t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto &slot = t.hooks[std::string(dialectNamespace)];
  if (!slot)
    slot = std::make_unique<BytecodeDialectHooks>(hooks);
  else
    *slot = hooks;
}

const BytecodeDialectHooks *bytecode::lookupHooks(std::string_view dialectNamespace) {
  HookTable &t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.hooks.find(dialectNamespace);
  return it == t.hooks.end() ? nullptr : it->second.get();
}

} // namespace vorn
