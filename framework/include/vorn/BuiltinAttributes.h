// The framework's own attributes: string, integer (and bool), float, unit, array, dictionary,
// type and dense elements constants; the attribute interfaces TypedAttr and ElementsAttr; and
// NamedAttrList, the mutable list of named attributes.
#pragma once

#include <vorn/Attributes.h>
#include <vorn/BuiltinTypes.h>

#include <oskel/APFloat.h>
#include <oskel/APInt.h>
#include <oskel/Hashing.h>
#include <oskel/LogicalResult.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>

namespace vorn {
class StringAttr;
class IntegerAttr;
class FloatAttr;
class UnitAttr;
class ArrayAttr;
class DictionaryAttr;
class TypeAttr;
class DenseElementsAttr;
} // namespace vorn
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::StringAttr)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::IntegerAttr)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::FloatAttr)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::UnitAttr)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::ArrayAttr)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::DictionaryAttr)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::TypeAttr)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::DenseElementsAttr)

namespace vorn {

namespace detail {
struct StringAttrStorage;
struct IntegerAttrStorage;
struct FloatAttrStorage;
struct ArrayAttrStorage;
struct TypeAttrStorage;
struct DenseElementsAttrStorage;

// The entries of a dictionary, here so that reading them is inline.
struct DictionaryAttrStorage : public AttributeStorage {
  using KeyTy = oskel::ArrayRef<NamedAttribute>;
  explicit DictionaryAttrStorage(KeyTy values) : Values(values) {}
  bool operator==(const KeyTy &key) const { return Values == key; }
  static oskel::hash_code hashKey(const KeyTy &key);
  static DictionaryAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key);
  oskel::ArrayRef<NamedAttribute> Values;
};

struct TypedAttrInterfaceTraits {
  struct Concept {
    Type (*getType)(const Concept *, Attribute);
  };
  template <typename ConcreteAttr> struct Model : Concept {
    Model() : Concept{&getTypeImpl} {}
    static Type getTypeImpl(const Concept *, Attribute attr) {
      return ConcreteAttr(attr.getImpl()).getType();
    }
  };
};
} // namespace detail

// The interface of attributes that carry a type; getType may be null for kinds that allow it.
class OSKEL_EXPORT TypedAttr
    : public AttributeInterface<TypedAttr, detail::TypedAttrInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::TypedAttr"; }
  template <typename ConcreteType>
  struct Trait : detail::InterfaceTraitBase<ConcreteType, TypedAttr, Trait> {
    static oskel::StringRef getTraitKey() { return "vorn::TypedAttr::Trait<Empty>"; }
  };
  Type getType() const { return Table->getType(Table, *this); }
};

namespace detail {
struct ElementsAttrInterfaceTraits {
  struct Concept {
    ShapedType (*getType)(const Concept *, Attribute);
    bool (*isSplat)(const Concept *, Attribute);
    // Whether values of the kind (TypeID of oskel::APFloat or oskel::APInt) can be given.
    bool (*hasValuesOf)(const Concept *, Attribute, TypeID);
    oskel::APFloat (*getFloatValue)(const Concept *, Attribute, std::uint64_t);
    oskel::APInt (*getIntValue)(const Concept *, Attribute, std::uint64_t);
  };
  template <typename ConcreteAttr> struct Model : Concept {
    Model() : Concept{&getTypeImpl, &isSplatImpl, &hasValuesOfImpl, &getFloatImpl, &getIntImpl} {}
    static ShapedType getTypeImpl(const Concept *, Attribute attr) {
      return ConcreteAttr(attr.getImpl()).getType();
    }
    static bool isSplatImpl(const Concept *, Attribute attr) {
      return ConcreteAttr(attr.getImpl()).isSplat();
    }
    static bool hasValuesOfImpl(const Concept *, Attribute attr, TypeID kind) {
      return ConcreteAttr(attr.getImpl()).hasValuesOf(kind);
    }
    static oskel::APFloat getFloatImpl(const Concept *, Attribute attr, std::uint64_t index) {
      return ConcreteAttr(attr.getImpl()).getFloatValue(index);
    }
    static oskel::APInt getIntImpl(const Concept *, Attribute attr, std::uint64_t index) {
      return ConcreteAttr(attr.getImpl()).getIntValue(index);
    }
  };
};
} // namespace detail

