// Source positions: SMLoc (a pointer into a source buffer) and SMRange (a half-open span).
#pragma once

namespace oskel {

// A position in a source buffer, held as a pointer into it; the default position is null and
// tests invalid.
class SMLoc {
public:
  constexpr SMLoc() = default;

  static constexpr SMLoc getFromPointer(const char *ptr) {
    SMLoc loc;
    loc.Ptr = ptr;
    return loc;
  }

  constexpr bool isValid() const { return Ptr != nullptr; }
  constexpr explicit operator bool() const { return isValid(); }
  constexpr const char *getPointer() const { return Ptr; }

  friend constexpr bool operator==(SMLoc lhs, SMLoc rhs) { return lhs.Ptr == rhs.Ptr; }
  friend constexpr bool operator!=(SMLoc lhs, SMLoc rhs) { return lhs.Ptr != rhs.Ptr; }

private:
  const char *Ptr = nullptr;
};

// The span [Start, End) of a source buffer; both ends are valid or both are null.
class SMRange {
public:
  SMLoc Start, End;

  constexpr SMRange() = default;
  constexpr SMRange(SMLoc start, SMLoc end) : Start(start), End(end) {}

  constexpr bool isValid() const { return Start.isValid(); }
};

} // namespace oskel
