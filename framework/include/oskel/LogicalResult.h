// Success-or-failure results: LogicalResult, ParseResult, OptionalParseResult and FailureOr<T>.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>

namespace oskel {

// The outcome of an operation that can fail without a value. It does not convert to bool, so a
// check always reads succeeded(r) or failed(r).
class [[nodiscard]] LogicalResult {
public:
  static LogicalResult success(bool isSuccess = true) { return LogicalResult(isSuccess); }
  static LogicalResult failure(bool isFailure = true) { return LogicalResult(!isFailure); }

  bool succeeded() const { return IsSuccess; }
  bool failed() const { return !IsSuccess; }

  friend bool operator==(LogicalResult lhs, LogicalResult rhs) {
    return lhs.IsSuccess == rhs.IsSuccess;
  }

private:
  explicit LogicalResult(bool isSuccess) : IsSuccess(isSuccess) {}

  bool IsSuccess;
};

inline LogicalResult success(bool isSuccess = true) { return LogicalResult::success(isSuccess); }
inline LogicalResult failure(bool isFailure = true) { return LogicalResult::failure(isFailure); }
inline bool succeeded(LogicalResult result) { return result.succeeded(); }
inline bool failed(LogicalResult result) { return result.failed(); }

// A parser's outcome. Unlike LogicalResult it converts to bool, true on failure, so parsers chain
// steps as `if (parser.parseX() || parser.parseY()) return failure();`.
class [[nodiscard]] ParseResult : public LogicalResult {
public:
  ParseResult(LogicalResult result = success()) : LogicalResult(result) {}
  explicit operator bool() const { return failed(); }
};

// A parse that may not apply at all: empty when the input did not start the construct, otherwise
// the success or failure of parsing it.
class [[nodiscard]] OptionalParseResult {
public:
  OptionalParseResult() = default;
  OptionalParseResult(std::nullopt_t) {}
  OptionalParseResult(ParseResult result) : Value(result) {}
  OptionalParseResult(LogicalResult result) : Value(ParseResult(result)) {}
  // Anything that converts to a failure or success (a diagnostic, for one) is a present result.
  template <typename T, typename = std::enable_if_t<
                            !std::is_same_v<std::remove_cvref_t<T>, OptionalParseResult> &&
                            !std::is_same_v<std::remove_cvref_t<T>, ParseResult> &&
                            !std::is_same_v<std::remove_cvref_t<T>, LogicalResult> &&
                            !std::is_same_v<std::remove_cvref_t<T>, std::nullopt_t> &&
                            std::is_convertible_v<T, LogicalResult>>>
  OptionalParseResult(T &&result)
      : Value(ParseResult(static_cast<LogicalResult>(std::forward<T>(result)))) {}

  bool has_value() const { return Value.has_value(); }
  ParseResult value() const {
    assert(Value && "value() of an empty OptionalParseResult");
    return *Value;
  }
  ParseResult operator*() const { return value(); }

private:
  std::optional<ParseResult> Value;
};

// Either a value or a failure. Converts to LogicalResult, so succeeded()/failed() apply; the value
// is read through the std::optional interface.
template <typename T> class FailureOr;

namespace detail {
template <typename T> constexpr bool IsFailureOr = false;
template <typename T> constexpr bool IsFailureOr<FailureOr<T>> = true;
} // namespace detail

template <typename T> class [[nodiscard]] FailureOr : public std::optional<T> {
public:
  FailureOr() : FailureOr(failure()) {}
  FailureOr(LogicalResult result) {
    assert(failed(result) && "a success FailureOr needs a value");
    (void)result;
  }
  template <typename U,
            typename = std::enable_if_t<std::is_constructible_v<T, U> &&
                                        !detail::IsFailureOr<std::remove_cvref_t<U>> &&
                                        !std::is_same_v<std::remove_cvref_t<U>, LogicalResult>>>
  FailureOr(U &&value) : std::optional<T>(std::forward<U>(value)) {}
  // Anything that converts to a failure (a diagnostic, for one) and is no value makes a failure.
  template <typename U,
            typename = std::enable_if_t<!std::is_constructible_v<T, U> &&
                                        !std::is_base_of_v<LogicalResult, std::remove_cvref_t<U>> &&
                                        !detail::IsFailureOr<std::remove_cvref_t<U>> &&
                                        std::is_convertible_v<U, LogicalResult>>,
            typename = void>
  FailureOr(U &&result) : FailureOr(static_cast<LogicalResult>(std::forward<U>(result))) {}
  template <typename U, typename = std::enable_if_t<std::is_constructible_v<T, const U &>>>
  FailureOr(const FailureOr<U> &other)
      : std::optional<T>(failed(other) ? std::optional<T>() : std::optional<T>(*other)) {}

  operator LogicalResult() const { return success(this->has_value()); }

private:
  // Truth-testing would read as success-testing; use succeeded()/failed() instead.
  using std::optional<T>::operator bool;
};

} // namespace oskel
