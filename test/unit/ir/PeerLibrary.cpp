// The peer library of the registry tests.
#include "PeerLibrary.h"

#include <vorn/BuiltinTypes.h>

namespace peer {
vorn::TypeID resolveInPeer(const char *key) {
  return vorn::detail::FallbackTypeIDResolver::registerImplicitTypeID(key);
}
vorn::TypeID floatTypeInterfaceIDInPeer() { return vorn::FloatType::getInterfaceID(); }
} // namespace peer
