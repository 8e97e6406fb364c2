// Diagnostics: arguments, diagnostics with notes, in-flight diagnostics that report exactly once,
// the per-context engine with its handlers, and the emitError family.
#pragma once

#include <vorn/Location.h>

#include <oskel/LogicalResult.h>
#include <oskel/SmallVector.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

class Operation;
class OperationName;
class Value;
class TypeRange;
class ValueRange;

enum class DiagnosticSeverity { Note, Warning, Error, Remark };

// One fragment of a diagnostic's message: text, an integer, a float, a type or an attribute.
class OSKEL_EXPORT DiagnosticArgument {
public:
  enum class Kind { String, Integer, Unsigned, Double, Type, Attribute };

  explicit DiagnosticArgument(oskel::StringRef text) : TheKind(Kind::String), Text(text) {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>>>
  explicit DiagnosticArgument(T value, int = 0) : TheKind(Kind::Integer), Int(value) {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>>>
  explicit DiagnosticArgument(T value, unsigned = 0) : TheKind(Kind::Unsigned), UInt(value) {}
  explicit DiagnosticArgument(double value) : TheKind(Kind::Double), Dbl(value) {}
  explicit DiagnosticArgument(Type type) : TheKind(Kind::Type), TheType(type) {}
  explicit DiagnosticArgument(Attribute attr) : TheKind(Kind::Attribute), Attr(attr) {}

  Kind getKind() const { return TheKind; }
  oskel::StringRef getAsString() const { return Text; }
  std::int64_t getAsInteger() const { return Int; }
  std::uint64_t getAsUnsigned() const { return UInt; }
  double getAsDouble() const { return Dbl; }
  Type getAsType() const { return TheType; }
  Attribute getAsAttribute() const { return Attr; }

  void print(oskel::raw_ostream &os) const;

private:
  Kind TheKind;
  oskel::StringRef Text;
  std::int64_t Int = 0;
  std::uint64_t UInt = 0;
  double Dbl = 0;
  Type TheType;
  Attribute Attr;
};

// A diagnostic: severity, location, message fragments in order and attached notes. Appended text
// is copied and owned by the diagnostic.
class OSKEL_EXPORT Diagnostic {
public:
  Diagnostic(Location loc, DiagnosticSeverity severity);
  Diagnostic(Diagnostic &&) noexcept;
  Diagnostic &operator=(Diagnostic &&) noexcept;
  ~Diagnostic();

  DiagnosticSeverity getSeverity() const { return Severity; }
  Location getLocation() const { return Loc; }
  oskel::ArrayRef<DiagnosticArgument> getArguments() const { return Arguments; }

  Diagnostic &operator<<(const char *text);
  Diagnostic &operator<<(oskel::StringRef text);
  Diagnostic &operator<<(std::string text);
  Diagnostic &operator<<(char c);
  Diagnostic &operator<<(int value) { return append(std::int64_t(value)); }
  Diagnostic &operator<<(long value) { return append(std::int64_t(value)); }
  Diagnostic &operator<<(long long value) { return append(std::int64_t(value)); }
  Diagnostic &operator<<(unsigned value) { return append(std::uint64_t(value)); }
  Diagnostic &operator<<(unsigned long value) { return append(std::uint64_t(value)); }
  Diagnostic &operator<<(unsigned long long value) { return append(std::uint64_t(value)); }
  Diagnostic &operator<<(double value);
  Diagnostic &operator<<(Type type);
  Diagnostic &operator<<(Attribute attr);
  Diagnostic &operator<<(Location loc);
  Diagnostic &operator<<(const OperationName &name);
  Diagnostic &operator<<(Operation &op);
  Diagnostic &operator<<(Value value);
  // Types joined by ", ".
  Diagnostic &operator<<(oskel::ArrayRef<Type> types);
  Diagnostic &operator<<(TypeRange types);

  // The message text, each fragment printed in order.
  std::string str() const;
  void print(oskel::raw_ostream &os) const;

  Diagnostic &attachNote(std::optional<Location> loc = std::nullopt);
  oskel::ArrayRef<std::unique_ptr<Diagnostic>> getNotes() const { return Notes; }

private:
  Diagnostic &append(std::int64_t value);
  Diagnostic &append(std::uint64_t value);

  Location Loc;
  DiagnosticSeverity Severity;
  oskel::SmallVector<DiagnosticArgument, 4> Arguments;
  std::vector<std::unique_ptr<std::string>> OwnedStrings;
  oskel::SmallVector<std::unique_ptr<Diagnostic>, 1> Notes;
};

class DiagnosticEngine;

// A diagnostic being built. An active one owns its diagnostic and reports it exactly once: at
// report() or when destroyed. An inactive one (default-made, reported, abandoned, moved-from)
// ignores everything appended. Converts to failure.
class OSKEL_EXPORT InFlightDiagnostic {
public:
  InFlightDiagnostic() = default;
  InFlightDiagnostic(DiagnosticEngine *owner, Diagnostic &&diag);
  InFlightDiagnostic(InFlightDiagnostic &&other) noexcept;
  InFlightDiagnostic &operator=(InFlightDiagnostic &&other) noexcept;
  InFlightDiagnostic(const InFlightDiagnostic &) = delete;
  InFlightDiagnostic &operator=(const InFlightDiagnostic &) = delete;
  ~InFlightDiagnostic();

  template <typename T> InFlightDiagnostic &operator<<(T &&arg) & {
    if (isActive())
      *Diag << std::forward<T>(arg);
    return *this;
  }
  template <typename T> InFlightDiagnostic &&operator<<(T &&arg) && {
    if (isActive())
      *Diag << std::forward<T>(arg);
    return std::move(*this);
  }

  Diagnostic &attachNote(std::optional<Location> loc = std::nullopt);
  // The diagnostic being built, or null when inactive.
  Diagnostic *getUnderlyingDiagnostic() { return isActive() ? &*Diag : nullptr; }

  bool isActive() const { return Diag.has_value(); }
  void report();
  void abandon();

  operator oskel::LogicalResult() const { return oskel::failure(); }
  operator oskel::ParseResult() const { return oskel::ParseResult(oskel::failure()); }
  template <typename T> operator oskel::FailureOr<T>() const { return oskel::failure(); }

private:
  DiagnosticEngine *Owner = nullptr;
  std::optional<Diagnostic> Diag;
};

// The context's diagnostic engine. Handlers are tried from the most recently registered; the first
// that answers success consumes the diagnostic. Without a handler consuming it, errors are
// written to standard error as "<location>: error: <message>".
class OSKEL_EXPORT DiagnosticEngine {
public:
  using HandlerID = std::uint64_t;
  using HandlerTy = std::function<oskel::LogicalResult(Diagnostic &)>;

  DiagnosticEngine();
  ~DiagnosticEngine();

  HandlerID registerHandler(HandlerTy handler);
  void eraseHandler(HandlerID id);

  InFlightDiagnostic emit(Location loc, DiagnosticSeverity severity);
  void emit(Diagnostic &&diag);

  // Diagnostics reported on the calling thread so far, by any engine (a check can tell whether a
  // callee reported something).
  static std::uint64_t getNumReportedOnThisThread();

private:
  struct Impl;
  std::unique_ptr<Impl> TheImpl;
};

// Registers a handler for its lifetime.
class OSKEL_EXPORT ScopedDiagnosticHandler {
public:
  ScopedDiagnosticHandler(VORNContext *context, DiagnosticEngine::HandlerTy handler);
  ~ScopedDiagnosticHandler();
  ScopedDiagnosticHandler(const ScopedDiagnosticHandler &) = delete;
  ScopedDiagnosticHandler &operator=(const ScopedDiagnosticHandler &) = delete;

private:
  VORNContext *Context;
  DiagnosticEngine::HandlerID ID;
};

// Opens a diagnostic at a location (which must not be null) in the location's context.
OSKEL_EXPORT InFlightDiagnostic emitError(Location loc);
OSKEL_EXPORT InFlightDiagnostic emitError(Location loc, oskel::StringRef message);
OSKEL_EXPORT InFlightDiagnostic emitWarning(Location loc);
OSKEL_EXPORT InFlightDiagnostic emitWarning(Location loc, oskel::StringRef message);
OSKEL_EXPORT InFlightDiagnostic emitRemark(Location loc);
OSKEL_EXPORT InFlightDiagnostic emitRemark(Location loc, oskel::StringRef message);

// Reports an error built from the fragments at `loc` and returns failure; with no location it
// reports nothing and returns failure.
template <typename... Args>
oskel::LogicalResult emitOptionalError(std::optional<Location> loc, Args &&...args) {
  if (!loc || !*loc)
    return oskel::failure();
  InFlightDiagnostic diag = emitError(*loc);
  (void)(diag << ... << std::forward<Args>(args));
  return diag;
}

} // namespace vorn
