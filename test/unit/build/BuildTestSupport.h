// Shared fixture of the builder tests: a context with the math dialect, block arguments of any
// type as operands, a detached builder whose created operations are destroyed with the fixture,
// and readers of the record that a state holds.
#pragma once

#include <math_dialect/MathDialect.h>
#include <math_dialect/MathOps.h>

#include <vorn/Block.h>
#include <vorn/Builders.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Context.h>
#include <vorn/Location.h>
#include <vorn/Operation.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace vorn::math::testing {

// Operations passed to keep or keepRaw belong to the fixture from then on, so a test must not
// erase them itself. Those it does not pass on remain the test's own to clean up.
class BuildFixture : public ::testing::Test {
protected:
  BuildFixture() : Builder(&Context) { Context.getOrLoadDialect<MathDialect>(); }
  ~BuildFixture() override {
    // Newest first, so an operation that uses an earlier one's result goes before the operation
    // that defines it. This runs before the members are destroyed, while the arguments and the
    // context that the operations refer to still exist.
    for (auto it = Created.rbegin(); it != Created.rend(); ++it)
      (*it)->destroy();
  }

  Location loc() { return UnknownLoc::get(&Context); }
  Location fileLoc(unsigned line) { return FileLineColLoc::get(&Context, "b.vorn", line, 1); }
  OperationState fresh(oskel::StringRef name) { return OperationState(loc(), name); }

  Type f16() { return Float16Type::get(&Context); }
  Type f32() { return Float32Type::get(&Context); }
  Type f64() { return Float64Type::get(&Context); }
  Type i1() { return IntegerType::get(&Context, 1); }
  Type i32() { return IntegerType::get(&Context, 32); }
  Type vec(std::initializer_list<std::int64_t> shape, Type element) {
    return VectorType::get(oskel::ArrayRef<std::int64_t>(shape.begin(), shape.size()), element);
  }
  Type tensor(std::initializer_list<std::int64_t> shape, Type element) {
    return RankedTensorType::get(oskel::ArrayRef<std::int64_t>(shape.begin(), shape.size()),
                                 element);
  }
  // Appends a new argument at each call, so two calls with the same type give two distinct values.
  Value arg(Type type) { return Args.addArgument(type, loc()); }

  arith::FastMathFlagsAttr flags(arith::FastMathFlags value) {
    return arith::FastMathFlagsAttr::get(&Context, value);
  }
  arith::RoundingModeAttr mode(arith::RoundingMode value) {
    return arith::RoundingModeAttr::get(&Context, value);
  }

  // Gives null when the state holds no record. The state keeps the record behind an untyped
  // pointer, so the type id is compared before the cast. The result points at the state's own
  // record, not at a copy.
  template <typename OpT> typename OpT::Properties *recordOf(OperationState &state) {
    if (!state.hasProperties())
      return nullptr;
    EXPECT_EQ(state.propertiesId, TypeID::get<typename OpT::Properties>());
    return static_cast<typename OpT::Properties *>(state.properties);
  }
  std::vector<Type> typesOf(const OperationState &state) {
    return std::vector<Type>(state.types.begin(), state.types.end());
  }
  std::vector<Value> operandsOf(const OperationState &state) {
    return std::vector<Value>(state.operands.begin(), state.operands.end());
  }
  // A null result is passed through unrecorded, so a test can wrap a create call directly and
  // assert on what comes back.
  template <typename OpT> OpT keep(OpT op) {
    if (op)
      Created.push_back(op.getOperation());
    return op;
  }
  // Records without a null check, so the pointer must be a real operation.
  void keepRaw(Operation *op) { Created.push_back(op); }

  // Declared first because the builder is constructed from it, and so destroyed last, after the
  // arguments and the builder.
  VORNContext Context;
  Block Args;
  OpBuilder Builder;
  std::vector<Operation *> Created;
};

} // namespace vorn::math::testing
