// Source locations as attributes: unknown, and file:line:column.
#pragma once

#include <vorn/Attributes.h>

#include <cstdint>

namespace vorn {
class UnknownLoc;
class FileLineColLoc;
} // namespace vorn
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::UnknownLoc)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::FileLineColLoc)

namespace vorn {

namespace detail {
struct FileLineColLocStorage;
} // namespace detail

// The base of location attributes.
class OSKEL_EXPORT LocationAttr : public Attribute {
public:
  using Attribute::Attribute;
  LocationAttr() = default;
  static bool classof(Attribute attr);
};

// A location of unknown origin; printed "loc(unknown)".
class OSKEL_EXPORT UnknownLoc
    : public AttrBase<UnknownLoc, LocationAttr, detail::EmptyAttributeStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.unknown_loc";
  static UnknownLoc get(VORNContext *context);
};

// A position in a named file; printed "loc(\"file\":line:column)".
class OSKEL_EXPORT FileLineColLoc
    : public AttrBase<FileLineColLoc, LocationAttr, detail::FileLineColLocStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.file_line_col_loc";
  static FileLineColLoc get(VORNContext *context, oskel::StringRef filename, unsigned line,
                            unsigned column);
  static FileLineColLoc get(StringAttr filename, unsigned line, unsigned column);
  StringAttr getFilename() const;
  unsigned getLine() const;
  unsigned getColumn() const;
};

// A location handle: a location attribute, possibly null (a null location is a caller's error
// wherever a location is required).
class OSKEL_EXPORT Location {
public:
  Location() = default;
  Location(LocationAttr loc) : Loc(loc) {}
  Location(UnknownLoc loc) : Loc(loc) {}
  Location(FileLineColLoc loc) : Loc(loc) {}

  explicit operator bool() const { return static_cast<bool>(Loc); }
  LocationAttr operator->() const { return Loc; }
  operator LocationAttr() const { return Loc; }
  operator Attribute() const { return Loc; }
  VORNContext *getContext() const { return Loc.getContext(); }
  friend bool operator==(Location lhs, Location rhs) { return lhs.Loc == rhs.Loc; }
  friend bool operator!=(Location lhs, Location rhs) { return lhs.Loc != rhs.Loc; }

  void print(oskel::raw_ostream &os) const;
  const void *getAsOpaquePointer() const { return Loc.getAsOpaquePointer(); }
  static Location getFromOpaquePointer(const void *pointer) {
    return Location(LocationAttr(static_cast<const Attribute::ImplType *>(pointer)));
  }

private:
  LocationAttr Loc;
};

inline oskel::raw_ostream &operator<<(oskel::raw_ostream &os, Location loc) {
  loc.print(os);
  return os;
}

} // namespace vorn
