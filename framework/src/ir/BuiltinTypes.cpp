// The framework's own types: storage, uniqued construction, queries and identities.
#include <vorn/BuiltinTypes.h>

#include <oskel/ErrorHandling.h>

#include <string>

// Every type here is keyed by its parameters: a get method validates them where needed and passes
// a key to Base::get, and the storage structs supply the comparison, hashing and arena copying
// which that key needs. Accessors then read the fields back through getImpl. Shaped types share
// one pair of checks that must run before the key is built, because the context itself comes from
// the element type. The Type predicates at the end sit on top of this, classify a handle by
// casting, and answer false for a null one.
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::IntegerType)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::IndexType)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::NoneType)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::FunctionType)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::VectorType)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::RankedTensorType)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::UnrankedTensorType)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::BufferType)
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor) VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::Class)
#include <vorn/FloatTypes.def>

namespace vorn {
namespace detail {

// The key is (width, signedness), so two integers of width 32 that differ only in signedness are
// different types.
struct IntegerTypeStorage : public TypeStorage {
  using KeyTy = std::pair<unsigned, unsigned>;
  explicit IntegerTypeStorage(const KeyTy &key) : Width(key.first), Signedness(key.second) {}
  bool operator==(const KeyTy &key) const { return Width == key.first && Signedness == key.second; }
  unsigned Width;
  // Holds the SignednessSemantics value as a plain unsigned so that it fits the key pair;
  // getSignedness casts it back.
  unsigned Signedness;
};

struct FunctionTypeStorage : public TypeStorage {
  using KeyTy = std::pair<oskel::ArrayRef<Type>, oskel::ArrayRef<Type>>;
  FunctionTypeStorage(oskel::ArrayRef<Type> inputs, oskel::ArrayRef<Type> results)
      : Inputs(inputs), Results(results) {}
  // Inputs and results are compared as separate lists, so (a, b) -> () never equals (a) -> (b)
  // although both mention the same types in the same order.
  bool operator==(const KeyTy &key) const { return Inputs == key.first && Results == key.second; }
  // Must cover the same parts as operator==, since equal keys have to give equal hashes. A field
  // added to the key belongs in both.
  static oskel::hash_code hashKey(const KeyTy &key) {
    return oskel::hash_combine(oskel::hash_value(key.first), oskel::hash_value(key.second));
  }
  // The key's arrays still point at the caller's memory. Both are copied into the allocator here
  // so that the stored type doesn't dangle once the caller's arrays are gone.
  static FunctionTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<FunctionTypeStorage>())
        FunctionTypeStorage(allocator.copyInto(key.first), allocator.copyInto(key.second));
  }
  oskel::ArrayRef<Type> Inputs;
  oskel::ArrayRef<Type> Results;
};

// Key and storage for types made of a shape and an element type. The struct doesn't record which
// kind it belongs to.
struct ShapedTypeStorage : public TypeStorage {
  using KeyTy = std::pair<oskel::ArrayRef<std::int64_t>, Type>;
  ShapedTypeStorage(oskel::ArrayRef<std::int64_t> shape, Type elementType)
      : Shape(shape), ElementType(elementType) {}
  bool operator==(const KeyTy &key) const {
    return Shape == key.first && ElementType == key.second;
  }
  static oskel::hash_code hashKey(const KeyTy &key) {
    return oskel::hash_combine(oskel::hash_value(key.first), key.second);
  }
  // Only the shape needs copying into the allocator, as it is a view of caller memory; the element
  // type is a handle stored by value.
  static ShapedTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return ::new (allocator.allocate<ShapedTypeStorage>())
        ShapedTypeStorage(allocator.copyInto(key.first), key.second);
  }
  oskel::ArrayRef<std::int64_t> Shape;
  Type ElementType;
};

// Storage for a shaped type without a rank: the element type alone is the key.
struct ElementTypeStorage : public TypeStorage {
  using KeyTy = Type;
  explicit ElementTypeStorage(Type elementType) : ElementType(elementType) {}
  bool operator==(const KeyTy &key) const { return ElementType == key; }
  Type ElementType;
};

} // namespace detail

// An oversized width is a fatal error, not a null result, so callers get no chance to recover.
// Only the upper bound is checked, and a width of 0 passes.
IntegerType IntegerType::get(VORNContext *context, unsigned width, SignednessSemantics signedness) {
  // Widths are bounded so that every value fits the number library.
  if (width > kMaxWidth)
    oskel::report_fatal_error("integer type width " + std::to_string(width) +
                              " exceeds the maximum " + std::to_string(kMaxWidth));
  return Base::get(context, std::make_pair(width, unsigned(signedness)));
}
unsigned IntegerType::getWidth() const { return getImpl()->Width; }
IntegerType::SignednessSemantics IntegerType::getSignedness() const {
  return SignednessSemantics(getImpl()->Signedness);
}

