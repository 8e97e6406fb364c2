// A second shared library that resolves identities on its own, for the registry tests.
#pragma once

#include <vorn/TypeID.h>

namespace peer {
// The identity of `key` as resolved inside the peer library.
OSKEL_EXPORT vorn::TypeID resolveInPeer(const char *key);
// The identity of the float-type interface as the peer library's own guard resolves it.
OSKEL_EXPORT vorn::TypeID floatTypeInterfaceIDInPeer();
} // namespace peer
