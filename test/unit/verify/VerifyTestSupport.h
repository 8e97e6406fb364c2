// Shared fixture of the math verification tests: a context with the math dialect, block
// arguments of any type to use as operands, operations created by name, and captured diagnostics.
#pragma once

#include <math_dialect/MathDialect.h>
#include <math_dialect/MathOps.h>

#include <vorn/Block.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Context.h>
#include <vorn/Diagnostics.h>
#include <vorn/Location.h>
#include <vorn/Operation.h>

#include <oskel/raw_ostream.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vorn::math::testing {

// Gives each test its own context with the math dialect loaded, creates the operations to verify
// and gathers the text of reported diagnostics. make turns each operand type into a new argument
// of the Args block, creates the operation and records it in Created; makeAs wraps the same result
// in an op class. A diagnostic reported during verification reaches the handler, which appends it
// to Messages, and the fixture never empties that vector. text and prefix build the strings that
// tests compare with it.
class MathFixture : public ::testing::Test {
protected:
  MathFixture()
      : Handler(&Context, [this](Diagnostic &diag) {
          Messages.push_back(diag.str());
          return oskel::success();
        }) {
    // Done in the body, when all members exist: Messages is declared after Handler, so the handler
    // must not be called while Handler itself is being constructed.
    Context.getOrLoadDialect<MathDialect>();
  }
  ~MathFixture() override {
    // Destructor bodies run before members are destroyed, so the operations go while Args, whose
    // arguments are their operands, and Context are still alive.
    for (auto it = Created.rbegin(); it != Created.rend(); ++it)
      (*it)->destroy();
  }

  Location loc() { return UnknownLoc::get(&Context); }
  Type f16() { return Float16Type::get(&Context); }
  Type f32() { return Float32Type::get(&Context); }
  Type f64() { return Float64Type::get(&Context); }
  Type i1() { return IntegerType::get(&Context, 1); }
  Type i8() { return IntegerType::get(&Context, 8); }
  Type i32() { return IntegerType::get(&Context, 32); }
  Type si32() { return IntegerType::get(&Context, 32, IntegerType::Signed); }
  Type ui32() { return IntegerType::get(&Context, 32, IntegerType::Unsigned); }
  Type si1() { return IntegerType::get(&Context, 1, IntegerType::Signed); }
  Type ui1() { return IntegerType::get(&Context, 1, IntegerType::Unsigned); }
  Type index() { return IndexType::get(&Context); }
  Type vec(std::initializer_list<std::int64_t> shape, Type element) {
    return VectorType::get(oskel::ArrayRef<std::int64_t>(shape.begin(), shape.size()), element);
  }
  Type tensor(std::initializer_list<std::int64_t> shape, Type element) {
    return RankedTensorType::get(oskel::ArrayRef<std::int64_t>(shape.begin(), shape.size()),
                                 element);
  }
  Type unranked(Type element) { return UnrankedTensorType::get(element); }
  Type buffer(std::initializer_list<std::int64_t> shape, Type element) {
    return BufferType::get(oskel::ArrayRef<std::int64_t>(shape.begin(), shape.size()), element);
  }

  // Adds a new argument on each call, so two operands of equal type are still distinct values.
  Value arg(Type type) { return Args.addArgument(type, loc()); }

  // A detached operation named `name` with fresh operands of the given types and the given
  // result types; destroyed with the fixture.
  Operation *make(oskel::StringRef name, std::vector<Type> operandTypes,
                  std::vector<Type> resultTypes, unsigned regions = 0) {
    OperationState state(loc(), name);
    for (Type type : operandTypes)
      state.addOperands(arg(type));
    state.addTypes(oskel::ArrayRef<Type>(resultTypes.data(), resultTypes.size()));
    for (unsigned i = 0; i < regions; ++i)
      state.addRegion();
    Operation *op = Operation::create(state);
    // The destructor destroys whatever is recorded here, so a test must not destroy the operation
    // itself.
    Created.push_back(op);
    return op;
  }
  template <typename OpT>
  OpT makeAs(std::vector<Type> operandTypes, std::vector<Type> resultTypes) {
    return OpT(make(OpT::getOperationName(), std::move(operandTypes), std::move(resultTypes)));
  }

  // How the framework writes a type into a diagnostic.
  static std::string text(Type type) {
    std::string out;
    oskel::raw_string_ostream os(out);
    DiagnosticArgument(type).print(os);
    os.flush();
    return out;
  }
  static std::string prefix(oskel::StringRef name) { return "'" + name.str() + "' op "; }

  // Members are destroyed in reverse order of declaration, so Context has to stay first to outlive
  // the handler and the block.
  VORNContext Context;
  ScopedDiagnosticHandler Handler;
  Block Args;
  std::vector<Operation *> Created;
  std::vector<std::string> Messages;
};

} // namespace vorn::math::testing
