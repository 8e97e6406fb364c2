// Checked conversions between related types: isa, cast, dyn_cast and their null-tolerant forms.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>

namespace oskel {

// How a value of type From is tested for, and converted to, the type To.
//
// Two shapes are supported by default:
// - pointers into a class hierarchy (From = F*, To a base or derived class of F): the result is a
//   To* with F's constness, made by static_cast;
// - handles (a From that is a class passed by value, or a pointer F* with To unrelated to F, such
//   as an operation class wrapping an operation pointer): the result is a To value, made as
//   To(from) or, when that does not compile, as To(from.getImpl()).
// The test is To::classof(from), and always true when To is From or a base of it.
// Specialise CastInfo<To, From> for any other pair; it needs isPossible(from) and doCast(from).
template <typename To, typename From, typename = void> struct CastInfo {
  static bool isPossible(const From &from) {
    if constexpr (std::is_base_of_v<To, From>)
      return true;
    else
      return To::classof(from);
  }
  static To doCast(const From &from) {
    if constexpr (std::is_constructible_v<To, const From &>)
      return To(from);
    else
      return To(from.getImpl());
  }
};

template <typename To, typename F>
struct CastInfo<To, F *,
                std::enable_if_t<std::is_class_v<To> && std::is_class_v<F> &&
                                 (std::is_base_of_v<std::remove_const_t<F>, To> ||
                                  std::is_base_of_v<To, std::remove_const_t<F>>)>> {
  using Result = std::conditional_t<std::is_const_v<F>, const To *, To *>;
  static bool isPossible(F *from) {
    if constexpr (std::is_base_of_v<To, std::remove_const_t<F>>)
      return true;
    else
      return To::classof(from);
  }
  static Result doCast(F *from) { return static_cast<Result>(from); }
};

namespace detail {
template <typename From> bool isPresent(const From &from) {
  if constexpr (std::is_pointer_v<From>)
    return from != nullptr;
  else if constexpr (std::is_constructible_v<bool, const From &>)
    return static_cast<bool>(from);
  else
    return true;
}
template <typename To, typename From>
using CastResult = decltype(CastInfo<To, From>::doCast(std::declval<const From &>()));
} // namespace detail

// True when from is an instance of any of the listed types. from must not be null.
template <typename... To, typename From> bool isa(const From &from) {
  static_assert(sizeof...(To) > 0, "isa needs at least one target type");
  assert(detail::isPresent(from) && "isa<> used on a null value");
  return (CastInfo<To, From>::isPossible(from) || ...);
}

// Converts from to To; from must be an instance of To.
template <typename To, typename From> detail::CastResult<To, From> cast(const From &from) {
  assert(isa<To>(from) && "cast<> to an incompatible type");
  return CastInfo<To, From>::doCast(from);
}

// Converts from to To when it is an instance of To, else gives a null result. from must not be
// null.
template <typename To, typename From> detail::CastResult<To, From> dyn_cast(const From &from) {
  if (!isa<To>(from))
    return detail::CastResult<To, From>();
  return CastInfo<To, From>::doCast(from);
}

// As isa, but a null value is an instance of nothing.
template <typename... To, typename From> bool isa_and_nonnull(const From &from) {
  return detail::isPresent(from) && isa<To...>(from);
}
template <typename... To, typename From> bool isa_and_present(const From &from) {
  return isa_and_nonnull<To...>(from);
}

// As dyn_cast, but a null value gives a null result.
template <typename To, typename From>
detail::CastResult<To, From> dyn_cast_or_null(const From &from) {
  if (!detail::isPresent(from))
    return detail::CastResult<To, From>();
  return dyn_cast<To>(from);
}
template <typename To, typename From>
detail::CastResult<To, From> dyn_cast_if_present(const From &from) {
  return dyn_cast_or_null<To>(from);
}

// As cast, but a null value gives a null result.
template <typename To, typename From> detail::CastResult<To, From> cast_or_null(const From &from) {
  if (!detail::isPresent(from))
    return detail::CastResult<To, From>();
  return cast<To>(from);
}
template <typename To, typename From>
detail::CastResult<To, From> cast_if_present(const From &from) {
  return cast_or_null<To>(from);
}

} // namespace oskel
