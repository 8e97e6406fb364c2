// The binary form of IR files: writing an operation (with everything nested in it) as bytecode,
// telling bytecode apart from text by its magic, reading it back, and the hooks through which a
// dialect encodes its own attributes. Bytecode starts with the four bytes "VBC" 0x00 and a version
// byte, followed by the sections of strings, dialect and operation names, types, attributes and
// the IR, each written as a kind byte, a length and its contents. Equal IR gives equal bytes.
// Malformed bytecode is reported through the context's diagnostics, with the byte offset of the
// problem, and reading returns null.
#pragma once

#include <vorn/BytecodeInterfaces.h>
#include <vorn/asm/AsmText.h>

#include <oskel/LogicalResult.h>
#include <oskel/raw_ostream.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

inline constexpr char kBytecodeMagic[4] = {'V', 'B', 'C', '\0'};
inline constexpr std::uint8_t kBytecodeVersion = 1;

// Whether `buffer` starts with the bytecode magic.
OSKEL_EXPORT bool isBytecode(std::string_view buffer);

// Writes `op` as bytecode. Fails with a diagnostic on the operation when the IR cannot be
// written (a value used before the operation that defines it, say); nothing is written then.
OSKEL_EXPORT oskel::LogicalResult writeBytecode(Operation *op, std::string &out);
OSKEL_EXPORT oskel::LogicalResult writeBytecode(Operation *op, oskel::raw_ostream &os);

struct BytecodeReaderOptions {
  // Accept operations that no dialect registers; otherwise the context's own setting decides.
  bool allowUnregistered = false;
};

// Reads one top-level operation; null after reporting why.
OSKEL_EXPORT OwningOpRef readBytecode(std::string_view buffer, VORNContext *context,
                                      const BytecodeReaderOptions &options = {});

// How one dialect writes and reads its attributes in bytecode. An attribute that the write hook
// declines (returns failure) is stored as its text and parsed back.
struct BytecodeDialectHooks {
  oskel::LogicalResult (*writeAttribute)(Attribute attr, DialectBytecodeWriter &writer) = nullptr;
  // Reads what writeAttribute wrote; null after reporting through the reader.
  Attribute (*readAttribute)(DialectBytecodeReader &reader) = nullptr;
};

// Installs `hooks` for the dialect named `dialectNamespace`, for every context of the process.
// Install them before bytecode is read or written on other threads.
OSKEL_EXPORT void registerBytecodeDialectHooks(std::string_view dialectNamespace,
                                               const BytecodeDialectHooks &hooks);

} // namespace vorn
