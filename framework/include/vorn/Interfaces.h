// The framework's operation interfaces: bytecode properties, speculatability, memory effects,
// vector unroll shape, result type inference and assembly names. Each has a Concept (its function
// table), a Model<Op> (the table filled from the operation class), a Trait and a key.
#pragma once

#include <vorn/BytecodeInterfaces.h>
#include <vorn/OpDefinition.h>

#include <oskel/SmallVector.h>

#include <concepts>
#include <optional>

namespace vorn {

// Bytecode of an operation's properties.
namespace detail {
struct BytecodeOpInterfaceInterfaceTraits {
  struct Concept {
    oskel::LogicalResult (*readProperties)(DialectBytecodeReader &, OperationState &);
    void (*writeProperties)(const Concept *, Operation *, DialectBytecodeWriter &);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&readProperties, &writeProperties} {}
    static oskel::LogicalResult readProperties(DialectBytecodeReader &reader,
                                               OperationState &state) {
      return ConcreteOp::readProperties(reader, state);
    }
    static void writeProperties(const Concept *, Operation *op, DialectBytecodeWriter &writer) {
      ConcreteOp(op).writeProperties(writer);
    }
  };
};
} // namespace detail

class OSKEL_EXPORT BytecodeOpInterface
    : public OpInterface<BytecodeOpInterface, detail::BytecodeOpInterfaceInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::BytecodeOpInterface"; }
  template <typename ConcreteOp>
  struct Trait : detail::InterfaceTraitBase<ConcreteOp, BytecodeOpInterface, Trait> {
    static oskel::StringRef getTraitKey() { return "vorn::BytecodeOpInterface::Trait<Empty>"; }
  };
  oskel::LogicalResult readProperties(DialectBytecodeReader &reader, OperationState &state) {
    return Table->readProperties(reader, state);
  }
  void writeProperties(DialectBytecodeWriter &writer) {
    Table->writeProperties(Table, getOperation(), writer);
  }
};

// Speculatability.
namespace detail {
struct ConditionallySpeculatableInterfaceTraits {
  struct Concept {
    Speculation::Speculatability (*getSpeculatability)(const Concept *, Operation *);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&getSpeculatability} {}
    static Speculation::Speculatability getSpeculatability(const Concept *, Operation *op) {
      return ConcreteOp(op).getSpeculatability();
    }
  };
};
} // namespace detail

class OSKEL_EXPORT ConditionallySpeculatable
    : public OpInterface<ConditionallySpeculatable,
                         detail::ConditionallySpeculatableInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::ConditionallySpeculatable"; }
  template <typename ConcreteOp>
  struct Trait : detail::InterfaceTraitBase<ConcreteOp, ConditionallySpeculatable, Trait> {
    static oskel::StringRef getTraitKey() {
      return "vorn::ConditionallySpeculatable::Trait<Empty>";
    }
  };
  Speculation::Speculatability getSpeculatability() {
    return Table->getSpeculatability(Table, getOperation());
  }
};

// Memory effects.
namespace MemoryEffects {
// The kind of a memory effect.
class OSKEL_EXPORT Effect {
public:
  enum class Kind { Read, Write, Allocate, Free };
  Kind getKind() const { return TheKind; }
  template <typename T> static const T *get() {
    static const T instance;
    return &instance;
  }

protected:
  explicit Effect(Kind kind) : TheKind(kind) {}

private:
  Kind TheKind;
};
#define VORN_MEMORY_EFFECT(Name)                                                                   \
  struct Name : public Effect {                                                                    \
    Name() : Effect(Kind::Name) {}                                                                 \
    static bool classof(const Effect *effect) { return effect->getKind() == Kind::Name; }          \
  };
VORN_MEMORY_EFFECT(Read)
VORN_MEMORY_EFFECT(Write)
VORN_MEMORY_EFFECT(Allocate)
VORN_MEMORY_EFFECT(Free)
#undef VORN_MEMORY_EFFECT

// One effect, optionally on a value.
class EffectInstance {
public:
  EffectInstance(const Effect *effect, Value value = {}) : TheEffect(effect), TheValue(value) {}
  const Effect *getEffect() const { return TheEffect; }
  Value getValue() const { return TheValue; }

private:
  const Effect *TheEffect;
  Value TheValue;
};
} // namespace MemoryEffects

