// The framework's own types: integers, index, the floating-point formats, none, functions,
// vectors, ranked and unranked tensors and buffers; the type interfaces FloatType and ShapedType
// and the type trait ValueSemantics.
#pragma once

#include <vorn/Types.h>

#include <oskel/APFloat.h>
#include <oskel/ArrayRef.h>
#include <oskel/SmallVector.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace vorn {
class IntegerType;
class IndexType;
class NoneType;
class FunctionType;
class VectorType;
class RankedTensorType;
class UnrankedTensorType;
class BufferType;
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor) class Class;
#include <vorn/FloatTypes.def>
} // namespace vorn

VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::IntegerType)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::IndexType)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::NoneType)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::FunctionType)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::VectorType)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::RankedTensorType)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::UnrankedTensorType)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::BufferType)
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor) VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::Class)
#include <vorn/FloatTypes.def>

namespace vorn {

namespace detail {
struct IntegerTypeStorage;
struct FunctionTypeStorage;
struct ShapedTypeStorage;
struct ElementTypeStorage;
} // namespace detail

// Marks a type whose values are immutable values (vectors, tensors), as opposed to references to
// memory (buffers).
template <typename ConcreteType>
class ValueSemantics : public TypeTrait::TraitBase<ConcreteType, ValueSemantics> {
public:
  static oskel::StringRef getTraitKey() { return "vorn::ValueSemantics<Empty>"; }
};

namespace detail {
struct FloatTypeInterfaceTraits {
  struct Concept {
    const oskel::fltSemantics &(*getFloatSemantics)(const Concept *, Type);
  };
  template <typename ConcreteType> struct Model : Concept {
    Model() : Concept{&getFloatSemanticsImpl} {}
    static const oskel::fltSemantics &getFloatSemanticsImpl(const Concept *, Type type) {
      return ConcreteType(type.getImpl()).getFloatSemantics();
    }
  };
};
} // namespace detail

// The interface of floating-point types: gives the number format.
class OSKEL_EXPORT FloatType : public TypeInterface<FloatType, detail::FloatTypeInterfaceTraits> {
public:
  using TypeInterface::TypeInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::FloatType"; }
  template <typename ConcreteType>
  struct Trait : detail::InterfaceTraitBase<ConcreteType, FloatType, Trait> {
    static oskel::StringRef getTraitKey() { return "vorn::FloatType::Trait<Empty>"; }
  };

