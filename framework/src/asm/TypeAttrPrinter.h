// Writing types, attributes and locations as IR text, with aliases and dialect hooks.
#pragma once

#include <vorn/BuiltinAttributes.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Location.h>

#include <oskel/raw_ostream.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn {
class AsmPrinter;
}

namespace vorn::asmtext {

class TypeAttrPrinter {
public:
  explicit TypeAttrPrinter(oskel::raw_ostream &os) : os(os) {}

  // The printer handed to dialect hooks; set by the operation printer that owns this one.
  void setDialectPrinter(AsmPrinter *printer) { dialectPrinter = printer; }
  // Names printed instead of a type or attribute ("!name", "#name"); the alias definitions
  // themselves are written by the caller.
  void setTypeAlias(Type type, std::string name) {
    typeAliases[type.getAsOpaquePointer()] = name;
    lastType = nullptr; // the remembered text may be the one the alias now replaces
  }
  void setAttrAlias(Attribute attr, std::string name) {
    attrAliases[attr.getAsOpaquePointer()] = name;
  }
  const std::string *getTypeAlias(Type type) const;
  const std::string *getAttrAlias(Attribute attr) const;

  void printType(Type type) {
    // Most IR uses a few types throughout: the last simple one printed is one copy of its text.
    if (type.getAsOpaquePointer() == lastType) {
      os.writeFromBlock(lastTypeText, lastTypeSize);
      return;
    }
    printTypeUncached(type);
  }
  // The type without looking for an alias (for the alias definition itself).
  void printTypeNoAlias(Type type);
  // `elideType` leaves out the ": type" of numbers and dense literals.
  void printAttribute(Attribute attr, bool elideType = false);
  void printAttributeNoAlias(Attribute attr, bool elideType = false);
  void printLocation(Location loc);
  void printNamedAttribute(const NamedAttribute &attr);
  // A bare identifier when the text is one, else a quoted string.
  void printKeywordOrString(oskel::StringRef text);
  void printString(oskel::StringRef text);

  oskel::raw_ostream &os;
  static constexpr unsigned kSimpleTypeText = oskel::raw_ostream::kBlock;

private:
  void printTypeUncached(Type type);
  // The text of an integer or float type (an integer's written into `scratch`, with room for
  // kSimpleTypeText characters); empty for a type of any other kind.
  static std::string_view simpleTypeText(Type type, char *scratch);
  void printDense(DenseElementsAttr attr);
  void printShape(oskel::ArrayRef<std::int64_t> shape);

  AsmPrinter *dialectPrinter = nullptr;
  const void *lastType = nullptr;
  unsigned lastTypeSize = 0;
  char lastTypeText[kSimpleTypeText];
  std::unordered_map<const void *, std::string> typeAliases;
  std::unordered_map<const void *, std::string> attrAliases;
};

// Whether `text` reads back as one bare identifier.
bool isBareIdentifier(oskel::StringRef text);

} // namespace vorn::asmtext
