// Small test dialect for the IR core tests: a constant, a unary elementwise op with a properties
// record, an op with a region, and a terminator-free container.
#pragma once

#include <vorn/IR.h>

namespace testir {

using namespace vorn;

// Properties of AddOneOp: one optional attribute.
struct AddOneProperties {
  Attribute tag;
  friend bool operator==(const AddOneProperties &a, const AddOneProperties &b) {
    return a.tag == b.tag;
  }
};

class ConstOp;
class AddOneOp;
class ContainerOp;
class SinkOp;
class EchoOp;
class TestDialect;
} // namespace testir

VORN_DECLARE_EXPLICIT_TYPE_ID(testir::ConstOp)
VORN_DECLARE_EXPLICIT_TYPE_ID(testir::AddOneOp)
VORN_DECLARE_EXPLICIT_TYPE_ID(testir::ContainerOp)
VORN_DECLARE_EXPLICIT_TYPE_ID(testir::SinkOp)
VORN_DECLARE_EXPLICIT_TYPE_ID(testir::EchoOp)
VORN_DECLARE_EXPLICIT_TYPE_ID(testir::TestDialect)
VORN_DECLARE_EXPLICIT_TYPE_ID(testir::AddOneProperties)

namespace testir {

// "test.const": a constant-like op holding its value in the attribute "value".
class ConstOp
    : public Op<ConstOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                OpTrait::ZeroOperands, OpTrait::ConstantLike, ConditionallySpeculatable::Trait,
                OpTrait::AlwaysSpeculatableImplTrait, MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "test.const"; }
  static void build(OpBuilder &, OperationState &state, Attribute value, Type type) {
    state.addAttribute("value", value);
    state.addTypes(type);
  }
  OpFoldResult fold(oskel::ArrayRef<Attribute>) { return getOperation()->getAttr("value"); }
};

// "test.add_one": x + 1 on integer constants; properties record with an inherent "tag".
class AddOneOp
    : public Op<AddOneOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                OpTrait::OneOperand, OpTrait::SameOperandsAndResultType, OpTrait::Elementwise,
                ConditionallySpeculatable::Trait, OpTrait::AlwaysSpeculatableImplTrait,
                MemoryEffectOpInterface::Trait, InferTypeOpInterface::Trait> {
public:
  using Op::Op;
  using Properties = AddOneProperties;
  static oskel::StringRef getOperationName() { return "test.add_one"; }
  static oskel::ArrayRef<oskel::StringRef> getAttributeNames() {
    static const oskel::StringRef names[] = {"tag"};
    return names;
  }
  static void build(OpBuilder &, OperationState &state, Value input) {
    state.addOperands(input);
    state.addTypes(input.getType());
  }
  static std::optional<Attribute> getInherentAttr(VORNContext *, const Properties &p,
                                                  oskel::StringRef name) {
    if (name == "tag")
      return p.tag;
    return std::nullopt;
  }
  static void setInherentAttr(Properties &p, oskel::StringRef name, Attribute value) {
    if (name == "tag")
      p.tag = value;
  }
  static void populateInherentAttrs(VORNContext *context, const Properties &p,
                                    NamedAttrList &attrs) {
    if (p.tag)
      attrs.append(StringAttr::get(context, "tag"), p.tag);
  }
  // The tag must be a string.
  static oskel::LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &attrs,
                                                  OperationName::EmitErrorFn emitError) {
    Attribute tag = attrs.get("tag");
    if (tag && !oskel::isa<StringAttr>(tag))
      return emitError() << "attribute 'tag' must be a string";
    return oskel::success();
  }
  static oskel::LogicalResult inferReturnTypes(VORNContext *, std::optional<Location>,
                                               ValueRange operands, DictionaryAttr, PropertyRef,
                                               RegionRange, oskel::SmallVectorImpl<Type> &types) {
    types.resize(1);
    if (operands.empty())
      return oskel::failure();
    types[0] = operands[0].getType();
    return oskel::success();
  }
  OpFoldResult fold(oskel::ArrayRef<Attribute> operands) {
    auto value = oskel::dyn_cast_or_null<IntegerAttr>(operands[0]);
    if (!value)
      return {};
    return IntegerAttr::get(value.getType(), value.getInt() + 1);
  }
};

// "test.container": one region, no results.
class ContainerOp : public Op<ContainerOp, OpTrait::OneRegion, OpTrait::ZeroResults,
                              OpTrait::ZeroSuccessors, OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "test.container"; }
};

// "test.sink": consumes any operands; has memory effects (so it is never dead).
class SinkOp : public Op<SinkOp, OpTrait::ZeroRegions, OpTrait::ZeroResults,
                         OpTrait::VariadicOperands, MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "test.sink"; }
  static void build(OpBuilder &, OperationState &state, ValueRange operands) {
    state.addOperands(operands);
  }
  void getEffects(oskel::SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
    effects.emplace_back(MemoryEffects::Effect::get<MemoryEffects::Write>());
  }
};

// "test.echo": one operand, one result; its fold answers by the "mode" attribute: "self" (its
// own result: folded in place), "operand" (the operand's value), anything else nothing.
class EchoOp : public Op<EchoOp, OpTrait::OneOperand, OpTrait::OneResult> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "test.echo"; }
  OpFoldResult fold(oskel::ArrayRef<Attribute>) {
    auto mode = getOperation()->getAttrOfType<StringAttr>("mode");
    if (mode && mode.getValue() == "self")
      return Value(getOperation()->getResult(0));
    if (mode && mode.getValue() == "operand")
      return getOperation()->getOperand(0);
    return {};
  }
};

class TestDialect : public Dialect {
public:
  explicit TestDialect(VORNContext *context);
  static oskel::StringRef getDialectNamespace() { return "test"; }
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override;
};

} // namespace testir
