// function_ref: a non-owning, copyable reference to any callable with a given signature.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace oskel {

template <typename Fn> class function_ref;

// Refers to a callable owned by someone else; the callable must outlive every call. Two words
// wide, cheap to pass by value; a default-constructed or null reference is empty and tests false.
template <typename Ret, typename... Params> class function_ref<Ret(Params...)> {
public:
  function_ref() = default;
  function_ref(std::nullptr_t) {}

  template <typename Callable, typename = std::enable_if_t<
                                   !std::is_same_v<std::remove_cvref_t<Callable>, function_ref> &&
                                   std::is_invocable_r_v<Ret, Callable &, Params...>>>
  function_ref(Callable &&callable)
      : Thunk(&invokeThunk<std::remove_reference_t<Callable>>),
        Target(reinterpret_cast<std::intptr_t>(std::addressof(callable))) {
    // A null function pointer gives an empty reference rather than a later call through null.
    if constexpr (std::is_pointer_v<std::remove_cvref_t<Callable>> ||
                  std::is_member_pointer_v<std::remove_cvref_t<Callable>>)
      if (callable == nullptr)
        Thunk = nullptr;
  }

  Ret operator()(Params... params) const { return Thunk(Target, std::forward<Params>(params)...); }

  explicit operator bool() const { return Thunk != nullptr; }

private:
  template <typename Callable> static Ret invokeThunk(std::intptr_t target, Params... params) {
    return std::invoke(*reinterpret_cast<Callable *>(target), std::forward<Params>(params)...);
  }

  Ret (*Thunk)(std::intptr_t, Params...) = nullptr;
  std::intptr_t Target = 0;
};

} // namespace oskel
