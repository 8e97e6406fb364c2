// unique_function: an owning, move-only callable wrapper with inline storage for small callables.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace oskel {

template <typename Fn> class unique_function;

namespace detail {

// Holds one callable of any type behind a per-type table of operations. Callables no larger than
// three pointers, suitably aligned and movable without throwing, live in the inline buffer, so
// stateless lambdas and plain function pointers cost no allocation; larger ones go to the heap.
// An empty base (default, null, or moved-from) tests false and must not be called.
template <typename R, typename... P> class UniqueFunctionBase {
public:
  static constexpr std::size_t InlineStorageSize = 3 * sizeof(void *);
  static constexpr std::size_t InlineStorageAlign = alignof(void *);

  explicit operator bool() const { return Table != nullptr; }
  // True when the held callable lives in the inline buffer (an empty wrapper counts as inline).
  bool isInlineStorage() const { return Table == nullptr || !Table->OnHeap; }

protected:
  template <typename T>
  static constexpr bool
      FitsInline = sizeof(T) <= InlineStorageSize &&
                   alignof(T) <= InlineStorageAlign &&std::is_nothrow_move_constructible_v<T>;

  UniqueFunctionBase() = default;
  UniqueFunctionBase(std::nullptr_t) {}

  template <typename Callable> explicit UniqueFunctionBase(Callable &&callable) {
    using T = std::decay_t<Callable>;
    // A null function pointer makes an empty wrapper, not one that calls through null.
    if constexpr (std::is_pointer_v<std::remove_cvref_t<Callable>> ||
                  std::is_member_pointer_v<std::remove_cvref_t<Callable>>)
      if (callable == nullptr)
        return;
    if constexpr (FitsInline<T>) {
      ::new (static_cast<void *>(Storage)) T(std::forward<Callable>(callable));
      Table = &InlineOps<T>;
    } else {
      T *held = new T(std::forward<Callable>(callable));
      std::memcpy(Storage, &held, sizeof(held));
      Table = &HeapOps<T>;
    }
  }

  UniqueFunctionBase(UniqueFunctionBase &&other) noexcept { takeFrom(other); }
  UniqueFunctionBase &operator=(UniqueFunctionBase &&other) noexcept {
    if (this != &other) {
      reset();
      takeFrom(other);
    }
    return *this;
  }
  UniqueFunctionBase(const UniqueFunctionBase &) = delete;
  UniqueFunctionBase &operator=(const UniqueFunctionBase &) = delete;
  ~UniqueFunctionBase() { reset(); }

  R callHeld(P... params) const {
    return Table->Call(const_cast<unsigned char *>(Storage), std::forward<P>(params)...);
  }

  void reset() {
    if (Table && Table->Destroy)
      Table->Destroy(Storage);
    Table = nullptr;
  }

private:
  struct Ops {
    R (*Call)(void *storage, P &&...params);
    // Null when a byte copy of the buffer moves the callable (trivial types, heap pointers).
    void (*Relocate)(void *to, void *from);
    // Null when nothing needs to run at the end of the callable's life.
    void (*Destroy)(void *storage);
    bool OnHeap;
  };

  template <typename T> static R callInline(void *storage, P &&...params) {
    return std::invoke(*static_cast<T *>(storage), std::forward<P>(params)...);
  }
  template <typename T> static R callHeap(void *storage, P &&...params) {
    T *held;
    std::memcpy(&held, storage, sizeof(held));
    return std::invoke(*held, std::forward<P>(params)...);
  }
  template <typename T> static void relocateInline(void *to, void *from) {
    T *source = static_cast<T *>(from);
    ::new (to) T(std::move(*source));
    source->~T();
  }
  template <typename T> static void destroyInline(void *storage) {
    static_cast<T *>(storage)->~T();
  }
  template <typename T> static void destroyHeap(void *storage) {
    T *held;
    std::memcpy(&held, storage, sizeof(held));
    delete held;
  }

  template <typename T>
  static constexpr bool TriviallyRelocatable =
      std::is_trivially_copyable_v<T> &&std::is_trivially_destructible_v<T>;

  template <typename T>
  static constexpr Ops InlineOps = {
      &callInline<T>, TriviallyRelocatable<T> ? nullptr : &relocateInline<T>,
      std::is_trivially_destructible_v<T> ? nullptr : &destroyInline<T>, false};
  template <typename T>
  static constexpr Ops HeapOps = {&callHeap<T>, nullptr, &destroyHeap<T>, true};

  void takeFrom(UniqueFunctionBase &other) {
    Table = other.Table;
    if (!Table)
      return;
    if (Table->Relocate)
      Table->Relocate(Storage, other.Storage);
    else
      std::memcpy(Storage, other.Storage, InlineStorageSize);
    other.Table = nullptr;
  }

  // Zeroed so that byte-copying a callable smaller than the buffer reads no indeterminate bytes.
  alignas(InlineStorageAlign) unsigned char Storage[InlineStorageSize] = {};
  const Ops *Table = nullptr;
};

} // namespace detail

// An owning callable of signature R(P...), called through a non-const handle; move-only.
template <typename R, typename... P>
class unique_function<R(P...)> : public detail::UniqueFunctionBase<R, P...> {
  using Base = detail::UniqueFunctionBase<R, P...>;

public:
  unique_function() = default;
  unique_function(std::nullptr_t) {}
  template <
      typename Callable,
      typename = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<Callable>, unique_function> &&
                                  std::is_invocable_r_v<R, std::decay_t<Callable> &, P...>>>
  unique_function(Callable &&callable) : Base(std::forward<Callable>(callable)) {}
  unique_function(unique_function &&) noexcept = default;
  unique_function &operator=(unique_function &&) noexcept = default;
  unique_function &operator=(std::nullptr_t) {
    this->reset();
    return *this;
  }

  R operator()(P... params) { return this->callHeld(std::forward<P>(params)...); }
};

// An owning callable of signature R(P...) that may be called through a const handle; the held
// callable must be callable as const.
template <typename R, typename... P>
class unique_function<R(P...) const> : public detail::UniqueFunctionBase<R, P...> {
  using Base = detail::UniqueFunctionBase<R, P...>;

public:
  unique_function() = default;
  unique_function(std::nullptr_t) {}
  template <
      typename Callable,
      typename = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<Callable>, unique_function> &&
                                  std::is_invocable_r_v<R, const std::decay_t<Callable> &, P...>>>
  unique_function(Callable &&callable) : Base(std::forward<Callable>(callable)) {}
  unique_function(unique_function &&) noexcept = default;
  unique_function &operator=(unique_function &&) noexcept = default;
  unique_function &operator=(std::nullptr_t) {
    this->reset();
    return *this;
  }

  R operator()(P... params) const { return this->callHeld(std::forward<P>(params)...); }
};

} // namespace oskel
