// The framework's own attributes: storage, uniqued construction, dense element packing, named
// attributes and the mutable attribute list.
#include <vorn/BuiltinAttributes.h>
#include <vorn/Location.h>

#include <oskel/ErrorHandling.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Creates attributes that are unique per context: each get function checks its input, brings it to
// one canonical form and asks the uniquer for a storage with that key, which is built only if no
// equal one exists. Equality and hashing in the storages must therefore agree, and canonical forms
// matter: dictionaries are sorted, equal dense elements collapse to one, and spare bits are zero.
// Dense constants are packed either from separate values or from bytes, and both ways must yield
// identical words. NamedAttrList is the mutable counterpart of a dictionary and caches the
// dictionary made from it.
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::StringAttr)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::IntegerAttr)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::FloatAttr)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::UnitAttr)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::ArrayAttr)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::DictionaryAttr)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::TypeAttr)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::DenseElementsAttr)

namespace vorn {
namespace detail {

struct StringAttrStorage : public AttributeStorage {
  using KeyTy = oskel::StringRef;
  explicit StringAttrStorage(oskel::StringRef value) : Value(value) {}
  bool operator==(const KeyTy &key) const { return Value == key; }
  // The text is copied into the allocator, so the key may point at temporary memory.
  static StringAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<StringAttrStorage>())
        StringAttrStorage(allocator.copyInto(key));
  }
  oskel::StringRef Value;
};

// The type is part of the key, so 1 as i32 and 1 as i64 are different attributes.
struct IntegerAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<Type, oskel::APInt>;
  explicit IntegerAttrStorage(const KeyTy &key) : TheType(key.first), Value(key.second) {}
  bool operator==(const KeyTy &key) const {
    // Widths are compared first, so values of different width never reach the APInt comparison.
    return TheType == key.first && Value.getBitWidth() == key.second.getBitWidth() &&
           Value == key.second;
  }
  static oskel::hash_code hashKey(const KeyTy &key) {
    return oskel::hash_combine(key.first, hash_value(key.second));
  }
  Type TheType;
  oskel::APInt Value;
};

struct FloatAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<Type, oskel::APFloat>;
  explicit FloatAttrStorage(const KeyTy &key) : TheType(key.first), Value(key.second) {}
  bool operator==(const KeyTy &key) const {
    // Compared by bits and not by numeric value: 0.0 and -0.0 stay distinct, and a NaN finds its
    // own storage, which a numeric comparison would never allow.
    return TheType == key.first && Value.bitwiseIsEqual(key.second);
  }
  static oskel::hash_code hashKey(const KeyTy &key) {
    // The value's format and bits, read in place; bitwise-equal values hash alike.
    return oskel::hash_combine(key.first, oskel::hash_value(key.second));
  }
  Type TheType;
  oskel::APFloat Value;
};

struct ArrayAttrStorage : public AttributeStorage {
  using KeyTy = oskel::ArrayRef<Attribute>;
  explicit ArrayAttrStorage(KeyTy values) : Values(values) {}
  bool operator==(const KeyTy &key) const { return Values == key; }
  // Only the list of attribute handles is copied; the elements are uniqued attributes themselves.
  static ArrayAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<ArrayAttrStorage>()) ArrayAttrStorage(allocator.copyInto(key));
  }
  oskel::ArrayRef<Attribute> Values;
};

// The hash depends on the order of the entries, so it works only because DictionaryAttr::get sorts
// them by name first.
oskel::hash_code DictionaryAttrStorage::hashKey(const KeyTy &key) {
  return oskel::hash_combine_range(key.begin(), key.end());
}
DictionaryAttrStorage *DictionaryAttrStorage::construct(StorageAllocator &allocator,
                                                        const KeyTy &key) {
  return ::new (allocator.allocate<DictionaryAttrStorage>())
      DictionaryAttrStorage(allocator.copyInto(key));
}

struct TypeAttrStorage : public AttributeStorage {
  using KeyTy = Type;
  explicit TypeAttrStorage(Type value) : Value(value) {}
  bool operator==(const KeyTy &key) const { return Value == key; }
  Type Value;
};