// Types without parameters pass a constant 0 as their key, so nothing but the context
// distinguishes one call from another.
IndexType IndexType::get(VORNContext *context) { return Base::get(context, 0); }
NoneType NoneType::get(VORNContext *context) { return Base::get(context, 0); }

#define VORN_FLOAT_TYPE(Class, Keyword, Accessor)                                                  \
  Class Class::get(VORNContext *context) { return Base::get(context, 0); }
#include <vorn/FloatTypes.def>

// Both float sizes are derived from the semantics object, so no width is stored in the type.
unsigned FloatType::getWidth() const {
  return oskel::APFloatBase::semanticsSizeInBits(getFloatSemantics());
}
unsigned FloatType::getFPMantissaWidth() const {
  return oskel::APFloatBase::semanticsPrecision(getFloatSemantics());
}

FunctionType FunctionType::get(VORNContext *context, oskel::ArrayRef<Type> inputs,
                               oskel::ArrayRef<Type> results) {
  return Base::get(context, std::make_pair(inputs, results));
}
oskel::ArrayRef<Type> FunctionType::getInputs() const { return getImpl()->Inputs; }
oskel::ArrayRef<Type> FunctionType::getResults() const { return getImpl()->Results; }

// An unranked type returns false before its shape is read. A ranked type with an empty shape
// returns true, because no dimension is dynamic.
bool ShapedType::hasStaticShape() const {
  if (!hasRank())
    return false;
  for (std::int64_t dim : getShape())
    if (isDynamic(dim))
      return false;
  return true;
}

// Returns kDynamic for unranked types and for shapes with a dynamic dimension, so callers must
// test for it before using the result as a count. Shape {2, 3, 4} gives 24, {4, 0} gives 0, and an
// empty shape gives 1.
std::int64_t ShapedType::getNumElements() const {
  if (!hasStaticShape())
    return kDynamic;
  std::int64_t count = 1;
  for (std::int64_t dim : getShape())
    count *= dim;
  return count;
}

namespace {
// Shapes of every shaped kind hold sizes >= 0 or, where allowed, the dynamic marker.
void checkShape(oskel::ArrayRef<std::int64_t> shape, bool allowDynamic, const char *kind) {
  // Zero is a legal size. A negative one is fatal unless it is the dynamic marker and the kind
  // permits that.
  for (std::int64_t dim : shape)
    if (dim < 0 && !(allowDynamic && ShapedType::isDynamic(dim)))
      oskel::report_fatal_error(std::string(kind) + " dimension sizes must be " +
                                (allowDynamic ? "non-negative or dynamic" : "non-negative"));
}
// Has to run before the get methods call getContext on the element type.
void checkElementType(Type elementType, const char *kind) {
  // Every shaped kind needs an element type to be printable and verifiable.
  if (!elementType)
    oskel::report_fatal_error(std::string(kind) + " needs a non-null element type");
}
} // namespace

VectorType VectorType::get(oskel::ArrayRef<std::int64_t> shape, Type elementType) {
  checkElementType(elementType, "vector");
  // Vectors pass false here, so a negative dynamic marker is rejected, unlike for tensors and
  // buffers.
  checkShape(shape, false, "vector");
  return Base::get(elementType.getContext(), std::make_pair(shape, elementType));
}
oskel::ArrayRef<std::int64_t> VectorType::getShape() const { return getImpl()->Shape; }
Type VectorType::getElementType() const { return getImpl()->ElementType; }
// A missing shape keeps the current one, whereas a present but empty shape replaces it with rank
// zero. Going through get repeats the checks, so a null element type is fatal here too.
VectorType VectorType::cloneWith(std::optional<oskel::ArrayRef<std::int64_t>> shape,
                                 Type elementType) const {
  return get(shape ? *shape : getShape(), elementType);
}

RankedTensorType RankedTensorType::get(oskel::ArrayRef<std::int64_t> shape, Type elementType) {
  checkElementType(elementType, "tensor");
  checkShape(shape, true, "tensor");
  return Base::get(elementType.getContext(), std::make_pair(shape, elementType));
}
oskel::ArrayRef<std::int64_t> RankedTensorType::getShape() const { return getImpl()->Shape; }
Type RankedTensorType::getElementType() const { return getImpl()->ElementType; }
RankedTensorType RankedTensorType::cloneWith(std::optional<oskel::ArrayRef<std::int64_t>> shape,
                                             Type elementType) const {
  return get(shape ? *shape : getShape(), elementType);
}

UnrankedTensorType UnrankedTensorType::get(Type elementType) {
  checkElementType(elementType, "tensor");
  return Base::get(elementType.getContext(), elementType);
}
Type UnrankedTensorType::getElementType() const { return getImpl()->ElementType; }
// Returns a plain Type because the kind can change: any supplied shape, even an empty one, yields
// a ranked tensor, and only a missing shape keeps the result unranked.
Type UnrankedTensorType::cloneWith(std::optional<oskel::ArrayRef<std::int64_t>> shape,
                                   Type elementType) const {
  if (shape)
    return RankedTensorType::get(*shape, elementType);
  return get(elementType);
}

