// Location attributes.
#include <vorn/BuiltinAttributes.h>
#include <vorn/Location.h>

VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::UnknownLoc)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::FileLineColLoc)

namespace vorn {
namespace detail {
struct FileLineColLocStorage : public AttributeStorage {
  struct KeyTy {
    Attribute Filename;
    unsigned Line;
    unsigned Column;
  };
  explicit FileLineColLocStorage(const KeyTy &key) : Key(key) {}
  bool operator==(const KeyTy &key) const {
    return Key.Filename == key.Filename && Key.Line == key.Line && Key.Column == key.Column;
  }
  static oskel::hash_code hashKey(const KeyTy &key) {
    return oskel::hash_combine(key.Filename, key.Line, key.Column);
  }
  KeyTy Key;
};
} // namespace detail

bool LocationAttr::classof(Attribute attr) {
  return oskel::isa<UnknownLoc, FileLineColLoc>(attr);
}

UnknownLoc UnknownLoc::get(VORNContext *context) { return Base::get(context, 0); }

FileLineColLoc FileLineColLoc::get(VORNContext *context, oskel::StringRef filename,
                                   unsigned line, unsigned column) {
  return get(StringAttr::get(context, filename), line, column);
}
FileLineColLoc FileLineColLoc::get(StringAttr filename, unsigned line, unsigned column) {
  return Base::get(filename.getContext(),
                   detail::FileLineColLocStorage::KeyTy{filename, line, column});
}
StringAttr FileLineColLoc::getFilename() const {
  return StringAttr(getImpl()->Key.Filename.getImpl());
}
unsigned FileLineColLoc::getLine() const { return getImpl()->Key.Line; }
unsigned FileLineColLoc::getColumn() const { return getImpl()->Key.Column; }

} // namespace vorn
