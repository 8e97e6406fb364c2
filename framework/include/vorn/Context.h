// The context: owner of dialects, uniqued types and attributes, registered operation names and the
// diagnostic engine.
#pragma once

#include <vorn/TypeID.h>

#include <oskel/Compiler.h>
#include <oskel/STLFunctionalExtras.h>
#include <oskel/StringRef.h>

#include <memory>
#include <vector>

namespace vorn {

class Dialect;
class DiagnosticEngine;
class AbstractType;
class AbstractAttribute;
class RegisteredOperationName;

namespace detail {
class StorageUniquer;
struct VORNContextImpl;
} // namespace detail

// A context. Types, attributes and operation names created in it live as long as it; every
// uniquing request and every dialect lookup is safe from several threads at once. Loading dialects
// and registering operations is meant for one thread at a time.
class OSKEL_EXPORT VORNContext {
public:
  VORNContext();
  ~VORNContext();
  VORNContext(const VORNContext &) = delete;
  VORNContext &operator=(const VORNContext &) = delete;

  // Returns the dialect of namespace `name`, constructing it with `factory` when it is not loaded
  // yet. A dialect already loaded under that namespace with another identity is a fatal error.
  Dialect *getOrLoadDialect(oskel::StringRef name, TypeID dialectID,
                            oskel::function_ref<std::unique_ptr<Dialect>()> factory);
  // The typed form: T provides `static oskel::StringRef getDialectNamespace()` and a
  // constructor taking the context.
  template <typename T> T *getOrLoadDialect() {
    return static_cast<T *>(getOrLoadDialect(T::getDialectNamespace(), TypeID::get<T>(), [this] {
      return std::unique_ptr<Dialect>(new T(this));
    }));
  }
  template <typename... Ts> void loadDialects() { (getOrLoadDialect<Ts>(), ...); }

  // True while the dialect of namespace `name` is being constructed.
  bool isDialectLoading(oskel::StringRef name) const;
  Dialect *getLoadedDialect(oskel::StringRef name) const;
  template <typename T> T *getLoadedDialect() const {
    return static_cast<T *>(getLoadedDialect(T::getDialectNamespace()));
  }
  // Loaded dialects in namespace order.
  std::vector<Dialect *> getLoadedDialects() const;

  // Whether operations of names that no dialect registered may be created.
  void allowUnregisteredDialects(bool allow = true);
  bool allowsUnregisteredDialects() const;

  DiagnosticEngine &getDiagEngine();

  // Registered operations in name order.
  std::vector<RegisteredOperationName> getRegisteredOperations() const;

  // Framework internals (uniquers, name tables); not for dialect code.
  detail::VORNContextImpl &getImpl() { return *Impl; }
  detail::StorageUniquer &getTypeUniquer();
  detail::StorageUniquer &getAttributeUniquer();
  // The kind record of a type or attribute class in this context, created on first use with
  // `make`; never null.
  const AbstractType &
  getOrCreateAbstractType(TypeID kind, oskel::function_ref<std::unique_ptr<AbstractType>()> make);
  const AbstractAttribute &
  getOrCreateAbstractAttribute(TypeID kind,
                               oskel::function_ref<std::unique_ptr<AbstractAttribute>()> make);
  const AbstractType *lookupAbstractType(TypeID kind) const;
  const AbstractAttribute *lookupAbstractAttribute(TypeID kind) const;

private:
  std::unique_ptr<detail::VORNContextImpl> Impl;
};

} // namespace vorn
