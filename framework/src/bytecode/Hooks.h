// The process-wide table of dialect attribute hooks, shared by the writer and the reader.
#pragma once

#include <vorn/bytecode/Bytecode.h>

#include <string_view>

namespace vorn::bytecode {

// The hooks installed for `dialectNamespace`, or null.
const BytecodeDialectHooks *lookupHooks(std::string_view dialectNamespace);

} // namespace vorn::bytecode
