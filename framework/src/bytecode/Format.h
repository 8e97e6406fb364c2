// Layout constants shared by the bytecode writer and reader: section, type, attribute and
// location kinds, operation flags, and the variable-length integer encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::bytecode {

enum class Section : std::uint8_t { Strings = 1, Dialects, OpNames, Types, Attributes, IR };
inline constexpr unsigned kNumSections = 6;

enum class TypeKind : std::uint8_t { Integer, Index, None, Float, Function, Text };

enum class AttrKind : std::uint8_t {
  String,
  Integer,
  Float,
  Unit,
  Array,
  Dictionary,
  Type,
  Text,
  Dialect,
  UnknownLoc,
  FileLineColLoc,
  DenseElements,
};

enum class LocKind : std::uint8_t { Unknown, FileLineCol, Attribute };

// Operation flags: which parts follow the location.
enum OpFlags : std::uint8_t {
  kHasResults = 1,
  kHasOperands = 2,
  kHasSuccessors = 4,
  kHasAttrs = 8,
  kHasRegions = 16,
  kPropsInterface = 32,
  kPropsDictionary = 64,
};

// Regions nest at most this deep, so that hostile input cannot exhaust the stack.
inline constexpr unsigned kMaxDepth = 256;

// Little-endian base-128 integers; the zigzag form keeps small negative numbers short.
inline void appendVarInt(std::string &out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(char(std::uint8_t(value) | 0x80));
    value >>= 7;
  }
  out.push_back(char(value));
}
inline std::uint64_t zigzag(std::int64_t value) {
  return (std::uint64_t(value) << 1) ^ std::uint64_t(value >> 63);
}
inline std::int64_t unzigzag(std::uint64_t value) {
  return std::int64_t(value >> 1) ^ -std::int64_t(value & 1);
}

} // namespace vorn::bytecode