// Packed element bits: element i occupies bits [i*Width, (i+1)*Width) of Words; a splat stores
// one element. Words live in the uniquer's allocator, or in a buffer the storage adopted.
struct DenseElementsAttrStorage : public AttributeStorage {
  // TheType, Words and Splat identify a constant. The two other fields only save work and take no
  // part in equality.
  struct KeyTy {
    Type TheType;
    oskel::ArrayRef<std::uint64_t> Words;
    bool Splat;
    // When set and holding Words, a new storage takes this buffer instead of copying Words.
    std::unique_ptr<std::uint64_t[]> *Adopt = nullptr;
    // When set, the xxh3_64bits digest of Words, taken by the maker as it wrote them.
    std::optional<std::uint64_t> Digest = std::nullopt;
  };
  DenseElementsAttrStorage(const KeyTy &key)
      : TheType(key.TheType), Words(key.Words), Splat(key.Splat) {}
  bool operator==(const KeyTy &key) const {
    // Whole words are compared, including the spare bits past the last element, so each maker must
    // leave those zero.
    return TheType == key.TheType && Splat == key.Splat && Words == key.Words;
  }
  // A digest given by the maker must equal the hash of all of Words, padding included. Otherwise
  // the same constant made in two ways would hash differently and be stored twice.
  static oskel::hash_code hashKey(const KeyTy &key) {
    // One pass over the packed bytes, unless the maker hashed them already: dense constants of
    // a million elements are common.
    auto words = static_cast<oskel::hash_code>(
        key.Digest
            ? *key.Digest
            : oskel::xxh3_64bits(oskel::ArrayRef<std::uint8_t>(
                  reinterpret_cast<const std::uint8_t *>(key.Words.data()), key.Words.size() * 8)));
    return oskel::hash_combine(key.TheType, words, key.Splat);
  }
  static DenseElementsAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    void *place = allocator.allocate<DenseElementsAttrStorage>();
    // The buffer is taken only if it is the very memory Words points to. If an equal constant
    // already exists, no storage is constructed and the buffer stays with the caller.
    if (key.Adopt && key.Adopt->get() == key.Words.data()) {
      auto *storage = ::new (place) DenseElementsAttrStorage(key);
      // Moving the pointer does not move the memory, so Words, set from the key above, still
      // points at the elements.
      storage->Owned = std::move(*key.Adopt);
      return storage;
    }
    return ::new (place)
        DenseElementsAttrStorage(KeyTy{key.TheType, allocator.copyInto(key.Words), key.Splat});
  }
  Type TheType;
  oskel::ArrayRef<std::uint64_t> Words;
  bool Splat;
  // Null when Words was copied into the uniquer's allocator.
  std::unique_ptr<std::uint64_t[]> Owned;
};

} // namespace detail

StringAttr StringAttr::get(VORNContext *context, oskel::StringRef text) {
  return Base::get(context, text);
}
oskel::StringRef StringAttr::getValue() const { return getImpl()->Value; }

namespace {
// The result is 0 for types that are neither integer nor index, so callers test the type before
// relying on it.
unsigned storageWidthOf(Type type) {
  if (type.isIndex())
    return IndexType::kInternalStorageBitWidth;
  if (auto integer = oskel::dyn_cast_or_null<IntegerType>(type))
    return integer.getWidth();
  return 0;
}
} // namespace

IntegerAttr IntegerAttr::get(Type type, const oskel::APInt &value) {
  // The type fixes the width; a value of another width would be ambiguous.
  if (!type || !type.isIntOrIndex())
    oskel::report_fatal_error("integer attribute needs an integer or index type");
  if (value.getBitWidth() != storageWidthOf(type))
    oskel::report_fatal_error(
        "integer attribute value width " + std::to_string(value.getBitWidth()) +
        " does not match its type's width " + std::to_string(storageWidthOf(type)));
  return Base::get(type.getContext(), std::make_pair(type, value));
}
IntegerAttr IntegerAttr::get(Type type, std::int64_t value) {
  if (!type || !type.isIntOrIndex())
    oskel::report_fatal_error("integer attribute needs an integer or index type");
  unsigned width = storageWidthOf(type);
  // The value is taken as signed 64-bit and then extended or cut: 300 as i8 keeps the low byte
  // 0x2C, which is 44, while -1 as i128 becomes all ones.
  return get(type, oskel::APInt(64, std::uint64_t(value), true).sextOrTrunc(width));
}
Type IntegerAttr::getType() const { return getImpl()->TheType; }
oskel::APInt IntegerAttr::getValue() const { return getImpl()->Value; }
// Extends the sign whatever signedness the type declares: the 8-bit pattern 0xFF reads as -1 here
// and as 255 through getUInt. A zero-width value has no bits and reads as 0.
std::int64_t IntegerAttr::getInt() const {
  const oskel::APInt &value = getImpl()->Value;
  return value.getBitWidth() == 0 ? 0 : value.getSExtValue();
}
std::int64_t IntegerAttr::getSInt() const { return getInt(); }
std::uint64_t IntegerAttr::getUInt() const {
  const oskel::APInt &value = getImpl()->Value;
  return value.getBitWidth() == 0 ? 0 : value.getZExtValue();
}