namespace detail {
struct MemoryEffectOpInterfaceInterfaceTraits {
  struct Concept {
    void (*getEffects)(const Concept *, Operation *,
                       oskel::SmallVectorImpl<MemoryEffects::EffectInstance> &);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&getEffects} {}
    static void getEffects(const Concept *, Operation *op,
                           oskel::SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
      ConcreteOp(op).getEffects(effects);
    }
  };
};
} // namespace detail

class OSKEL_EXPORT MemoryEffectOpInterface
    : public OpInterface<MemoryEffectOpInterface, detail::MemoryEffectOpInterfaceInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::MemoryEffectOpInterface"; }
  // The default effects: none (an operation with effects declares its own getEffects).
  template <typename ConcreteOp>
  struct Trait : detail::InterfaceTraitBase<ConcreteOp, MemoryEffectOpInterface, Trait> {
    static oskel::StringRef getTraitKey() { return "vorn::MemoryEffectOpInterface::Trait<Empty>"; }
    void getEffects(oskel::SmallVectorImpl<MemoryEffects::EffectInstance> &) {}
  };
  void getEffects(oskel::SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
    Table->getEffects(Table, getOperation(), effects);
  }
  bool hasNoEffect() {
    oskel::SmallVector<MemoryEffects::EffectInstance, 2> effects;
    getEffects(effects);
    return effects.empty();
  }
};

// Whether the operation has no memory effects: it implements the memory-effect interface and
// reports none (nested operations included when it has regions).
OSKEL_EXPORT bool isMemoryEffectFree(Operation *op);
// Whether the operation's results are unused and it has no memory effects.
OSKEL_EXPORT bool wouldOpBeTriviallyDead(Operation *op);

// Vector unroll shape.
namespace detail {
struct VectorUnrollOpInterfaceInterfaceTraits {
  struct Concept {
    std::optional<oskel::SmallVector<std::int64_t, 4>> (*getShapeForUnroll)(const Concept *,
                                                                            Operation *);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&getShapeForUnroll} {}
    static std::optional<oskel::SmallVector<std::int64_t, 4>> getShapeForUnroll(const Concept *,
                                                                                Operation *op) {
      return ConcreteOp(op).getShapeForUnroll();
    }
  };
};
// The default unroll shape: the shape of the first result when it is a vector, else none.
OSKEL_EXPORT std::optional<oskel::SmallVector<std::int64_t, 4>>
defaultShapeForUnroll(Operation *op);
} // namespace detail

class OSKEL_EXPORT VectorUnrollOpInterface
    : public OpInterface<VectorUnrollOpInterface, detail::VectorUnrollOpInterfaceInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::VectorUnrollOpInterface"; }
  template <typename ConcreteOp>
  struct Trait : detail::InterfaceTraitBase<ConcreteOp, VectorUnrollOpInterface, Trait> {
    static oskel::StringRef getTraitKey() { return "vorn::VectorUnrollOpInterface::Trait<Empty>"; }
    std::optional<oskel::SmallVector<std::int64_t, 4>> getShapeForUnroll() {
      return detail::defaultShapeForUnroll(this->getConcrete().getOperation());
    }
  };
  std::optional<oskel::SmallVector<std::int64_t, 4>> getShapeForUnroll() {
    return Table->getShapeForUnroll(Table, getOperation());
  }
};

// Result type inference.
namespace detail {
struct InferTypeOpInterfaceInterfaceTraits {
  using InferFn = oskel::LogicalResult (*)(VORNContext *, std::optional<Location>, ValueRange,
                                           DictionaryAttr, PropertyRef, RegionRange,
                                           oskel::SmallVectorImpl<Type> &);
  struct Concept {
    InferFn inferReturnTypes;
    InferFn refineReturnTypes;
    bool (*isCompatibleReturnTypes)(TypeRange, TypeRange);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&inferReturnTypes, &refineReturnTypes, &isCompatibleReturnTypes} {}
    static oskel::LogicalResult inferReturnTypes(VORNContext *context,
                                                 std::optional<Location> location,
                                                 ValueRange operands, DictionaryAttr attributes,
                                                 PropertyRef properties, RegionRange regions,
                                                 oskel::SmallVectorImpl<Type> &types) {
      return ConcreteOp::inferReturnTypes(context, location, operands, attributes, properties,
                                          regions, types);
    }
    static oskel::LogicalResult refineReturnTypes(VORNContext *context,
                                                  std::optional<Location> location,
                                                  ValueRange operands, DictionaryAttr attributes,
                                                  PropertyRef properties, RegionRange regions,
                                                  oskel::SmallVectorImpl<Type> &types) {
      return ConcreteOp::refineReturnTypes(context, location, operands, attributes, properties,
                                           regions, types);
    }
    static bool isCompatibleReturnTypes(TypeRange lhs, TypeRange rhs) {
      return ConcreteOp::isCompatibleReturnTypes(lhs, rhs);
    }
  };
};

