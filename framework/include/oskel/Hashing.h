// Hashing: the 64-bit XXH3 digest of bytes, whole or given in pieces, and hash_value/hash_combine
// for uniquing tables.
#pragma once

#include <oskel/ArrayRef.h>
#include <oskel/Compiler.h>
#include <oskel/StringRef.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace oskel {

// The standard 64-bit XXH3 hash of the bytes with seed 0.
OSKEL_EXPORT std::uint64_t xxh3_64bits(ArrayRef<std::uint8_t> data);
inline std::uint64_t xxh3_64bits(StringRef data) {
  return xxh3_64bits(
      ArrayRef<std::uint8_t>(reinterpret_cast<const std::uint8_t *>(data.data()), data.size()));
}

// The digest of xxh3_64bits taken over bytes that arrive in pieces, so that each piece can be
// hashed while it is still in cache: after any split of the same bytes into update calls,
// digest() equals xxh3_64bits of the bytes joined.
class OSKEL_EXPORT Xxh3Stream {
public:
  Xxh3Stream();
  ~Xxh3Stream();
  Xxh3Stream(const Xxh3Stream &) = delete;
  Xxh3Stream &operator=(const Xxh3Stream &) = delete;

  void update(ArrayRef<std::uint8_t> data);
  // The digest of every byte given so far; more bytes may follow.
  std::uint64_t digest() const;

private:
  // The library's streaming state, opaque here.
  struct State;
  struct Free {
    void operator()(State *state) const;
  };
  std::unique_ptr<State, Free> TheState;
};

// A hash used for uniquing: stable within one process run, not across runs or builds.
using hash_code = std::size_t;

namespace detail {
// A bijective 64-bit finaliser: every input bit affects every output bit.
constexpr std::uint64_t hashMix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}
constexpr std::uint64_t hashPair(std::uint64_t seed, std::uint64_t value) {
  return hashMix(seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)));
}
} // namespace detail

// hash_value gives the hash of one value. User types join in by declaring hash_value in their own
// namespace, found by argument-dependent lookup.
template <typename T>
constexpr std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, hash_code>
hash_value(T value) {
  return static_cast<hash_code>(detail::hashMix(static_cast<std::uint64_t>(value)));
}
template <typename T> hash_code hash_value(const T *ptr) {
  return static_cast<hash_code>(detail::hashMix(reinterpret_cast<std::uintptr_t>(ptr)));
}
inline hash_code hash_value(StringRef str) { return static_cast<hash_code>(xxh3_64bits(str)); }
inline hash_code hash_value(const std::string &str) { return hash_value(StringRef(str)); }
inline hash_code hash_value(std::string_view str) { return hash_value(StringRef(str)); }
inline hash_code hash_value(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return hash_value(bits);
}
inline hash_code hash_value(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return hash_value(bits);
}

template <typename T, typename U> hash_code hash_value(const std::pair<T, U> &pair);
template <typename... Ts> hash_code hash_value(const std::tuple<Ts...> &tuple);
template <typename T> hash_code hash_value(const std::optional<T> &value);
template <typename T> hash_code hash_value(ArrayRef<T> values);

namespace detail {
template <typename T> hash_code hashOne(const T &value) {
  using oskel::hash_value;
  return hash_value(value);
}
} // namespace detail

// Combines the hashes of the values in order; the order matters.
template <typename... Ts> hash_code hash_combine(const Ts &...values) {
  std::uint64_t seed = 0x243f6a8885a308d3ULL;
  ((seed = detail::hashPair(seed, detail::hashOne(values))), ...);
  return static_cast<hash_code>(seed);
}

// Combines the hashes of every element of [first, last) in order, and the count.
template <typename It> hash_code hash_combine_range(It first, It last) {
  std::uint64_t seed = 0x13198a2e03707344ULL;
  std::uint64_t count = 0;
  for (; first != last; ++first, ++count)
    seed = detail::hashPair(seed, detail::hashOne(*first));
  return static_cast<hash_code>(detail::hashPair(seed, count));
}

template <typename T, typename U> hash_code hash_value(const std::pair<T, U> &pair) {
  return hash_combine(pair.first, pair.second);
}
template <typename... Ts> hash_code hash_value(const std::tuple<Ts...> &tuple) {
  return std::apply([](const Ts &...values) { return hash_combine(values...); }, tuple);
}
template <typename T> hash_code hash_value(const std::optional<T> &value) {
  return value ? hash_combine(true, *value) : hash_value(false);
}
template <typename T> hash_code hash_value(ArrayRef<T> values) {
  return hash_combine_range(values.begin(), values.end());
}

} // namespace oskel