// A boolean is the integer attribute 1 or 0 of type i1 under another class. Both share one
// storage, so the same value made through IntegerAttr is the same attribute.
BoolAttr BoolAttr::get(VORNContext *context, bool value) {
  return BoolAttr(
      IntegerAttr::get(IntegerType::get(context, 1), oskel::APInt(1, value ? 1 : 0)).getImpl());
}
bool BoolAttr::getValue() const { return IntegerAttr::getValue().getZExtValue() != 0; }
// Only the signless one-bit type counts; a one-bit integer declared signed or unsigned is not a
// boolean.
bool BoolAttr::classof(Attribute attr) {
  auto integer = oskel::dyn_cast<IntegerAttr>(attr);
  return integer && integer.getType().isSignlessInteger(1);
}

FloatAttr FloatAttr::get(Type type, const oskel::APFloat &value) {
  auto floatType = oskel::dyn_cast_or_null<FloatType>(type);
  // The type fixes the format; a value of another format would be reinterpreted.
  if (!floatType)
    oskel::report_fatal_error("float attribute needs a float type");
  // Formats are compared by address, which works because each format is described by one shared
  // object.
  if (&floatType.getFloatSemantics() != &value.getSemantics())
    oskel::report_fatal_error("float attribute value format does not match its type");
  return Base::get(type.getContext(), std::make_pair(type, value));
}
// Rounds to the nearest value of the type's format, ties to even, and accepts the loss: 0.1 as f32
// becomes the closest f32. After the conversion the formats match, as the other overload requires.
FloatAttr FloatAttr::get(Type type, double value) {
  auto floatType = oskel::dyn_cast_or_null<FloatType>(type);
  if (!floatType)
    oskel::report_fatal_error("float attribute needs a float type");
  oskel::APFloat converted(value);
  bool losesInfo = false;
  (void)converted.convert(floatType.getFloatSemantics(), oskel::APFloat::rmNearestTiesToEven,
                          &losesInfo);
  return get(type, converted);
}
Type FloatAttr::getType() const { return getImpl()->TheType; }
oskel::APFloat FloatAttr::getValue() const { return getImpl()->Value; }
// Works on a copy, so the stored value keeps its format. A format more precise than double is
// rounded.
double FloatAttr::getValueAsDouble() const {
  oskel::APFloat value = getImpl()->Value;
  bool losesInfo = false;
  (void)value.convert(oskel::APFloat::IEEEdouble(), oskel::APFloat::rmNearestTiesToEven,
                      &losesInfo);
  return value.convertToDouble();
}

// The key is the same constant each time, so a context has a single unit attribute.
UnitAttr UnitAttr::get(VORNContext *context) { return Base::get(context, 0); }

ArrayAttr ArrayAttr::get(VORNContext *context, oskel::ArrayRef<Attribute> values) {
  return Base::get(context, values);
}
oskel::ArrayRef<Attribute> ArrayAttr::getValue() const { return getImpl()->Values; }

// Names end up strictly ascending, which the lookup by text relies on for its binary search.
DictionaryAttr DictionaryAttr::get(VORNContext *context, oskel::ArrayRef<NamedAttribute> values) {
  bool sortedUnique = true;
  // The strict comparison refuses equal neighbours too, so this shortcut is taken only when there
  // is neither disorder nor a duplicate. Empty and one-entry lists pass at once.
  for (std::size_t i = 1; i < values.size() && sortedUnique; ++i)
    sortedUnique = values[i - 1].getNameText().compare(values[i].getNameText()) < 0;
  if (sortedUnique)
    return Base::get(context, values);
  std::vector<NamedAttribute> sorted(values.begin(), values.end());
  // The stable sort keeps entries of equal name in their given order, so the first one survives
  // the removal below: b=1, a=2, b=3 becomes a=2, b=1.
  std::stable_sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const NamedAttribute &a, const NamedAttribute &b) {
                             return a.getNameText() == b.getNameText();
                           }),
               sorted.end());
  return Base::get(context, oskel::ArrayRef<NamedAttribute>(sorted.data(), sorted.size()));
}
// Binary search with the same text comparison that the entries were sorted by. A missing name
// gives null.
Attribute DictionaryAttr::get(oskel::StringRef name) const {
  oskel::ArrayRef<NamedAttribute> values = getValue();
  auto it = std::lower_bound(values.begin(), values.end(), name,
                             [](const NamedAttribute &entry, oskel::StringRef key) {
                               return entry.getNameText().compare(key) < 0;
                             });
  if (it != values.end() && it->getNameText() == name)
    return it->getValue();
  return Attribute();
}
Attribute DictionaryAttr::get(StringAttr name) const {
  oskel::ArrayRef<NamedAttribute> values = getValue();
  // Names are interned per context, so a short dictionary is searched by identity without
  // reading text.
  if (!name)
    return Attribute();
  // Identity decides only within one context, since the same text interned in another context is a
  // different attribute. That case and longer dictionaries go through the search by text.
  if (values.size() <= 8 && name.getContext() == getContext()) {
    for (const NamedAttribute &entry : values)
      if (entry.getName() == name)
        return entry.getValue();
    return Attribute();
  }
  return get(name.getValue());
}
std::optional<NamedAttribute> DictionaryAttr::getNamed(oskel::StringRef name) const {
  for (const NamedAttribute &entry : getValue())
    if (entry.getNameText() == name)
      return entry;
  return std::nullopt;
}