// Iterates the values (oskel::APFloat or oskel::APInt) of an elements constant by index.
template <typename T> class ElementsAttrIterator {
public:
  using Concept = detail::ElementsAttrInterfaceTraits::Concept;
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = T;

  ElementsAttrIterator() = default;
  ElementsAttrIterator(Attribute attr, const Concept *table, std::uint64_t index)
      : Attr(attr), Table(table), Index(index) {}
  T operator*() const {
    if constexpr (std::is_same_v<T, oskel::APFloat>)
      return Table->getFloatValue(Table, Attr, Index);
    else
      return Table->getIntValue(Table, Attr, Index);
  }
  ElementsAttrIterator &operator++() {
    ++Index;
    return *this;
  }
  ElementsAttrIterator operator++(int) {
    ElementsAttrIterator old = *this;
    ++Index;
    return old;
  }
  ElementsAttrIterator &operator+=(std::uint64_t n) {
    Index += n;
    return *this;
  }
  friend bool operator==(const ElementsAttrIterator &a, const ElementsAttrIterator &b) {
    return a.Index == b.Index;
  }
  friend bool operator!=(const ElementsAttrIterator &a, const ElementsAttrIterator &b) {
    return a.Index != b.Index;
  }
  std::uint64_t getIndex() const { return Index; }

private:
  Attribute Attr;
  const Concept *Table = nullptr;
  std::uint64_t Index = 0;
};

// The interface of elements constants: a shaped type and values in index order.
class OSKEL_EXPORT ElementsAttr
    : public AttributeInterface<ElementsAttr, detail::ElementsAttrInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::ElementsAttr"; }
  template <typename ConcreteType>
  struct Trait : detail::InterfaceTraitBase<ConcreteType, ElementsAttr, Trait> {
    static oskel::StringRef getTraitKey() { return "vorn::ElementsAttr::Trait<Empty>"; }
  };

  template <typename T> using value_iterator = ElementsAttrIterator<T>;

  ShapedType getType() const { return Table->getType(Table, *this); }
  Type getElementType() const { return getType().getElementType(); }
  std::int64_t getNumElements() const { return getType().getNumElements(); }
  bool isSplat() const { return Table->isSplat(Table, *this); }

  // The values as T in index order, or failure when this constant cannot give values of T.
  template <typename T> oskel::FailureOr<value_iterator<T>> try_value_begin() const {
    if (!Table->hasValuesOf(Table, *this, TypeID::get<T>()))
      return oskel::failure();
    return value_iterator<T>(*this, Table, 0);
  }
  template <typename T> value_iterator<T> value_end() const {
    std::int64_t count = getNumElements();
    return value_iterator<T>(*this, Table, count < 0 ? 0 : std::uint64_t(count));
  }
  template <typename T> T getValueAt(std::uint64_t index) const;
  template <typename T> T getSplatValue() const { return getValueAt<T>(0); }
};

template <> inline oskel::APFloat ElementsAttr::getValueAt<oskel::APFloat>(std::uint64_t i) const {
  return Table->getFloatValue(Table, *this, i);
}
template <> inline oskel::APInt ElementsAttr::getValueAt<oskel::APInt>(std::uint64_t i) const {
  return Table->getIntValue(Table, *this, i);
}

