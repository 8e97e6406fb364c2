// The ub dialect: the poison value. `#ub.poison` is the poison constant, the attribute interface
// PoisonAttrInterface marks poison kinds, and `ub.poison` is the operation producing one.
#pragma once

#include <vorn/Dialect.h>
#include <vorn/OpDefinition.h>

namespace vorn::ub {
class UBDialect;
class PoisonAttr;
class PoisonOp;
} // namespace vorn::ub
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::ub::UBDialect)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::ub::PoisonAttr)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::ub::PoisonOp)

namespace vorn::ub {

namespace detail {
// A poison kind answers no questions: implementing the interface is the whole meaning.
struct PoisonAttrInterfaceInterfaceTraits {
  struct Concept {};
  template <typename ConcreteAttr> struct Model : Concept {};
};
} // namespace detail

// An attribute that stands for a poison value.
class OSKEL_EXPORT PoisonAttrInterface
    : public AttributeInterface<PoisonAttrInterface, detail::PoisonAttrInterfaceInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;
  // The interface value of `attr` with a table already looked up (null table: null value).
  PoisonAttrInterface(Attribute attr, const Concept *table) : AttributeInterface(attr, table) {}
  static oskel::StringRef getInterfaceKey() { return "vorn::ub::PoisonAttrInterface"; }
  template <typename ConcreteType>
  struct Trait : vorn::detail::InterfaceTraitBase<ConcreteType, PoisonAttrInterface, Trait> {
    static oskel::StringRef getTraitKey() { return "vorn::ub::PoisonAttrInterface::Trait<Empty>"; }
  };
};

// The poison constant, `#ub.poison`; one per context.
class OSKEL_EXPORT PoisonAttr
    : public AttrBase<PoisonAttr, Attribute, vorn::detail::EmptyAttributeStorage,
                      PoisonAttrInterface::Trait> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "ub.poison";
  static constexpr oskel::StringRef mnemonic = "poison";
  static PoisonAttr get(VORNContext *context);
  operator PoisonAttrInterface() const { return PoisonAttrInterface(Attribute(*this)); }
};

// `%p = ub.poison : f32`: one result of any type, whose value is the poison attribute `value`
// (printed `ub.poison <#attr> : type` when it is not `#ub.poison`).
class OSKEL_EXPORT PoisonOp
    : public Op<PoisonOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                OpTrait::OneTypedResult<Type>::Impl, OpTrait::ZeroSuccessors, OpTrait::ZeroOperands,
                OpTrait::ConstantLike, OpTrait::AlwaysSpeculatableImplTrait> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "ub.poison"; }
  static oskel::StringRef getValueAttrName() { return "value"; }

  // A null value stands for `#ub.poison`.
  static void build(OpBuilder &builder, OperationState &state, Type type,
                    PoisonAttrInterface value = {});
  static PoisonOp create(OpBuilder &builder, Location location, Type type,
                         PoisonAttrInterface value);

  PoisonAttrInterface getValue();

  oskel::LogicalResult verify();
  OpFoldResult fold(oskel::ArrayRef<Attribute> operands);
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

// Namespace "ub". parseAttribute reads the part after `#ub.`.
class OSKEL_EXPORT UBDialect : public Dialect {
public:
  explicit UBDialect(VORNContext *context);
  ~UBDialect() override;
  static oskel::StringRef getDialectNamespace() { return "ub"; }

  Attribute parseAttribute(AsmParser &parser, Type type) const override;
  void printAttribute(Attribute attr, AsmPrinter &printer) const override;
  // A poison operation for a poison attribute; null for anything else.
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override;
};

} // namespace vorn::ub