TypeAttr TypeAttr::get(Type type) {
  if (!type)
    oskel::report_fatal_error("type attribute needs a non-null type");
  return Base::get(type.getContext(), type);
}
Type TypeAttr::getValue() const { return getImpl()->Value; }

// Dense elements.
bool DenseElementsAttr::isValidType(ShapedType type) {
  // A static shape is needed because the number of elements fixes the size of the packed words.
  if (!type || !type.hasStaticShape())
    return false;
  Type element = type.getElementType();
  return element.isIntOrIndex() || element.isFloat();
}

namespace {
// Elements are packed at exactly this width without padding, so 64 elements of i1 fill one word.
unsigned elementBitWidth(Type element) {
  if (auto floating = oskel::dyn_cast<FloatType>(element))
    return floating.getWidth();
  return storageWidthOf(element);
}

// The 64 bits at `position` of the packed words; bits past the last word read as zero.
std::uint64_t wordAt(oskel::ArrayRef<std::uint64_t> words, std::uint64_t position) {
  // At position 70 the index is 1 and the shift 6: 58 bits come from word 1 and the top 6 from
  // word 2. A shift of 0 skips the second step, because shifting a 64-bit value by 64 is
  // undefined.
  std::size_t index = std::size_t(position / 64);
  unsigned shift = unsigned(position % 64);
  std::uint64_t low = words[index] >> shift;
  if (shift != 0 && index + 1 < words.size())
    low |= words[index + 1] << (64 - shift);
  return low;
}

// ORs `chunk` bits of `value` (zero above them) into the packed words at `position`.
void orWordAt(std::vector<std::uint64_t> &words, std::uint64_t position, std::uint64_t value,
              unsigned chunk) {
  // The target bits must still be zero, since OR cannot clear them. With position 60 and a chunk
  // of 8, four bits go to the top of word 0 and the other four spill into word 1.
  std::size_t index = std::size_t(position / 64);
  unsigned shift = unsigned(position % 64);
  words[index] |= value << shift;
  if (shift != 0 && shift + chunk > 64)
    words[index + 1] |= value >> (64 - shift);
}

// Copies the value in pieces of up to 64 bits: a 100-bit element goes out as 64 bits and then 36.
void writeBits(std::vector<std::uint64_t> &words, std::uint64_t bitOffset,
               const oskel::APInt &bits) {
  unsigned width = bits.getBitWidth();
  const std::uint64_t *raw = bits.getRawData();
  for (unsigned done = 0; done < width; done += 64)
    orWordAt(words, bitOffset + done, raw[done / 64], std::min(64u, width - done));
}

oskel::APInt readBits(oskel::ArrayRef<std::uint64_t> words, std::uint64_t bitOffset,
                      unsigned width) {
  if (width <= 64)
    return oskel::APInt(width, width == 0 ? 0 : wordAt(words, bitOffset));
  // For a 100-bit element two words are read. The second holds 36 wanted bits, and the mask ~0 >>
  // 28 below clears the other 28.
  oskel::SmallVector<std::uint64_t, 4> out(oskel::APInt::getNumWords(width), 0);
  for (unsigned done = 0; done < width; done += 64)
    out[done / 64] = wordAt(words, bitOffset + done);
  // The top word carries bits of the next element above the width.
  if (width % 64 != 0)
    out.back() &= ~std::uint64_t(0) >> (64 - width % 64);
  return oskel::APInt(width, unsigned(out.size()), out.data());
}

// `bits` must hold either one value or one for each element; the get functions check this before
// they call. A single value becomes a splat at any element count.
DenseElementsAttr makeDense(ShapedType type, const std::vector<oskel::APInt> &bits) {
  std::int64_t count = type.getNumElements();
  unsigned width = elementBitWidth(type.getElementType());
  // A constant without elements has no value to repeat, so it is no splat.
  bool splat =
      !bits.empty() &&
      (bits.size() == 1 || std::all_of(bits.begin(), bits.end(),
                                       [&](const oskel::APInt &b) { return b == bits.front(); }));
  std::size_t stored = splat ? 1 : std::size_t(count);
  // The bits are rounded up to whole words, plus one zero word: three i24 elements take 72 bits,
  // so 2 + 1 = 3 words. wordsFor must give the same count for byte-sized elements, or a constant
  // packed here would differ from the same one made from bytes.
  std::vector<std::uint64_t> words((std::uint64_t(stored) * width + 63) / 64 + 1, 0);
  for (std::size_t i = 0; i < stored; ++i)
    writeBits(words, std::uint64_t(i) * width, bits[i]);
  detail::DenseElementsAttrStorage::KeyTy key{
      type, oskel::ArrayRef<std::uint64_t>(words.data(), words.size()), splat};
  return detail::AttributeUniquer::get<DenseElementsAttr>(type.getContext(), key);
}
} // namespace