BufferType BufferType::get(oskel::ArrayRef<std::int64_t> shape, Type elementType) {
  checkElementType(elementType, "buffer");
  checkShape(shape, true, "buffer");
  return Base::get(elementType.getContext(), std::make_pair(shape, elementType));
}
oskel::ArrayRef<std::int64_t> BufferType::getShape() const { return getImpl()->Shape; }
Type BufferType::getElementType() const { return getImpl()->ElementType; }
BufferType BufferType::cloneWith(std::optional<oskel::ArrayRef<std::int64_t>> shape,
                                 Type elementType) const {
  return get(shape ? *shape : getShape(), elementType);
}

// Peels one level only, so the element type of a shaped type is returned as it is. Null comes back
// as null.
Type getElementTypeOrSelf(Type type) {
  if (auto shaped = oskel::dyn_cast_or_null<ShapedType>(type))
    return shaped.getElementType();
  return type;
}

// Type queries.
bool Type::isIndex() const { return oskel::isa_and_nonnull<IndexType>(*this); }
bool Type::isInteger() const { return oskel::isa_and_nonnull<IntegerType>(*this); }
// Ignores signedness, so signed, unsigned and signless integers of the given width all match. Use
// the signless, signed or unsigned variants when that matters.
bool Type::isInteger(unsigned width) const {
  auto integer = oskel::dyn_cast_or_null<IntegerType>(*this);
  return integer && integer.getWidth() == width;
}
bool Type::isSignlessInteger() const {
  auto integer = oskel::dyn_cast_or_null<IntegerType>(*this);
  return integer && integer.isSignless();
}
bool Type::isSignlessInteger(unsigned width) const {
  auto integer = oskel::dyn_cast_or_null<IntegerType>(*this);
  return integer && integer.isSignless() && integer.getWidth() == width;
}
bool Type::isSignedInteger() const {
  auto integer = oskel::dyn_cast_or_null<IntegerType>(*this);
  return integer && integer.isSigned();
}
bool Type::isSignedInteger(unsigned width) const {
  auto integer = oskel::dyn_cast_or_null<IntegerType>(*this);
  return integer && integer.isSigned() && integer.getWidth() == width;
}
bool Type::isUnsignedInteger() const {
  auto integer = oskel::dyn_cast_or_null<IntegerType>(*this);
  return integer && integer.isUnsigned();
}
bool Type::isUnsignedInteger(unsigned width) const {
  auto integer = oskel::dyn_cast_or_null<IntegerType>(*this);
  return integer && integer.isUnsigned() && integer.getWidth() == width;
}
// Signed and unsigned integers fail this test; isIntOrIndex is the variant that accepts them.
bool Type::isSignlessIntOrIndex() const { return isSignlessInteger() || isIndex(); }
bool Type::isSignlessIntOrIndexOrFloat() const { return isSignlessIntOrIndex() || isFloat(); }
bool Type::isSignlessIntOrFloat() const { return isSignlessInteger() || isFloat(); }
bool Type::isIntOrIndex() const { return isInteger() || isIndex(); }
bool Type::isIntOrFloat() const { return isInteger() || isFloat(); }
bool Type::isIntOrIndexOrFloat() const { return isIntOrIndex() || isFloat(); }
// The Impl test makes a null type answer false before isa is reached. The specific float queries
// below follow the same pattern.
bool Type::isFloat() const { return Impl && oskel::isa<FloatType>(*this); }
bool Type::isF16() const { return Impl && oskel::isa<Float16Type>(*this); }
bool Type::isBF16() const { return Impl && oskel::isa<BFloat16Type>(*this); }
bool Type::isF32() const { return Impl && oskel::isa<Float32Type>(*this); }
bool Type::isF64() const { return Impl && oskel::isa<Float64Type>(*this); }
bool Type::isF80() const { return Impl && oskel::isa<Float80Type>(*this); }
bool Type::isF128() const { return Impl && oskel::isa<Float128Type>(*this); }

// Returns 0 for null and for anything that isn't an integer, index or float. Shaped types aren't
// looked through, so a vector of 32-bit integers gives 0; apply getElementTypeOrSelf first to get
// 32.
unsigned Type::getIntOrFloatBitWidth() const {
  if (!Impl)
    return 0;
  if (auto integer = oskel::dyn_cast_or_null<IntegerType>(*this))
    return integer.getWidth();
  if (isIndex())
    return IndexType::kInternalStorageBitWidth;
  if (auto floating = oskel::dyn_cast<FloatType>(*this))
    return floating.getWidth();
  return 0;
}

} // namespace vorn
