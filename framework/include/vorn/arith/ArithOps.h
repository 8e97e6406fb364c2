// The arith dialect's operations: `arith.constant`, the constant of an integer, index or float
// scalar or of a vector or ranked tensor of those.
#pragma once

#include <vorn/Interfaces.h>
#include <vorn/OpDefinition.h>
#include <vorn/arith/ArithAttributes.h>

namespace vorn::arith {
class ConstantOp;
}
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::arith::ConstantOp)

namespace vorn::arith {

// `%c = arith.constant 1.5 : f32`: one result whose value is the typed attribute `value`, of the
// result's type. The value is kept in the operation's attribute dictionary. It has no memory
// effects, so a constant left without uses is dead.
class OSKEL_EXPORT ConstantOp
    : public Op<ConstantOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                OpTrait::OneTypedResult<Type>::Impl, OpTrait::ZeroSuccessors, OpTrait::ZeroOperands,
                OpTrait::ConstantLike, OpTrait::AlwaysSpeculatableImplTrait,
                MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "arith.constant"; }
  static oskel::StringRef getValueAttrName() { return "value"; }

  static void build(OpBuilder &builder, OperationState &state, TypedAttr value);
  static void build(OpBuilder &builder, OperationState &state, Type type, TypedAttr value);

  // Whether `value` and `type` make a constant: the value is a float, integer (boolean included)
  // or dense elements attribute whose type is `type`, and `type` is an integer, index or float
  // scalar or a vector or ranked tensor of those.
  static bool isBuildableWith(Attribute value, Type type);
  // Makes the constant at the builder's insertion point, or returns null when
  // isBuildableWith(value, type) does not hold.
  static ConstantOp materialize(OpBuilder &builder, Attribute value, Type type, Location loc);

  TypedAttr getValue();

  oskel::LogicalResult verify();
  OpFoldResult fold(oskel::ArrayRef<Attribute> operands);
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

} // namespace vorn::arith