DenseElementsAttr DenseElementsAttr::get(ShapedType type, oskel::ArrayRef<oskel::APFloat> values) {
  // Values of the wrong count or format have no faithful packing.
  if (!isValidType(type))
    return {};
  auto floatType = oskel::dyn_cast<FloatType>(type.getElementType());
  std::int64_t count = type.getNumElements();
  // Either one value for all elements or exactly one for each is accepted: four f32 elements take
  // 1 or 4 values. No values at all fit only a shape without elements.
  if (!floatType || (values.empty() && count != 0) ||
      (values.size() != 1 && std::int64_t(values.size()) != count))
    return {};
  std::vector<oskel::APInt> bits;
  bits.reserve(values.size());
  for (const oskel::APFloat &value : values) {
    if (&value.getSemantics() != &floatType.getFloatSemantics())
      return {};
    // Packing the bit pattern keeps the sign of zero and NaN payloads, so a list mixing 0.0 and
    // -0.0 is not a splat.
    bits.push_back(value.bitcastToAPInt());
  }
  return makeDense(type, bits);
}

DenseElementsAttr DenseElementsAttr::get(ShapedType type, oskel::ArrayRef<oskel::APInt> values) {
  if (!isValidType(type) || !type.getElementType().isIntOrIndex())
    return {};
  std::int64_t count = type.getNumElements();
  if ((values.empty() && count != 0) ||
      (values.size() != 1 && std::int64_t(values.size()) != count))
    return {};
  unsigned width = storageWidthOf(type.getElementType());
  std::vector<oskel::APInt> bits;
  for (const oskel::APInt &value : values) {
    // Nothing is extended or cut here; a value of another width makes the whole result null.
    if (value.getBitWidth() != width)
      return {};
    bits.push_back(value);
  }
  return makeDense(type, bits);
}

// Unwraps attributes whose type is exactly the element type and hands the plain values on. The
// number of values is checked by the overload that receives them.
DenseElementsAttr DenseElementsAttr::get(ShapedType type, oskel::ArrayRef<Attribute> values) {
  if (!isValidType(type))
    return {};
  Type element = type.getElementType();
  if (element.isFloat()) {
    std::vector<oskel::APFloat> floats;
    for (Attribute value : values) {
      auto attr = oskel::dyn_cast_or_null<FloatAttr>(value);
      if (!attr || attr.getType() != element)
        return {};
      floats.push_back(attr.getValue());
    }
    return get(type, oskel::ArrayRef<oskel::APFloat>(floats.data(), floats.size()));
  }
  std::vector<oskel::APInt> ints;
  for (Attribute value : values) {
    auto attr = oskel::dyn_cast_or_null<IntegerAttr>(value);
    if (!attr || attr.getType() != element)
      return {};
    ints.push_back(attr.getValue());
  }
  return get(type, oskel::ArrayRef<oskel::APInt>(ints.data(), ints.size()));
}

ShapedType DenseElementsAttr::getType() const { return ShapedType(getImpl()->TheType); }
bool DenseElementsAttr::isSplat() const { return getImpl()->Splat; }
bool DenseElementsAttr::isFloat() const { return getElementType().isFloat(); }
bool DenseElementsAttr::isInteger() const { return getElementType().isIntOrIndex(); }

