// The arith dialect's attributes in bytecode: fast-math flags and rounding modes as a kind
// number followed by their value. Installed when the library loads.
#include <vorn/bytecode/Bytecode.h>

#include <vorn/arith/ArithAttributes.h>

namespace vorn {
namespace {

enum ArithAttrKind : std::uint64_t { kFastMath, kRounding };

oskel::LogicalResult writeArith(Attribute attr, DialectBytecodeWriter &writer) {
  if (auto flags = oskel::dyn_cast<arith::FastMathFlagsAttr>(attr)) {
    writer.writeVarInt(kFastMath);
    writer.writeVarInt(std::uint32_t(flags.getValue()));
    return oskel::success();
  }
  if (auto mode = oskel::dyn_cast<arith::RoundingModeAttr>(attr)) {
    writer.writeVarInt(kRounding);
    writer.writeVarInt(std::uint32_t(mode.getValue()));
    return oskel::success();
  }
  return oskel::failure();
}

Attribute readArith(DialectBytecodeReader &reader) {
  std::uint64_t kind, value;
  if (oskel::failed(reader.readVarInt(kind)) || oskel::failed(reader.readVarInt(value)))
    return Attribute();
  if (kind == kFastMath) {
    // Only the bits of known flags may be set.
    if (value & ~std::uint64_t(arith::FastMathFlags::fast)) {
      (void)(reader.emitError("unknown fast-math flags ") << value);
      return Attribute();
    }
    return arith::FastMathFlagsAttr::get(reader.getContext(), arith::FastMathFlags(value));
  }
  if (kind == kRounding) {
    // A value that names no mode has no attribute.
    if (value > arith::getMaxEnumValForRoundingMode() ||
        arith::stringifyRoundingMode(arith::RoundingMode(value)).empty()) {
      (void)(reader.emitError("unknown rounding mode ") << value);
      return Attribute();
    }
    return arith::RoundingModeAttr::get(reader.getContext(), arith::RoundingMode(value));
  }
  (void)(reader.emitError("unknown arith attribute kind ") << kind);
  return Attribute();
}

const bool kInstalled = [] {
  registerBytecodeDialectHooks("arith", {&writeArith, &readArith});
  return true;
}();

} // namespace
} // namespace vorn
