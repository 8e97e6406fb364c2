// The byte digest behind hashing, taken from the system's xxHash library.
#include <oskel/Hashing.h>

#include <xxhash.h>

namespace oskel {

std::uint64_t xxh3_64bits(ArrayRef<std::uint8_t> data) {
  return XXH3_64bits(data.data(), data.size());
}

} // namespace oskel