// The bytes are a view into the constant's storage and leave out the padding: three i24 elements
// give 9 bytes, ten i1 elements give 2, and an i32 splat gives 4 whatever its element count.
oskel::ArrayRef<char> DenseElementsAttr::getRawData() const {
  // Words are little-endian sequences of elements only on a little-endian host.
  if constexpr (std::endian::native != std::endian::little)
    return {};
  unsigned width = elementBitWidth(getElementType());
  std::uint64_t stored = isSplat() ? 1 : std::uint64_t(getNumElements());
  return oskel::ArrayRef<char>(reinterpret_cast<const char *>(getImpl()->Words.data()),
                               std::size_t((stored * width + 7) / 8));
}

namespace {
// The byte width of the elements of a type whose packed storage is addressable by byte, or 0.
std::size_t byteElementWidth(ShapedType type) {
  if constexpr (std::endian::native != std::endian::little)
    return 0;
  if (!DenseElementsAttr::isValidType(type))
    return 0;
  // An i12 element gives 0, and so does a zero-width one, so callers treat both as unsupported.
  unsigned width = elementBitWidth(type.getElementType());
  // Only byte-sized elements can be told apart in a byte buffer.
  return width % 8 == 0 ? width / 8 : 0;
}

// Words for `stored` elements of `bytes` bytes: the packed bits and one zero word after them.
std::size_t wordsFor(std::size_t stored, std::size_t bytes) { return (stored * bytes + 7) / 8 + 1; }

// The constant of `count` byte-addressed elements at `data`; `adopt`, when given, holds the
// words at `data` (zero past the elements) and is taken by a new constant instead of a copy.
// `digest`, when given, is the xxh3_64bits digest of those words, used when they are kept.
DenseElementsAttr denseFromBytes(ShapedType type, std::size_t bytes, const char *data,
                                 std::size_t count,
                                 std::unique_ptr<std::uint64_t[]> *adopt = nullptr,
                                 std::optional<std::uint64_t> digest = std::nullopt) {
  // For the bytes 7, 7, 7 the first two are compared with the last two. A single element compares
  // zero bytes and counts as a splat. The test for count > 0 comes first because `size - bytes`
  // would wrap around for an empty constant.
  std::size_t size = count * bytes;
  // All elements are equal exactly when the buffer equals itself shifted by one element.
  bool splat = count > 0 && std::memcmp(data, data + bytes, size - bytes) == 0;
  // A splat keeps one element only, so neither the full buffer nor its digest fits it, and it
  // takes the copying path below.
  if (!splat && adopt) {
    detail::DenseElementsAttrStorage::KeyTy key{
        type,
        oskel::ArrayRef<std::uint64_t>(reinterpret_cast<const std::uint64_t *>(data),
                                       wordsFor(count, bytes)),
        false, adopt, digest};
    return detail::AttributeUniquer::get<DenseElementsAttr>(type.getContext(), key);
  }
  std::size_t stored = splat ? 1 : count;
  // The vector starts as zeros and only the element bytes are copied over it, which leaves the
  // padding zero.
  std::vector<std::uint64_t> words(wordsFor(stored, bytes), 0);
  std::memcpy(words.data(), data, stored * bytes);
  detail::DenseElementsAttrStorage::KeyTy key{
      type, oskel::ArrayRef<std::uint64_t>(words.data(), words.size()), splat};
  return detail::AttributeUniquer::get<DenseElementsAttr>(type.getContext(), key);
}
} // namespace

// The buffer must hold all the elements, even if they are equal; one element is not repeated to
// fill the shape. The data is copied.
DenseElementsAttr DenseElementsAttr::getFromRawBuffer(ShapedType type, oskel::ArrayRef<char> data) {
  std::size_t bytes = byteElementWidth(type);
  if (bytes == 0)
    return {};
  std::int64_t count = type.getNumElements();
  if (data.size() != std::size_t(count) * bytes)
    return {};
  return denseFromBytes(type, bytes, data.data(), std::size_t(count));
}

// For a type that is not byte-addressable Words stays null, and take then returns a null
// attribute.
DenseElementsBuffer::DenseElementsBuffer(ShapedType type) : TheType(type) {
  std::size_t bytes = byteElementWidth(type);
  if (bytes == 0)
    return;
  std::size_t count = std::size_t(type.getNumElements());
  Bytes = count * bytes;
  NumWords = wordsFor(count, bytes);
  // The memory is left uninitialised to save a pass over a large constant, so the caller must
  // write all of Bytes before calling take.
  Words = std::make_unique_for_overwrite<std::uint64_t[]>(NumWords);
  // The bits past the elements are part of the constant's identity: zero, as every maker
  // leaves them.
  Words[NumWords - 1] = 0;
  // The word before last may be only partly filled: three i24 elements use 9 bytes, so word 1
  // holds one element byte and seven spare ones. If the elements fill it completely, writing them
  // replaces this zero.
  if (NumWords >= 2)
    Words[NumWords - 2] = 0;
}