// A string; also the name of every named attribute and operation.
class OSKEL_EXPORT StringAttr : public AttrBase<StringAttr, Attribute, detail::StringAttrStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.string";
  static StringAttr get(VORNContext *context, oskel::StringRef text);
  oskel::StringRef getValue() const;
  oskel::StringRef strref() const { return getValue(); }
  std::string str() const { return std::string(getValue()); }
  std::size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  operator oskel::StringRef() const { return getValue(); }
  friend bool operator==(StringAttr lhs, oskel::StringRef rhs) { return lhs.getValue() == rhs; }
  friend bool operator!=(StringAttr lhs, oskel::StringRef rhs) { return lhs.getValue() != rhs; }
  friend bool operator==(StringAttr lhs, StringAttr rhs) {
    return Attribute(lhs) == Attribute(rhs);
  }
  friend bool operator!=(StringAttr lhs, StringAttr rhs) {
    return Attribute(lhs) != Attribute(rhs);
  }
};

// An integer of an integer or index type.
class OSKEL_EXPORT IntegerAttr
    : public AttrBase<IntegerAttr, Attribute, detail::IntegerAttrStorage, TypedAttr::Trait> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.integer";
  // The value's width must be the type's (64 for index); a mismatch is a fatal error.
  static IntegerAttr get(Type type, const oskel::APInt &value);
  // The value truncated or sign-extended to the type's width.
  static IntegerAttr get(Type type, std::int64_t value);
  Type getType() const;
  oskel::APInt getValue() const;
  std::int64_t getInt() const;
  std::int64_t getSInt() const;
  std::uint64_t getUInt() const;
};

// The 1-bit signless integer attribute, true or false.
class OSKEL_EXPORT BoolAttr : public IntegerAttr {
public:
  using IntegerAttr::IntegerAttr;
  BoolAttr() = default;
  static BoolAttr get(VORNContext *context, bool value);
  bool getValue() const;
  static bool classof(Attribute attr);
};

// A floating-point value of a float type.
class OSKEL_EXPORT FloatAttr
    : public AttrBase<FloatAttr, Attribute, detail::FloatAttrStorage, TypedAttr::Trait> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.float";
  // The value's format must be the type's; a mismatch is a fatal error.
  static FloatAttr get(Type type, const oskel::APFloat &value);
  // The double converted to the type's format, rounding to nearest even.
  static FloatAttr get(Type type, double value);
  Type getType() const;
  oskel::APFloat getValue() const;
  double getValueAsDouble() const;
};

// The attribute whose presence is its meaning.
class OSKEL_EXPORT UnitAttr : public AttrBase<UnitAttr, Attribute, detail::EmptyAttributeStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.unit";
  static UnitAttr get(VORNContext *context);
};

// An ordered list of attributes.
class OSKEL_EXPORT ArrayAttr : public AttrBase<ArrayAttr, Attribute, detail::ArrayAttrStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.array";
  static ArrayAttr get(VORNContext *context, oskel::ArrayRef<Attribute> values);
  oskel::ArrayRef<Attribute> getValue() const;
  std::size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  Attribute operator[](std::size_t i) const { return getValue()[i]; }
  const Attribute *begin() const { return getValue().begin(); }
  const Attribute *end() const { return getValue().end(); }
};

// Named attributes sorted by name, each name at most once (the first of duplicates is kept).
class OSKEL_EXPORT DictionaryAttr
    : public AttrBase<DictionaryAttr, Attribute, detail::DictionaryAttrStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.dictionary";
  static DictionaryAttr get(VORNContext *context, oskel::ArrayRef<NamedAttribute> values = {});
  oskel::ArrayRef<NamedAttribute> getValue() const { return getImpl()->Values; }
  // The value of the entry named `name`, or null.
  Attribute get(oskel::StringRef name) const;
  Attribute get(StringAttr name) const;
  std::optional<NamedAttribute> getNamed(oskel::StringRef name) const;
  bool contains(oskel::StringRef name) const { return static_cast<bool>(get(name)); }
  template <typename AttrT> AttrT getAs(oskel::StringRef name) const {
    return oskel::dyn_cast_or_null<AttrT>(get(name));
  }
  std::size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  const NamedAttribute *begin() const { return getValue().begin(); }
  const NamedAttribute *end() const { return getValue().end(); }
};

