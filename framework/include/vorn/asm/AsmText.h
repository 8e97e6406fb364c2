// Reading and writing IR text. Parsing gives a top-level module operation (bare operations in
// the text are wrapped into "fn.module"); printing writes an operation, and a module whose
// only content is its body prints as that body. Errors are reported through the context's
// diagnostic engine as file:line:column locations; a failed parse returns null and leaves
// nothing behind. Regions, types and attributes nest at most 256 levels deep.
#pragma once

#include <vorn/asm/SourceMgr.h>

#include <vorn/Operation.h>

#include <oskel/raw_ostream.h>

#include <memory>
#include <string>
#include <string_view>

namespace vorn {

// Owns a top-level operation and destroys it with itself.
class OSKEL_EXPORT OwningOpRef {
public:
  OwningOpRef() = default;
  explicit OwningOpRef(Operation *op) : Op(op) {}
  OwningOpRef(OwningOpRef &&other) noexcept : Op(other.release()) {}
  OwningOpRef &operator=(OwningOpRef &&other) noexcept {
    reset(other.release());
    return *this;
  }
  ~OwningOpRef() { reset(); }

  Operation *get() const { return Op; }
  Operation *operator->() const { return Op; }
  explicit operator bool() const { return Op != nullptr; }
  Operation *release() {
    Operation *op = Op;
    Op = nullptr;
    return op;
  }
  void reset(Operation *op = nullptr);

private:
  Operation *Op = nullptr;
};

struct ParserOptions {
  // Accept operations that no dialect registers (in generic form).
  bool allowUnregistered = false;
};

// Parses a buffer of the manager (its name is the file name of locations).
OSKEL_EXPORT OwningOpRef parseSourceBuffer(const SourceBuffer &buffer, VORNContext *context,
                                           const ParserOptions &options = {});
// Adds `text` to `sources` under `name` and parses it.
OSKEL_EXPORT OwningOpRef parseSourceString(std::string_view text, VORNContext *context,
                                           SourceMgr &sources, std::string_view name = "<string>",
                                           const ParserOptions &options = {});

struct PrinterOptions {
  // Every operation in the quoted generic form, inherent attributes in its dictionary.
  bool generic = false;
  // A trailing loc(...) after every operation.
  bool printLocations = false;
};

OSKEL_EXPORT void printOperation(Operation *op, oskel::raw_ostream &os,
                                 const PrinterOptions &options = {});
OSKEL_EXPORT std::string printToString(Operation *op, const PrinterOptions &options = {});

// The name of the module operation that wraps parsed text.
inline constexpr std::string_view kModuleOpName = "fn.module";

} // namespace vorn
