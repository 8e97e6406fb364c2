// The byte digest behind hashing, taken from the system's xxHash library: inputs long enough to
// run the vector loop go through the library's entry points that pick the widest vector unit of
// the running processor; the digest is the same on every unit.
#include <oskel/ErrorHandling.h>
#include <oskel/Hashing.h>

#if defined(__x86_64__) || defined(__i386__)
// The dispatching entry points are called by name; the plain ones keep their own meaning.
#define XXH_DISPATCH_DISABLE_REPLACE
#include <xxh_x86dispatch.h>
#else
#include <xxhash.h>
#endif

namespace oskel {

namespace {
#if defined(__x86_64__) || defined(__i386__)
constexpr auto wideHash = &XXH3_64bits_dispatch;
constexpr auto wideUpdate = &XXH3_64bits_update_dispatch;
#else
// Other processors have one build of the vector loop.
constexpr auto wideHash = &XXH3_64bits;
constexpr auto wideUpdate = &XXH3_64bits_update;
#endif

// Below this length the algorithm never reaches its vector loop, and the direct entry point
// spares the call through the chosen unit's table.
constexpr std::size_t kVectorLength = 240;

XXH3_state_t *raw(void *state) { return static_cast<XXH3_state_t *>(state); }
} // namespace

std::uint64_t xxh3_64bits(ArrayRef<std::uint8_t> data) {
  if (data.size() <= kVectorLength)
    return XXH3_64bits(data.data(), data.size());
  return wideHash(data.data(), data.size());
}

Xxh3Stream::Xxh3Stream() : TheState(reinterpret_cast<State *>(XXH3_createState())) {
  // The library allocates its state itself, and reports running out of memory by a null state.
  if (!TheState)
    oskel::report_fatal_error("out of memory for a hash state");
  XXH3_64bits_reset(raw(TheState.get()));
}

Xxh3Stream::~Xxh3Stream() = default;

void Xxh3Stream::Free::operator()(State *state) const { XXH3_freeState(raw(state)); }

void Xxh3Stream::update(ArrayRef<std::uint8_t> data) {
  if (!data.empty())
    wideUpdate(raw(TheState.get()), data.data(), data.size());
}

std::uint64_t Xxh3Stream::digest() const { return XXH3_64bits_digest(raw(TheState.get())); }

} // namespace oskel