// A type as an attribute.
class OSKEL_EXPORT TypeAttr : public AttrBase<TypeAttr, Attribute, detail::TypeAttrStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.type";
  static TypeAttr get(Type type);
  Type getValue() const;
};

// A constant of a shaped type (vector or tensor) over integer, index or float elements, stored
// packed at the element width; a splat keeps its one value.
class OSKEL_EXPORT DenseElementsAttr
    : public AttrBase<DenseElementsAttr, Attribute, detail::DenseElementsAttrStorage,
                      TypedAttr::Trait, ElementsAttr::Trait> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.dense_elements";

  // The values in index order, each of the element type's format or width; one value, or values
  // all bitwise equal, make a splat. A count other than 1 or the element count, or a value of
  // another format or width, gives a null attribute.
  static DenseElementsAttr get(ShapedType type, oskel::ArrayRef<oskel::APFloat> values);
  static DenseElementsAttr get(ShapedType type, oskel::ArrayRef<oskel::APInt> values);
  // FloatAttr or IntegerAttr values of the element type, as above.
  static DenseElementsAttr get(ShapedType type, oskel::ArrayRef<Attribute> values);
  // Whether the type has a static shape and integer, index or float elements.
  static bool isValidType(ShapedType type);

  ShapedType getType() const;
  Type getElementType() const { return getType().getElementType(); }
  std::int64_t getNumElements() const { return getType().getNumElements(); }
  bool isSplat() const;
  bool isFloat() const;
  bool isInteger() const;

  template <typename T> T getSplatValue() const;
  // The packed storage as bytes: element i at bits [i*w, (i+1)*w) of the element width w, one
  // element for a splat; on a little-endian host an f32 or f64 constant reads as a host array.
  // Empty on other hosts.
  oskel::ArrayRef<char> getRawData() const;
  // The constant of `type` whose packed storage is `data`, laid out as getRawData gives it for a
  // constant that is no splat (equal elements still make a splat). Null when the type is not
  // valid, its element width is not whole bytes or the size differs.
  static DenseElementsAttr getFromRawBuffer(ShapedType type, oskel::ArrayRef<char> data);
  oskel::APFloat getFloatValue(std::uint64_t index) const;
  oskel::APInt getIntValue(std::uint64_t index) const;
  bool hasValuesOf(TypeID kind) const;

  using float_iterator = ElementsAttr::value_iterator<oskel::APFloat>;
  using int_iterator = ElementsAttr::value_iterator<oskel::APInt>;
  template <typename T> oskel::FailureOr<ElementsAttr::value_iterator<T>> try_value_begin() const {
    return ElementsAttr(*this).try_value_begin<T>();
  }
  template <typename T> ElementsAttr::value_iterator<T> value_begin() const {
    return ElementsAttr(*this).try_value_begin<T>().value_or(ElementsAttr::value_iterator<T>());
  }
  template <typename T> ElementsAttr::value_iterator<T> value_end() const {
    return ElementsAttr(*this).value_end<T>();
  }
  // The values as a vector (APFloat or APInt); empty when of the wrong kind.
  template <typename T> std::vector<T> getValues() const {
    std::vector<T> values;
    if (!hasValuesOf(TypeID::get<T>()))
      return values;
    for (auto it = value_begin<T>(), e = value_end<T>(); it != e; ++it)
      values.push_back(*it);
    return values;
  }

  operator ElementsAttr() const { return ElementsAttr(Attribute(*this)); }
  operator TypedAttr() const { return TypedAttr(Attribute(*this)); }
};

template <> inline oskel::APFloat DenseElementsAttr::getSplatValue<oskel::APFloat>() const {
  return getFloatValue(0);
}
template <> inline oskel::APInt DenseElementsAttr::getSplatValue<oskel::APInt>() const {
  return getIntValue(0);
}

