// The fn dialect: the containers that give IR files a place for operations and values: the
// module (`fn.module`, implicit around the bare operations of a file), the function
// (`fn.func @f(%x: f32) -> f32 { ... }`) and its terminator (`fn.return %r : f32`).
#pragma once

#include <vorn/Dialect.h>
#include <vorn/OpDefinition.h>

namespace vorn::fn {
class FnDialect;
class ModuleOp;
class FuncOp;
class ReturnOp;
} // namespace vorn::fn
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::fn::FnDialect)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::fn::ModuleOp)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::fn::FuncOp)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::fn::ReturnOp)

namespace vorn::fn {

// `fn.module attributes {...} { ops }`: one region of one block without arguments and without
// terminator.
class OSKEL_EXPORT ModuleOp
    : public Op<ModuleOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::ZeroOperands, OpTrait::NoTerminator, OpTrait::IsolatedFromAbove> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "fn.module"; }

  static void build(OpBuilder &builder, OperationState &state);
  // A module with an empty body, in no block; the caller owns it (Operation::destroy).
  static ModuleOp create(Location location);

  Region &getBodyRegion() { return getOperation()->getRegion(0); }
  Block *getBody() { return &getBodyRegion().front(); }

  oskel::LogicalResult verify();
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

// `fn.func @name(%a: T, ...) -> R attributes {...} { body }`: a named function whose body's
// entry block takes the arguments of its function type `function_type`; the name is
// `sym_name`.
class OSKEL_EXPORT FuncOp
    : public Op<FuncOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::ZeroOperands, OpTrait::IsolatedFromAbove> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "fn.func"; }
  static oskel::StringRef getSymNameAttrName() { return "sym_name"; }
  static oskel::StringRef getFunctionTypeAttrName() { return "function_type"; }

  // The body gets an entry block with one argument per input, at `state.location`.
  static void build(OpBuilder &builder, OperationState &state, oskel::StringRef name,
                    FunctionType type);

  oskel::StringRef getSymName();
  // Null when the attribute is missing or not a function type.
  FunctionType getFunctionType();
  Region &getBody() { return getOperation()->getRegion(0); }
  Block *getEntryBlock() { return getBody().empty() ? nullptr : &getBody().front(); }

  oskel::LogicalResult verify();
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

// `fn.return %a, %b : T, U`: ends a function's block, returning values of its result types.
class OSKEL_EXPORT ReturnOp
    : public Op<ReturnOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::VariadicOperands, OpTrait::IsTerminator> {
public:
  using Op::Op;
  static oskel::StringRef getOperationName() { return "fn.return"; }

  static void build(OpBuilder &builder, OperationState &state, ValueRange operands = {});

  oskel::LogicalResult verify();
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

// Namespace "fn".
class OSKEL_EXPORT FnDialect : public Dialect {
public:
  explicit FnDialect(VORNContext *context);
  ~FnDialect() override;
  static oskel::StringRef getDialectNamespace() { return "fn"; }
};

} // namespace vorn::fn
