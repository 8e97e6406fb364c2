// The module, function and return operations: construction and the verifier's answers.
#include "DialectTestSupport.h"

namespace vorn::testing {
namespace {

using namespace vorn::fn;

// Builds module, function and return operations with the fixture's builder, runs the verifier on
// them and compares its answer with the exact diagnostic text. makeFunc creates a function at the
// builder's current insertion point, and addReturn then closes its entry block. Bad IR is made by
// damaging a well-built function, or from a raw OperationState where the typed builder would fill
// in what the test wants absent. Functions that fail are mostly erased again before the next case.
class Functions : public DialectTest {
public:
  // The entry block and its arguments come from the FuncOp builder; nothing here adds them, yet
  // the tests use getEntryBlock() straight away.
  FuncOp makeFunc(oskel::StringRef name, std::vector<Type> inputs, std::vector<Type> results) {
    return builder.create<FuncOp>(loc, name, FunctionType::get(&context, inputs, results));
  }
  // Appends `fn.return` of `values` to the function's entry block.
  ReturnOp addReturn(FuncOp func, std::vector<Value> values) {
    // Restores the caller's insertion point on return. Without it the next makeFunc would place
    // its function inside this one, after the return.
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(func.getEntryBlock());
    return builder.create<ReturnOp>(loc, ValueRange(values));
  }
};

TEST_F(Functions, ModuleStartsWithOneEmptyBlock) {
  // This module is placed in no block, so the test has to destroy it itself at the end.
  ModuleOp fresh = ModuleOp::create(loc);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh.getBodyRegion().hasOneBlock());
  EXPECT_TRUE(fresh.getBody()->empty());
  EXPECT_EQ(fresh.getBody()->getNumArguments(), 0u);
  EXPECT_TRUE(oskel::succeeded(verify(fresh.getOperation())));
  // The trait is what lets the empty block pass the verification above, since it holds no
  // terminator.
  EXPECT_TRUE(fresh.getOperation()->getName().hasTrait<OpTrait::NoTerminator>());
  fresh.getOperation()->destroy();
}

TEST_F(Functions, ModuleCreationLoadsItsDialect) {
  // No dialect is loaded into this context by the test, and create receives it only through the
  // location, so a loaded FnDialect must come from create itself.
  VORNContext other;
  ModuleOp fresh = ModuleOp::create(UnknownLoc::get(&other));
  ASSERT_TRUE(fresh);
  EXPECT_NE(other.getLoadedDialect<FnDialect>(), nullptr);
  fresh.getOperation()->destroy();
}

TEST_F(Functions, FunctionReturningItsArgumentVerifies) {
  Type f32 = builder.getF32Type();
  FuncOp func = makeFunc("id", {f32}, {f32});
  ASSERT_TRUE(func);
  EXPECT_EQ(func.getSymName(), "id");
  EXPECT_EQ(func.getFunctionType(), FunctionType::get(&context, {f32}, {f32}));
  ASSERT_NE(func.getEntryBlock(), nullptr);
  ASSERT_EQ(func.getEntryBlock()->getNumArguments(), 1u);
  addReturn(func, {func.getEntryBlock()->getArgument(0)});
  // Verifying the enclosing module reaches the function and its return as nested operations.
  EXPECT_TRUE(oskel::succeeded(verify(module.getOperation())));
}

TEST_F(Functions, ReturnOfConstantsFromSeveralResults) {
  Type f32 = builder.getF32Type(), i1 = builder.getI1Type();
  FuncOp func = makeFunc("pair", {}, {f32, i1});
  // The constant and the poison go to the end of the entry block first; addReturn then appends
  // after them, so both values are defined before the return uses them.
  OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointToEnd(func.getEntryBlock());
  auto c = arith::ConstantOp::materialize(builder, FloatAttr::get(f32, 2.0), f32, loc);
  auto p = ub::PoisonOp::create(builder, loc, i1, ub::PoisonAttr::get(&context));
  addReturn(func, {c.getOperation()->getResult(0), p.getOperation()->getResult(0)});
  EXPECT_TRUE(oskel::succeeded(verify(module.getOperation())));
}

// One faulty return from a function that takes (f32, i32) and returns f32. Index 0 therefore has
// the right type and index 1 the wrong one: {0, 0} is wrong in count alone, {1} in type alone.
struct ReturnMismatch {
  const char *what;
  std::vector<int> returned; // indices into the function's arguments
  const char *message;
};

TEST_F(Functions, ReturnMustMatchTheSignature) {
  const ReturnMismatch rows[] = {
      {"too few", {}, "'fn.return' op has 0 operands, but the enclosing function returns 1 values"},
      {"too many",
       {0, 0},
       "'fn.return' op has 2 operands, but the enclosing function returns 1 values"},
      {"wrong type",
       {1},
       "'fn.return' op operand 0 has type i32, but the enclosing function returns f32"},
  };
  for (const ReturnMismatch &row : rows) {
    SCOPED_TRACE(row.what);
    FuncOp func =
        makeFunc("f", {builder.getF32Type(), builder.getI32Type()}, {builder.getF32Type()});
    std::vector<Value> values;
    for (int index : row.returned)
      values.push_back(func.getEntryBlock()->getArgument(unsigned(index)));
    addReturn(func, values);
    // Opened after the function is complete, so the log covers the verification of this row.
    DiagnosticLog log(&context);
    EXPECT_TRUE(oskel::failed(verify(func.getOperation())));
    EXPECT_EQ(log.only(), row.message);
    // Every row builds a function named "f", so the rejected one is removed before the next is
    // made.
    func.getOperation()->erase();
  }
}

TEST_F(Functions, ReturnOutsideAFunctionIsRejected) {
  DiagnosticLog log(&context);
  // Created at the fixture's own insertion point with no makeFunc before it, so no function
  // encloses the return.
  ReturnOp ret = builder.create<ReturnOp>(loc, ValueRange());
  EXPECT_TRUE(oskel::failed(verify(ret.getOperation())));
  EXPECT_EQ(log.only(), "'fn.return' op expects its parent to be 'fn.func'");
}

TEST_F(Functions, EntryBlockMustTakeTheInputs) {
  Type f32 = builder.getF32Type(), i32 = builder.getI32Type();
  {
    FuncOp func = makeFunc("extra", {f32}, {});
    // The function type still lists one input while the block now has two arguments. The empty
    // return matches the empty result list, so the argument count is the one fault.
    func.getEntryBlock()->addArgument(f32, loc);
    addReturn(func, {});
    DiagnosticLog log(&context);
    EXPECT_TRUE(oskel::failed(verify(func.getOperation())));
    EXPECT_EQ(log.only(),
              "'fn.func' op entry block has 2 arguments, but the function type has 1 inputs");
    func.getOperation()->erase();
  }
  {
    FuncOp func = makeFunc("retyped", {f32}, {});
    // Replacing the attribute does not touch the entry block: its argument stays f32 while the
    // type now says i32.
    func.getOperation()->setAttr("function_type",
                                 TypeAttr::get(FunctionType::get(&context, {i32}, {})));
    addReturn(func, {});
    DiagnosticLog log(&context);
    EXPECT_TRUE(oskel::failed(verify(func.getOperation())));
    EXPECT_EQ(log.only(),
              "'fn.func' op entry block argument 0 has type f32, but the function type says i32");
    func.getOperation()->erase();
  }
}

TEST_F(Functions, MissingNameOrTypeIsRejected) {
  {
    // A raw state skips the FuncOp builder, which takes the name and type as parameters, so each
    // of the three cases can leave out or spoil one part.
    OperationState state(loc, FuncOp::getOperationName());
    state.addAttribute("function_type", TypeAttr::get(FunctionType::get(&context, {}, {})));
    state.addRegion()->emplaceBlock();
    Operation *op = builder.create(state);
    DiagnosticLog log(&context);
    EXPECT_TRUE(oskel::failed(verify(op)));
    EXPECT_EQ(log.only(), "'fn.func' op requires a string attribute 'sym_name'");
  }
  {
    OperationState state(loc, FuncOp::getOperationName());
    state.addAttribute("sym_name", StringAttr::get(&context, "g"));
    // The attribute is present but holds f32 instead of a function type, and gets the same message
    // as a missing one.
    state.addAttribute("function_type", TypeAttr::get(builder.getF32Type()));
    state.addRegion()->emplaceBlock();
    Operation *op = builder.create(state);
    DiagnosticLog log(&context);
    EXPECT_TRUE(oskel::failed(verify(op)));
    EXPECT_EQ(log.only(), "'fn.func' op requires a function type attribute 'function_type'");
  }
  {
    OperationState state(loc, FuncOp::getOperationName());
    state.addAttribute("sym_name", StringAttr::get(&context, "h"));
    state.addAttribute("function_type", TypeAttr::get(FunctionType::get(&context, {}, {})));
    // The region is there but has no block, which counts as having no body.
    state.addRegion();
    Operation *op = builder.create(state);
    DiagnosticLog log(&context);
    EXPECT_TRUE(oskel::failed(verify(op)));
    EXPECT_EQ(log.only(), "'fn.func' op requires a body");
  }
}

TEST_F(Functions, BuiltWithoutATypeIsReportedNotCrashed) {
  // Opened before the function is built, so that construction with the null type is covered as
  // well as verification.
  DiagnosticLog log(&context);
  FuncOp func = builder.create<FuncOp>(loc, "untyped", FunctionType());
  ASSERT_TRUE(func);
  EXPECT_FALSE(func.getFunctionType());
  EXPECT_TRUE(oskel::failed(verify(func.getOperation())));
  EXPECT_EQ(log.only(), "'fn.func' op requires a function type attribute 'function_type'");
}

TEST_F(Functions, ModuleWithBlockArgumentsIsRejected) {
  ModuleOp fresh = ModuleOp::create(loc);
  // The one-block body stays, so the added argument is the only thing that breaks the module's
  // rule.
  fresh.getBody()->addArgument(builder.getF32Type(), loc);
  DiagnosticLog log(&context);
  EXPECT_TRUE(oskel::failed(verify(fresh.getOperation())));
  EXPECT_EQ(log.only(), "'fn.module' op expects a body of one block without arguments");
  fresh.getOperation()->destroy();
}

} // namespace
} // namespace vorn::testing