// Same count and the very same type at every position.
OSKEL_EXPORT bool sameTypeRanges(TypeRange lhs, TypeRange rhs);

// The region-verification check of operations with inferred result types: infers them (through
// refineReturnTypes, given the operation's location) and fails when they differ from the
// operation's result types; a failure is always reported.
OSKEL_EXPORT oskel::LogicalResult verifyInferredResultTypes(Operation *op);
// Reports, at `location` when given, "'<opName>' op inferred type(s) <inferred> are incompatible
// with return type(s) of operation <given>"; always failure.
OSKEL_EXPORT oskel::LogicalResult reportIncompatibleReturnTypes(std::optional<Location> location,
                                                                oskel::StringRef opName,
                                                                TypeRange inferred,
                                                                TypeRange given);
// The report of an inference that failed: one "failed to infer returned types" on the operation
// unless the inference reported something itself since `reportedBefore`; always failure.
OSKEL_EXPORT oskel::LogicalResult reportFailedInference(Operation *op,
                                                        std::uint64_t reportedBefore);
// Ends the process with "Failed to infer result type(s):" and a description of the state.
[[noreturn]] OSKEL_EXPORT void reportFatalInferReturnTypesError(OperationState &state);

// The defaults of the inference interface for ConcreteOp, built on its static inferReturnTypes.
template <typename ConcreteOp> class InferTypeOpInterfaceTrait {
public:
  static bool isCompatibleReturnTypes(TypeRange lhs, TypeRange rhs) {
    return sameTypeRanges(lhs, rhs);
  }
  // Infers into a local list and compares it with `returnTypes` (left unchanged); a mismatch is
  // reported at `location` (when given) as "'<name>' op inferred type(s) <inferred> are
  // incompatible with return type(s) of operation <given>".
  static oskel::LogicalResult refineReturnTypes(VORNContext *context,
                                                std::optional<Location> location,
                                                ValueRange operands, DictionaryAttr attributes,
                                                PropertyRef properties, RegionRange regions,
                                                oskel::SmallVectorImpl<Type> &returnTypes) {
    oskel::SmallVector<Type, 4> inferred;
    if (oskel::failed(ConcreteOp::inferReturnTypes(context, location, operands, attributes,
                                                   properties, regions, inferred)))
      return oskel::failure();
    if (ConcreteOp::isCompatibleReturnTypes(TypeRange(inferred), TypeRange(returnTypes)))
      return oskel::success();
    return reportIncompatibleReturnTypes(location, ConcreteOp::getOperationName(),
                                         TypeRange(inferred), TypeRange(returnTypes));
  }
};

// verifyInferredResultTypes for an operation of class ConcreteOp, with the class's hooks called
// directly: the same inference, comparison and reports, without the interface lookup or a copy of
// the result types. A class with its own refineReturnTypes is checked through the interface.
// A class may also provide `static bool matchesInferredResultTypes(Operation *)`, answering
// without building anything or reporting: true only when its inference succeeds and is
// compatible with the operation's result types; false sends the operation to the full check.
template <typename ConcreteOp> oskel::LogicalResult verifyInferredResultTypesOf(Operation *op) {
  if constexpr (requires {
                  { ConcreteOp::matchesInferredResultTypes(op) } -> std::same_as<bool>;
                })
    if (ConcreteOp::matchesInferredResultTypes(op))
      return oskel::success();
  if (&ConcreteOp::refineReturnTypes != &InferTypeOpInterfaceTrait<ConcreteOp>::refineReturnTypes)
    return verifyInferredResultTypes(op);
  std::uint64_t reportedBefore = DiagnosticEngine::getNumReportedOnThisThread();
  std::optional<Location> location = op->getLoc();
  oskel::SmallVector<Type, 4> inferred;
  if (oskel::failed(ConcreteOp::inferReturnTypes(
          op->getContext(), location, op->getOperands(), op->getAttrDictionary(),
          op->getPropertiesStorage(), RegionRange(op->getRegions()), inferred)))
    return reportFailedInference(op, reportedBefore);
  TypeRange given = op->getResultTypes();
  if (ConcreteOp::isCompatibleReturnTypes(TypeRange(inferred), given))
    return oskel::success();
  return reportIncompatibleReturnTypes(location, ConcreteOp::getOperationName(),
                                       TypeRange(inferred), given);
}
} // namespace detail