// The packed storage of a dense constant, filled in place by its maker and then made into the
// constant without a copy. Element i of an element width of b bytes is at bytes [i*b, (i+1)*b),
// the layout getRawData gives a constant that is no splat; equal elements still make a splat.
class OSKEL_EXPORT DenseElementsBuffer {
public:
  // Room for every element of `type`; an empty buffer when the type is not valid, its element
  // width is not whole bytes or the host is not little-endian.
  explicit DenseElementsBuffer(ShapedType type);
  ~DenseElementsBuffer();
  DenseElementsBuffer(const DenseElementsBuffer &) = delete;
  DenseElementsBuffer &operator=(const DenseElementsBuffer &) = delete;

  explicit operator bool() const { return static_cast<bool>(Words); }
  char *data() { return reinterpret_cast<char *>(Words.get()); }
  std::size_t size() const { return Bytes; }

  // Marks the first `end` bytes (at most size()) as final: they are hashed for the uniquer now,
  // while the maker's writes are still in cache, and must not change afterwards. A maker that
  // fills the buffer block by block seals each block after writing it.
  void seal(std::size_t end);

  // The constant of the contents; the buffer is empty afterwards. Null for an empty buffer.
  DenseElementsAttr take();

private:
  ShapedType TheType;
  std::unique_ptr<std::uint64_t[]> Words;
  std::size_t NumWords = 0;
  std::size_t Bytes = 0;
  // The hash of the sealed bytes [0, Sealed); made on the first seal.
  std::unique_ptr<oskel::Xxh3Stream> Stream;
  std::size_t Sealed = 0;
};

// A dense elements constant that is a splat.
class OSKEL_EXPORT SplatElementsAttr : public DenseElementsAttr {
public:
  using DenseElementsAttr::DenseElementsAttr;
  SplatElementsAttr() = default;
  static bool classof(Attribute attr);
};

// A mutable list of named attributes in insertion order, with a cached dictionary that every
// change invalidates.
class OSKEL_EXPORT NamedAttrList {
public:
  using iterator = oskel::SmallVectorImpl<NamedAttribute>::iterator;
  using const_iterator = oskel::SmallVectorImpl<NamedAttribute>::const_iterator;

  NamedAttrList() = default;
  NamedAttrList(oskel::ArrayRef<NamedAttribute> attributes);
  NamedAttrList(DictionaryAttr attributes);

  void push_back(NamedAttribute attr);
  void append(oskel::StringRef name, Attribute value);
  void append(StringAttr name, Attribute value);
  void append(oskel::ArrayRef<NamedAttribute> attributes);
  template <typename It> void append(It first, It last) {
    for (; first != last; ++first)
      push_back(*first);
  }
  // Replaces the value of the first entry of that name, or appends; returns the old value.
  Attribute set(oskel::StringRef name, Attribute value);
  Attribute set(StringAttr name, Attribute value);
  // Removes every entry of that name; returns the first removed value or null.
  Attribute erase(oskel::StringRef name);
  void clear();
  void assign(oskel::ArrayRef<NamedAttribute> attributes);

  // The value of the first entry of that name, or null.
  Attribute get(oskel::StringRef name) const;
  Attribute get(StringAttr name) const;
  std::optional<NamedAttribute> getNamed(oskel::StringRef name) const;

  // The dictionary of the entries (sorted by name), made once per change.
  DictionaryAttr getDictionary(VORNContext *context) const;

  oskel::ArrayRef<NamedAttribute> getAttrs() const { return Attrs; }
  operator oskel::ArrayRef<NamedAttribute>() const { return Attrs; }
  std::size_t size() const { return Attrs.size(); }
  bool empty() const { return Attrs.empty(); }
  const_iterator begin() const { return Attrs.begin(); }
  const_iterator end() const { return Attrs.end(); }
  iterator begin() { return Attrs.begin(); }
  iterator end() { return Attrs.end(); }
  // Whether a dictionary is cached (for tests of the invalidation).
  bool hasCachedDictionary() const { return static_cast<bool>(Dictionary); }

private:
  oskel::SmallVector<NamedAttribute, 4> Attrs;
  mutable DictionaryAttr Dictionary;
};

} // namespace vorn
