// The abstract bytecode reader and writer that dialect and operation hooks use to read and write
// attributes, types and numbers. The bytecode library implements them.
#pragma once

#include <vorn/BuiltinAttributes.h>
#include <vorn/Diagnostics.h>

#include <oskel/LogicalResult.h>

#include <cstdint>

namespace vorn {

class OSKEL_EXPORT DialectBytecodeReader {
public:
  virtual ~DialectBytecodeReader();

  // An error at the reader's position.
  virtual InFlightDiagnostic emitError(oskel::StringRef message = {}) const = 0;
  // An attribute that may be absent: absent leaves `result` null and succeeds.
  virtual oskel::LogicalResult readOptionalAttribute(Attribute &result) = 0;
  virtual oskel::LogicalResult readAttribute(Attribute &result) = 0;
  virtual oskel::LogicalResult readType(Type &result) = 0;
  virtual oskel::LogicalResult readVarInt(std::uint64_t &result) = 0;
  virtual oskel::LogicalResult readSignedVarInt(std::int64_t &result) = 0;
  virtual oskel::LogicalResult readString(oskel::StringRef &result) = 0;
  virtual oskel::LogicalResult readBool(bool &result) = 0;
  virtual VORNContext *getContext() const = 0;

  // Typed forms: an attribute of another kind fails with a diagnostic.
  template <typename T> oskel::LogicalResult readOptionalAttribute(T &result) {
    Attribute attr;
    if (oskel::failed(readOptionalAttribute(attr)))
      return oskel::failure();
    if (!attr) {
      result = T();
      return oskel::success();
    }
    result = oskel::dyn_cast<T>(attr);
    if (!result)
      return emitError("expected ") << T::name << ", but got: " << attr;
    return oskel::success();
  }
  template <typename T> oskel::LogicalResult readAttribute(T &result) {
    Attribute attr;
    if (oskel::failed(readAttribute(attr)))
      return oskel::failure();
    result = oskel::dyn_cast_or_null<T>(attr);
    if (!result)
      return emitError("expected ") << T::name << ", but got: " << attr;
    return oskel::success();
  }
  template <typename T> oskel::LogicalResult readType(T &result) {
    Type type;
    if (oskel::failed(readType(type)))
      return oskel::failure();
    result = oskel::dyn_cast_or_null<T>(type);
    if (!result)
      return emitError("expected ") << T::name << ", but got: " << type;
    return oskel::success();
  }
};

class OSKEL_EXPORT DialectBytecodeWriter {
public:
  virtual ~DialectBytecodeWriter();

  // A null attribute is written as absent.
  virtual void writeOptionalAttribute(Attribute attr) = 0;
  virtual void writeAttribute(Attribute attr) = 0;
  virtual void writeType(Type type) = 0;
  virtual void writeVarInt(std::uint64_t value) = 0;
  virtual void writeSignedVarInt(std::int64_t value) = 0;
  virtual void writeOwnedString(oskel::StringRef text) = 0;
  virtual void writeOwnedBool(bool value) = 0;
};

} // namespace vorn
