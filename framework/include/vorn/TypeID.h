// Type identity: TypeID values compared by identity, the exported identity objects that libraries
// define for their classes, and the process-wide registry that maps a qualified name to one
// identity in every library of the process.
#pragma once

#include <oskel/Compiler.h>
#include <oskel/Hashing.h>
#include <oskel/StringRef.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vorn {

// An identity of a class, an interface or a trait. Only equality (and an arbitrary but stable
// order within one run) is meaningful; the default value is the null identity.
class TypeID {
public:
  constexpr TypeID() = default;

  static TypeID getFromOpaquePointer(const void *pointer) { return TypeID(pointer); }
  const void *getAsOpaquePointer() const { return Storage; }

  // The identity of class T: its explicit identity object if the class declares one, else the
  // registry's identity for T's qualified name.
  template <typename T> static TypeID get();
  // The identity of a trait template: the registry's identity for the trait's key.
  template <template <typename> class Trait> static TypeID get();

  explicit operator bool() const { return Storage != nullptr; }
  friend bool operator==(TypeID lhs, TypeID rhs) { return lhs.Storage == rhs.Storage; }
  friend bool operator!=(TypeID lhs, TypeID rhs) { return lhs.Storage != rhs.Storage; }
  friend bool operator<(TypeID lhs, TypeID rhs) {
    return std::less<const void *>()(lhs.Storage, rhs.Storage);
  }

private:
  constexpr explicit TypeID(const void *storage) : Storage(storage) {}
  const void *Storage = nullptr;
};

inline oskel::hash_code hash_value(TypeID id) { return oskel::hash_value(id.getAsOpaquePointer()); }

namespace detail {

// The object whose address is an identity. Libraries define one per class (see the macros below).
struct alignas(8) TypeIDStorage {
  TypeID get() const { return TypeID::getFromOpaquePointer(this); }
};

// Process-wide registry of identities keyed by qualified name. Lives in the core shared library so
// that one key gives one identity in every library of the process; safe to call from any thread.
class OSKEL_EXPORT FallbackTypeIDResolver {
public:
  // The one identity of `name`, registering it on first use.
  static TypeID registerImplicitTypeID(oskel::StringRef name);
  // Observation for tests: whether `name` has been registered, and every registered key in the
  // order of first registration.
  static bool isRegistered(oskel::StringRef name);
  static std::vector<std::string> getRegisteredKeys();
};

// The qualified name of T as the compiler spells it ("oskel::APFloat").
template <typename T> oskel::StringRef getTypeName() {
  oskel::StringRef pretty = __PRETTY_FUNCTION__;
  std::size_t start = pretty.find("T = ");
  if (start == oskel::StringRef::npos)
    return pretty;
  pretty = pretty.substr(start + 4);
  std::size_t end = pretty.find_first_of(";]");
  return pretty.substr(0, end);
}

// Resolves the identity of T. The primary template uses the registry with T's qualified name;
// classes with an explicit identity object specialise it through VORN_DECLARE_EXPLICIT_TYPE_ID.
template <typename T, typename Enable = void> class TypeIDResolver {
public:
  static TypeID resolveTypeID() {
    static const TypeID id = FallbackTypeIDResolver::registerImplicitTypeID(getTypeName<T>());
    return id;
  }
};

// The class a trait template is instantiated with when only its key is wanted.
struct TraitKeyProbe {};

// Resolves the identity of a trait template from its key (`Trait<X>::getTraitKey()`), once per
// library behind a thread-safe guard.
template <template <typename> class Trait> class TraitTypeIDResolver {
public:
  static TypeID resolveTypeID() {
    static const TypeID id =
        FallbackTypeIDResolver::registerImplicitTypeID(Trait<TraitKeyProbe>::getTraitKey());
    return id;
  }
};

} // namespace detail

template <typename T> TypeID TypeID::get() { return detail::TypeIDResolver<T>::resolveTypeID(); }
template <template <typename> class Trait> TypeID TypeID::get() {
  return detail::TraitTypeIDResolver<Trait>::resolveTypeID();
}

} // namespace vorn

template <> struct std::hash<vorn::TypeID> {
  std::size_t operator()(vorn::TypeID id) const {
    return std::hash<const void *>()(id.getAsOpaquePointer());
  }
};

// Declares, at global scope in a header, that CLASS has an explicit identity object
// `vorn::detail::TypeIDResolver<CLASS, void>::id`, defined by VORN_DEFINE_EXPLICIT_TYPE_ID in one
// source file of the library that owns CLASS and exported from it.
#define VORN_DECLARE_EXPLICIT_TYPE_ID(CLASS)                                                       \
  namespace vorn::detail {                                                                         \
  template <> class TypeIDResolver<CLASS, void> {                                                  \
  public:                                                                                          \
    static TypeID resolveTypeID() { return id.get(); }                                             \
    OSKEL_EXPORT static TypeIDStorage id;                                                          \
  };                                                                                               \
  }

#define VORN_DEFINE_EXPLICIT_TYPE_ID(CLASS)                                                        \
  namespace vorn::detail {                                                                         \
  TypeIDStorage TypeIDResolver<CLASS, void>::id = {};                                              \
  }
