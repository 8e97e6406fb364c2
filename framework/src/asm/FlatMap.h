// An open-addressing hash map with linear probing for the parser's and printer's big tables
// (value names, value numbers): one array of slots, no node per entry, erase by backward shift.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn::asmtext {

// The seed of the string hash, drawn once per process from the load address and the clock, so
// that names chosen to collide in one run's tables cannot be written down in advance.
inline const uint64_t kStringHashSeed = [] {
  static const char anchor = 0;
  uint64_t ticks = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  return (reinterpret_cast<uintptr_t>(&anchor) * 0x9e3779b97f4a7c15ull) ^ ticks;
}();

struct StringViewHash {
  uint64_t operator()(std::string_view s) const {
    uint64_t h = 0xcbf29ce484222325ull ^ kStringHashSeed;
    for (unsigned char c : s)
      h = (h ^ c) * 0x100000001b3ull;
    // Every bit of the state reaches the low bits that pick the slot.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
  }
};

// Objects made one after another sit near each other in memory; keeping that order in the table
// keeps walks over the IR from missing the cache on every lookup.
struct PointerHash {
  uint64_t operator()(const void *p) const { return reinterpret_cast<uintptr_t>(p) >> 4; }
};

// Contract: K is cheap to copy and equality-comparable; V is default-constructible. Pointers
// returned by find/insert stay valid until the next insert.
template <typename K, typename V, typename Hash> class FlatMap {
public:
  size_t size() const { return count; }
  bool empty() const { return count == 0; }

  V *find(const K &key) {
    if (slots.empty())
      return nullptr;
    uint64_t h = hashOf(key);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      Slot &s = slots[i];
      if (!s.hash)
        return nullptr;
      if (s.hash == h && s.key == key)
        return &s.value;
    }
  }

  // The entry of `key`, made default when absent; `inserted` tells which.
  V &insert(const K &key, bool &inserted) {
    if ((count + 1) * 4 > slots.size() * 3)
      grow();
    uint64_t h = hashOf(key);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      Slot &s = slots[i];
      if (!s.hash) {
        s.hash = h;
        s.key = key;
        s.value = V();
        ++count;
        inserted = true;
        return s.value;
      }
      if (s.hash == h && s.key == key) {
        inserted = false;
        return s.value;
      }
    }
  }

  void erase(const K &key) {
    if (slots.empty())
      return;
    uint64_t h = hashOf(key);
    size_t i = h & mask;
    while (true) {
      Slot &s = slots[i];
      if (!s.hash)
        return;
      if (s.hash == h && s.key == key)
        break;
      i = (i + 1) & mask;
    }
    // Shift later members of the probe run back so that no lookup stops early.
    size_t hole = i;
    for (size_t j = (hole + 1) & mask; slots[j].hash; j = (j + 1) & mask) {
      size_t home = slots[j].hash & mask;
      bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
      if (movable) {
        slots[hole] = std::move(slots[j]);
        slots[j].hash = 0;
        hole = j;
      }
    }
    slots[hole] = Slot();
    --count;
  }

  void clear() {
    slots.clear();
    slots.shrink_to_fit();
    mask = 0;
    count = 0;
  }

  void reserve(size_t n) {
    while (n * 4 > slots.size() * 3)
      grow();
  }

private:
  // A slot is free while its hash is 0; stored hashes have the top bit set, which the slot
  // index (the low bits) never looks at.
  struct Slot {
    uint64_t hash = 0;
    K key{};
    V value{};
  };
  static uint64_t hashOf(const K &key) { return Hash()(key) | (uint64_t(1) << 63); }

  void grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? 64 : old.size() * 2, Slot());
    mask = slots.size() - 1;
    for (Slot &s : old)
      if (s.hash)
        for (size_t i = s.hash & mask;; i = (i + 1) & mask)
          if (!slots[i].hash) {
            slots[i] = std::move(s);
            break;
          }
  }

  std::vector<Slot> slots;
  size_t mask = 0;
  size_t count = 0;
};

} // namespace vorn::asmtext