class OSKEL_EXPORT InferTypeOpInterface
    : public OpInterface<InferTypeOpInterface, detail::InferTypeOpInterfaceInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::InferTypeOpInterface"; }
  template <typename ConcreteOp>
  struct Trait : detail::InterfaceTraitBase<ConcreteOp, InferTypeOpInterface, Trait>,
                 detail::InferTypeOpInterfaceTrait<ConcreteOp> {
    static oskel::StringRef getTraitKey() { return "vorn::InferTypeOpInterface::Trait<Empty>"; }
    static oskel::LogicalResult verifyRegionTrait(Operation *op) {
      return detail::verifyInferredResultTypesOf<ConcreteOp>(op);
    }
  };

  oskel::LogicalResult inferReturnTypes(VORNContext *context, std::optional<Location> location,
                                        ValueRange operands, DictionaryAttr attributes,
                                        PropertyRef properties, RegionRange regions,
                                        oskel::SmallVectorImpl<Type> &types) {
    return Table->inferReturnTypes(context, location, operands, attributes, properties, regions,
                                   types);
  }
  oskel::LogicalResult refineReturnTypes(VORNContext *context, std::optional<Location> location,
                                         ValueRange operands, DictionaryAttr attributes,
                                         PropertyRef properties, RegionRange regions,
                                         oskel::SmallVectorImpl<Type> &types) {
    return Table->refineReturnTypes(context, location, operands, attributes, properties, regions,
                                    types);
  }
  bool isCompatibleReturnTypes(TypeRange lhs, TypeRange rhs) {
    return Table->isCompatibleReturnTypes(lhs, rhs);
  }
};

// Names of results, block arguments and blocks in the textual form, and the default dialect of
// nested regions.
namespace detail {
struct OpAsmOpInterfaceInterfaceTraits {
  struct Concept {
    void (*getAsmResultNames)(const Concept *, Operation *, OpAsmSetValueNameFn);
    void (*getAsmBlockArgumentNames)(const Concept *, Operation *, Region &, OpAsmSetValueNameFn);
    void (*getAsmBlockNames)(const Concept *, Operation *, OpAsmSetBlockNameFn);
    oskel::StringRef (*getDefaultDialect)();
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model()
        : Concept{&getAsmResultNames, &getAsmBlockArgumentNames, &getAsmBlockNames,
                  &getDefaultDialect} {}
    static void getAsmResultNames(const Concept *, Operation *op, OpAsmSetValueNameFn setName) {
      ConcreteOp(op).getAsmResultNames(setName);
    }
    static void getAsmBlockArgumentNames(const Concept *, Operation *op, Region &region,
                                         OpAsmSetValueNameFn setName) {
      ConcreteOp(op).getAsmBlockArgumentNames(region, setName);
    }
    static void getAsmBlockNames(const Concept *, Operation *op, OpAsmSetBlockNameFn setName) {
      ConcreteOp(op).getAsmBlockNames(setName);
    }
    static oskel::StringRef getDefaultDialect() { return ConcreteOp::getDefaultDialect(); }
  };
};
} // namespace detail

class OSKEL_EXPORT OpAsmOpInterface
    : public OpInterface<OpAsmOpInterface, detail::OpAsmOpInterfaceInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::OpAsmOpInterface"; }
  // Defaults: no names, no default dialect.
  template <typename ConcreteOp>
  struct Trait : detail::InterfaceTraitBase<ConcreteOp, OpAsmOpInterface, Trait> {
    static oskel::StringRef getTraitKey() { return "vorn::OpAsmOpInterface::Trait<Empty>"; }
    void getAsmResultNames(OpAsmSetValueNameFn) {}
    void getAsmBlockArgumentNames(Region &, OpAsmSetValueNameFn) {}
    void getAsmBlockNames(OpAsmSetBlockNameFn) {}
    static oskel::StringRef getDefaultDialect() { return {}; }
  };
  void getAsmResultNames(OpAsmSetValueNameFn setName) {
    Table->getAsmResultNames(Table, getOperation(), setName);
  }
  void getAsmBlockArgumentNames(Region &region, OpAsmSetValueNameFn setName) {
    Table->getAsmBlockArgumentNames(Table, getOperation(), region, setName);
  }
  void getAsmBlockNames(OpAsmSetBlockNameFn setName) {
    Table->getAsmBlockNames(Table, getOperation(), setName);
  }
  oskel::StringRef getDefaultDialect() { return Table->getDefaultDialect(); }
};

} // namespace vorn