  const oskel::fltSemantics &getFloatSemantics() const {
    return Table->getFloatSemantics(Table, *this);
  }
  unsigned getWidth() const;
  unsigned getFPMantissaWidth() const;
};

namespace detail {
struct ShapedTypeInterfaceTraits {
  struct Concept {
    Type (*getElementType)(const Concept *, Type);
    bool (*hasRank)(const Concept *, Type);
    oskel::ArrayRef<std::int64_t> (*getShape)(const Concept *, Type);
    Type (*cloneWith)(const Concept *, Type, std::optional<oskel::ArrayRef<std::int64_t>>, Type);
  };
  template <typename ConcreteType> struct Model : Concept {
    Model() : Concept{&getElementTypeImpl, &hasRankImpl, &getShapeImpl, &cloneWithImpl} {}
    static Type getElementTypeImpl(const Concept *, Type type) {
      return ConcreteType(type.getImpl()).getElementType();
    }
    static bool hasRankImpl(const Concept *, Type type) {
      return ConcreteType(type.getImpl()).hasRank();
    }
    static oskel::ArrayRef<std::int64_t> getShapeImpl(const Concept *, Type type) {
      return ConcreteType(type.getImpl()).getShape();
    }
    static Type cloneWithImpl(const Concept *, Type type,
                              std::optional<oskel::ArrayRef<std::int64_t>> shape,
                              Type elementType) {
      return ConcreteType(type.getImpl()).cloneWith(shape, elementType);
    }
  };
};
} // namespace detail

// The interface of types with a shape and an element type. An unranked type has no shape: its
// getShape is empty and hasRank false; queries on it never fail.
class OSKEL_EXPORT ShapedType
    : public TypeInterface<ShapedType, detail::ShapedTypeInterfaceTraits> {
public:
  using TypeInterface::TypeInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::ShapedType"; }
  template <typename ConcreteType>
  struct Trait : detail::InterfaceTraitBase<ConcreteType, ShapedType, Trait> {
    static oskel::StringRef getTraitKey() { return "vorn::ShapedType::Trait<Empty>"; }
  };

  // The size of a dimension whose extent is not known.
  static constexpr std::int64_t kDynamic = std::numeric_limits<std::int64_t>::min();
  static bool isDynamic(std::int64_t size) { return size == kDynamic; }

  Type getElementType() const { return Table->getElementType(Table, *this); }
  bool hasRank() const { return Table->hasRank(Table, *this); }
  oskel::ArrayRef<std::int64_t> getShape() const { return Table->getShape(Table, *this); }
  // The same kind of type with the shape replaced (kept when absent) and the element type.
  ShapedType cloneWith(std::optional<oskel::ArrayRef<std::int64_t>> shape, Type elementType) const {
    return ShapedType(Table->cloneWith(Table, *this, shape, elementType));
  }
  ShapedType clone(Type elementType) const { return cloneWith(std::nullopt, elementType); }

  std::int64_t getRank() const { return hasRank() ? std::int64_t(getShape().size()) : 0; }
  bool hasStaticShape() const;
  std::int64_t getDimSize(unsigned index) const { return getShape()[index]; }
  bool isDynamicDim(unsigned index) const { return isDynamic(getShape()[index]); }
  // The element count of a static shape (1 for rank 0); kDynamic when unranked or dynamic.
  std::int64_t getNumElements() const;
  unsigned getElementTypeBitWidth() const { return getElementType().getIntOrFloatBitWidth(); }
};

// Integers of any width with signless, signed or unsigned semantics.
class OSKEL_EXPORT IntegerType : public TypeBase<IntegerType, Type, detail::IntegerTypeStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.integer";
  enum SignednessSemantics : std::uint32_t { Signless, Signed, Unsigned };
  static constexpr unsigned kMaxWidth = (1u << 24) - 1;

  static IntegerType get(VORNContext *context, unsigned width,
                         SignednessSemantics signedness = Signless);
  unsigned getWidth() const;
  SignednessSemantics getSignedness() const;
  bool isSignless() const { return getSignedness() == Signless; }
  bool isSigned() const { return getSignedness() == Signed; }
  bool isUnsigned() const { return getSignedness() == Unsigned; }
};

// The target's index type; folded as 64-bit integers.
class OSKEL_EXPORT IndexType : public TypeBase<IndexType, Type, detail::EmptyTypeStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.index";
  static constexpr unsigned kInternalStorageBitWidth = 64;
  static IndexType get(VORNContext *context);
};

#define VORN_FLOAT_TYPE(Class, Keyword, Accessor)                                                  \
  class OSKEL_EXPORT Class                                                                         \
      : public TypeBase<Class, Type, detail::EmptyTypeStorage, FloatType::Trait> {                 \
  public:                                                                                          \
    using Base::Base;                                                                              \
    static constexpr oskel::StringRef name = "builtin." Keyword;                                   \
    static constexpr oskel::StringRef keyword = Keyword;                                           \
    static Class get(VORNContext *context);                                                        \
    const oskel::fltSemantics &getFloatSemantics() const {                                         \
      return oskel::APFloatBase::Accessor();                                                       \
    }                                                                                              \
    operator FloatType() const { return FloatType(Type(*this)); }                                  \
  };
#include <vorn/FloatTypes.def>