DenseElementsBuffer::~DenseElementsBuffer() = default;

namespace {
oskel::ArrayRef<std::uint8_t> bytesBetween(const std::uint64_t *words, std::size_t from,
                                           std::size_t to) {
  return oskel::ArrayRef<std::uint8_t>(reinterpret_cast<const std::uint8_t *>(words) + from,
                                       to - from);
}
} // namespace

// The caller promises that the bytes before `end` are final. They enter the running digest now, so
// a later change would leave it out of step with the words. After seal(100), seal(60) does nothing
// and seal(150) hashes bytes 100 to 149.
void DenseElementsBuffer::seal(std::size_t end) {
  // Limited to the element bytes; the padding is added to the digest by take.
  end = std::min(end, Bytes);
  // Bytes sealed before are hashed already.
  if (end <= Sealed)
    return;
  if (!Stream)
    Stream = std::make_unique<oskel::Xxh3Stream>();
  Stream->update(bytesBetween(Words.get(), Sealed, end));
  Sealed = end;
}

DenseElementsAttr DenseElementsBuffer::take() {
  if (!Words)
    return {};
  std::size_t bytes = byteElementWidth(TheType);
  // Moving the buffer out leaves Words null, so a second take returns a null attribute.
  std::unique_ptr<std::uint64_t[]> words = std::move(Words);
  std::size_t count = std::size_t(TheType.getNumElements());
  // Stays unset if nothing was sealed, and hashKey then hashes the words itself.
  std::optional<std::uint64_t> digest;
  // The digest must cover all NumWords * 8 bytes, because that is the range hashKey would read.
  if (Stream) {
    // The rest of the elements and the zero words after them complete the digest.
    Stream->update(bytesBetween(words.get(), Sealed, NumWords * 8));
    digest = Stream->digest();
    Stream.reset();
  }
  Bytes = NumWords = Sealed = 0;
  // The buffer is offered by address. If the constant is a splat or already exists, it is not
  // taken and is freed when this function returns.
  return denseFromBytes(TheType, bytes, reinterpret_cast<const char *>(words.get()), count, &words,
                        digest);
}

oskel::APInt DenseElementsAttr::getIntValue(std::uint64_t index) const {
  unsigned width = elementBitWidth(getElementType());
  // A splat answers with its single element for any index, and its index is not range-checked.
  std::uint64_t slot = isSplat() ? 0 : index;
  // Reading past the packed elements would read foreign memory.
  if (!isSplat() && index >= std::uint64_t(getNumElements()))
    oskel::report_fatal_error("dense elements index " + std::to_string(index) + " out of range");
  return readBits(getImpl()->Words, slot * width, width);
}

// Rereads the packed bits in the element's float format without any numeric conversion. The
// element type must be a float type; the range check is the one in getIntValue.
oskel::APFloat DenseElementsAttr::getFloatValue(std::uint64_t index) const {
  auto floatType = oskel::cast<FloatType>(getElementType());
  return oskel::APFloat(floatType.getFloatSemantics(), getIntValue(index));
}

// Tells whether the elements can be read as the given value class: APFloat for float elements,
// APInt for integer and index ones.
bool DenseElementsAttr::hasValuesOf(TypeID kind) const {
  if (kind == TypeID::get<oskel::APFloat>())
    return isFloat();
  if (kind == TypeID::get<oskel::APInt>())
    return isInteger();
  return false;
}

bool SplatElementsAttr::classof(Attribute attr) {
  auto dense = oskel::dyn_cast<DenseElementsAttr>(attr);
  return dense && dense.isSplat();
}

// Named attributes.
NamedAttribute::NamedAttribute(StringAttr name, Attribute value) : Name(name), Value(value) {}
StringAttr NamedAttribute::getName() const { return StringAttr(Name.getImpl()); }
oskel::StringRef NamedAttribute::getNameText() const {
  // A missing name reads as empty text, which sorts ahead of the others.
  return Name ? StringAttr(Name.getImpl()).getValue() : oskel::StringRef();
}
// Values are ignored, so entries of equal name compare as equivalent and a stable sort keeps their
// order.
bool NamedAttribute::operator<(const NamedAttribute &rhs) const {
  return getNameText().compare(rhs.getNameText()) < 0;
}
bool NamedAttribute::operator<(oskel::StringRef rhs) const {
  return getNameText().compare(rhs) < 0;
}
// Unlike the ordering, the hash covers the value as well, so dictionaries that differ only in a
// value can be told apart.
oskel::hash_code hash_value(const NamedAttribute &attr) {
  return oskel::hash_combine(Attribute(attr.getName()), attr.getValue());
}