// The type of no value.
class OSKEL_EXPORT NoneType : public TypeBase<NoneType, Type, detail::EmptyTypeStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.none";
  static NoneType get(VORNContext *context);
};

// A function from input types to result types.
class OSKEL_EXPORT FunctionType : public TypeBase<FunctionType, Type, detail::FunctionTypeStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.function";
  static FunctionType get(VORNContext *context, oskel::ArrayRef<Type> inputs,
                          oskel::ArrayRef<Type> results);
  oskel::ArrayRef<Type> getInputs() const;
  oskel::ArrayRef<Type> getResults() const;
  unsigned getNumInputs() const { return unsigned(getInputs().size()); }
  unsigned getNumResults() const { return unsigned(getResults().size()); }
  Type getInput(unsigned i) const { return getInputs()[i]; }
  Type getResult(unsigned i) const { return getResults()[i]; }
};

// A fixed-size vector (every dimension static; rank 0 allowed) with value semantics.
class OSKEL_EXPORT VectorType : public TypeBase<VectorType, Type, detail::ShapedTypeStorage,
                                                ShapedType::Trait, ValueSemantics> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.vector";
  static VectorType get(oskel::ArrayRef<std::int64_t> shape, Type elementType);
  oskel::ArrayRef<std::int64_t> getShape() const;
  Type getElementType() const;
  bool hasRank() const { return true; }
  std::int64_t getRank() const { return std::int64_t(getShape().size()); }
  VectorType cloneWith(std::optional<oskel::ArrayRef<std::int64_t>> shape, Type elementType) const;
  operator ShapedType() const { return ShapedType(Type(*this)); }
};

// A tensor with a known rank; dimensions may be dynamic (ShapedType::kDynamic).
class OSKEL_EXPORT RankedTensorType
    : public TypeBase<RankedTensorType, Type, detail::ShapedTypeStorage, ShapedType::Trait,
                      ValueSemantics> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.tensor";
  static RankedTensorType get(oskel::ArrayRef<std::int64_t> shape, Type elementType);
  oskel::ArrayRef<std::int64_t> getShape() const;
  Type getElementType() const;
  bool hasRank() const { return true; }
  std::int64_t getRank() const { return std::int64_t(getShape().size()); }
  RankedTensorType cloneWith(std::optional<oskel::ArrayRef<std::int64_t>> shape,
                             Type elementType) const;
  operator ShapedType() const { return ShapedType(Type(*this)); }
};

// A tensor of unknown rank. cloneWith with a shape gives a ranked tensor.
class OSKEL_EXPORT UnrankedTensorType
    : public TypeBase<UnrankedTensorType, Type, detail::ElementTypeStorage, ShapedType::Trait,
                      ValueSemantics> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.unranked_tensor";
  static UnrankedTensorType get(Type elementType);
  oskel::ArrayRef<std::int64_t> getShape() const { return {}; }
  Type getElementType() const;
  bool hasRank() const { return false; }
  Type cloneWith(std::optional<oskel::ArrayRef<std::int64_t>> shape, Type elementType) const;
  operator ShapedType() const { return ShapedType(Type(*this)); }
};

// A shaped reference to memory ("buffer<4xf32>"): shaped, but without value semantics.
class OSKEL_EXPORT BufferType
    : public TypeBase<BufferType, Type, detail::ShapedTypeStorage, ShapedType::Trait> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "builtin.buffer";
  static BufferType get(oskel::ArrayRef<std::int64_t> shape, Type elementType);
  oskel::ArrayRef<std::int64_t> getShape() const;
  Type getElementType() const;
  bool hasRank() const { return true; }
  BufferType cloneWith(std::optional<oskel::ArrayRef<std::int64_t>> shape, Type elementType) const;
  operator ShapedType() const { return ShapedType(Type(*this)); }
};

// The element type of a shaped type, or the type itself.
OSKEL_EXPORT Type getElementTypeOrSelf(Type type);

} // namespace vorn