NamedAttrList::NamedAttrList(oskel::ArrayRef<NamedAttribute> attributes) { assign(attributes); }
NamedAttrList::NamedAttrList(DictionaryAttr attributes) {
  if (attributes) {
    assign(attributes.getValue());
    // Set after assign, which clears the cache. The given dictionary can then be returned by
    // getDictionary without being rebuilt.
    Dictionary = attributes;
  }
}
// Duplicates are not looked for; the lookups return the first entry of a name. Like every change
// to the list, this drops the cached dictionary.
void NamedAttrList::push_back(NamedAttribute attr) {
  Attrs.push_back(attr);
  Dictionary = DictionaryAttr();
}
void NamedAttrList::append(oskel::StringRef name, Attribute value) {
  // The name's context is the value's; a null value has none to offer.
  if (!value)
    oskel::report_fatal_error("appending a null attribute by name text needs a context");
  push_back(NamedAttribute(StringAttr::get(value.getContext(), name), value));
}
void NamedAttrList::append(StringAttr name, Attribute value) {
  push_back(NamedAttribute(name, value));
}
void NamedAttrList::append(oskel::ArrayRef<NamedAttribute> attributes) {
  for (const NamedAttribute &attr : attributes)
    push_back(attr);
}
// Returns the value that was replaced or removed, or null if the name is new. A replaced entry
// keeps its position.
Attribute NamedAttrList::set(oskel::StringRef name, Attribute value) {
  // Setting nothing under a name removes the name.
  if (!value)
    return erase(name);
  for (NamedAttribute &entry : Attrs)
    if (entry.getNameText() == name) {
      Attribute old = entry.getValue();
      entry.setValue(value);
      Dictionary = DictionaryAttr();
      return old;
    }
  append(name, value);
  return Attribute();
}
Attribute NamedAttrList::set(StringAttr name, Attribute value) {
  // Removal goes by text, so `name` must not be null here.
  if (!value)
    return erase(name.getValue());
  // Names are matched by identity, which finds only names interned in the same context.
  for (NamedAttribute &entry : Attrs)
    if (entry.getName() == name) {
      Attribute old = entry.getValue();
      entry.setValue(value);
      Dictionary = DictionaryAttr();
      return old;
    }
  append(name, value);
  return Attribute();
}
// Removes every entry of that name and returns the value of the first: erasing a from a=1, b=2,
// a=3 leaves b=2 and returns 1.
Attribute NamedAttrList::erase(oskel::StringRef name) {
  Attribute first;
  oskel::SmallVector<NamedAttribute, 4> kept;
  for (const NamedAttribute &entry : Attrs) {
    if (entry.getNameText() == name) {
      if (!first)
        first = entry.getValue();
      continue;
    }
    kept.push_back(entry);
  }
  // If nothing was removed, the list and its cached dictionary are left alone.
  if (kept.size() != Attrs.size()) {
    Attrs.clear();
    Attrs.append(kept.begin(), kept.end());
    Dictionary = DictionaryAttr();
  }
  return first;
}
void NamedAttrList::clear() {
  Attrs.clear();
  Dictionary = DictionaryAttr();
}
// The list is emptied before the copy, so `attributes` must not point into this same list.
void NamedAttrList::assign(oskel::ArrayRef<NamedAttribute> attributes) {
  Attrs.clear();
  Attrs.append(attributes.begin(), attributes.end());
  Dictionary = DictionaryAttr();
}
Attribute NamedAttrList::get(oskel::StringRef name) const {
  for (const NamedAttribute &entry : Attrs)
    if (entry.getNameText() == name)
      return entry.getValue();
  return Attribute();
}
Attribute NamedAttrList::get(StringAttr name) const {
  for (const NamedAttribute &entry : Attrs)
    if (entry.getName() == name)
      return entry.getValue();
  return Attribute();
}
std::optional<NamedAttribute> NamedAttrList::getNamed(oskel::StringRef name) const {
  for (const NamedAttribute &entry : Attrs)
    if (entry.getNameText() == name)
      return entry;
  return std::nullopt;
}
// Built at the first request after a change and reused until the next one; `context` matters only
// when it is built. Of duplicate names the dictionary keeps the first, the same entry that get
// returns.
DictionaryAttr NamedAttrList::getDictionary(VORNContext *context) const {
  if (!Dictionary)
    Dictionary = DictionaryAttr::get(context, Attrs);
  return Dictionary;
}

} // namespace vorn
