// Result-type inference of every family, its list resizing and silent failures, the
// inferred-type comparison with its message, and the compatibility rule.
#include "VerifyTestSupport.h"

#include <vorn/Interfaces.h>

namespace vorn::math::testing {
namespace {

using InferenceTest = MathFixture;
using Infer = oskel::LogicalResult (*)(VORNContext *, std::optional<Location>, ValueRange,
                                       DictionaryAttr, PropertyRef, RegionRange,
                                       oskel::SmallVectorImpl<Type> &);

// Every class's static inference with its result count.
struct InferEntry {
  const char *name;
  Infer infer;
  // Shares the signature of `infer`, but its last argument is the list to compare against and is
  // left unchanged.
  Infer refine;
  // Two for classes with the two-result trait, one for the rest.
  unsigned numResults;
};
// The table is generated by expanding `MATH_OP` over the operation list, so an operation added
// there joins every test that walks this table. The family argument is not used.
std::vector<InferEntry> allInferences() {
  return {
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  {"math." Mnemonic, &Class::inferReturnTypes, &Class::refineReturnTypes,                          \
   Class::template hasTrait<OpTrait::NResults<2>::Impl>() ? 2u : 1u},
#include <math_dialect/ops.def>
  };
}

// Passes a null context and no location on purpose: inference must work from the operands alone,
// and it has no place to report a failure.
oskel::LogicalResult runInfer(Infer infer, ValueRange operands,
                              oskel::SmallVectorImpl<Type> &types) {
  return infer(nullptr, std::nullopt, operands, DictionaryAttr(), PropertyRef(), RegionRange(),
               types);
}

TEST_F(InferenceTest, NoOperandsFailsSilentlyAfterResizing) {
  for (const InferEntry &entry : allInferences()) {
    // Three entries are more than any operation here returns, so the list has to shrink: to two
    // for sincos, to one for a single-result operation. The f64 values make it visible that the
    // remaining entries were not cleared.
    oskel::SmallVector<Type, 4> types{f64(), f64(), f64()};
    EXPECT_TRUE(oskel::failed(runInfer(entry.infer, ValueRange(), types))) << entry.name;
    ASSERT_EQ(types.size(), entry.numResults) << entry.name;
    EXPECT_EQ(types[0], f64()) << entry.name << ": entries already present stay";
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(InferenceTest, NullFirstOperandFailsSilently) {
  // The range has one element, so a check of the operand count alone would let it through; the
  // value itself has to be tested for null before its type is read.
  Value values[] = {Value()};
  for (const InferEntry &entry : allInferences()) {
    oskel::SmallVector<Type, 4> types;
    EXPECT_TRUE(oskel::failed(runInfer(entry.infer, ValueRange(values), types))) << entry.name;
    // Starting from an empty list, the resize happens even though inference then fails, and the
    // new slots hold null types.
    ASSERT_EQ(types.size(), entry.numResults) << entry.name;
    EXPECT_FALSE(types[0]) << entry.name << ": an added entry is null";
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(InferenceTest, ListIsResizedToTheResultCount) {
  Value x = arg(f32());
  // The i1 entries differ from the expected f32, so a slot that was merely kept, and not written,
  // would show up. The list goes from three entries to two.
  oskel::SmallVector<Type, 4> three{i1(), i1(), i1()};
  EXPECT_TRUE(oskel::succeeded(runInfer(&SincosOp::inferReturnTypes, ValueRange(x), three)));
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0], f32());
  EXPECT_EQ(three[1], f32());

  // The opposite direction: the list grows from no entries to one.
  oskel::SmallVector<Type, 4> empty;
  EXPECT_TRUE(oskel::succeeded(runInfer(&AbsFOp::inferReturnTypes, ValueRange(x), empty)));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0], f32());
}

TEST_F(InferenceTest, EachRuleReadsOperandZeroAlone) {
  struct Row {
    Infer infer;
    std::vector<Type> operands;
    std::vector<Type> expected;
    const char *label;
  };
  // Several rows carry later operands that differ from the first. For fma, operands f16, f64, f64
  // still give f16, because agreement between operands is a matter for verification and not for
  // inference.
  const Row rows[] = {
      {&AbsFOp::inferReturnTypes, {vec({4}, f32())}, {vec({4}, f32())}, "same type"},
      {&AbsIOp::inferReturnTypes, {index()}, {index()}, "integer same type"},
      {&FPowIOp::inferReturnTypes, {f32(), i32()}, {f32()}, "fpowi takes the base's type"},
      {&FmaOp::inferReturnTypes, {f16(), f64(), f64()}, {f16()}, "later operands play no part"},
      {&IPowIOp::inferReturnTypes, {i8(), i32()}, {i8()}, "ipowi"},
      {&IsInfOp::inferReturnTypes, {vec({4, 8}, f32())}, {vec({4, 8}, i1())}, "i1 of the shape"},
      {&IsInfOp::inferReturnTypes, {f32()}, {i1()}, "scalar gives i1"},
      {&IsNaNOp::inferReturnTypes, {unranked(f64())}, {unranked(i1())}, "unranked stays"},
      {&SincosOp::inferReturnTypes, {f64()}, {f64(), f64()}, "two of the same type"},
  };
  for (const Row &row : rows) {
    // The range built below only views this storage, so the vector has to stay alive and unchanged
    // until the inference call returns.
    std::vector<Value> values;
    for (Type type : row.operands)
      values.push_back(arg(type));
    oskel::SmallVector<Type, 4> types;
    EXPECT_TRUE(oskel::succeeded(runInfer(
        row.infer, ValueRange(oskel::ArrayRef<Value>(values.data(), values.size())), types)))
        << row.label;
    // Copied into a standard vector so that one comparison covers both the length and every entry.
    EXPECT_EQ(std::vector<Type>(types.begin(), types.end()), row.expected) << row.label;
  }
}

TEST_F(InferenceTest, RefineReportsBothListsWhenALocationIsGiven) {
  Value x = arg(f32());
  // The operand is f32, so inference yields f32 and the f64 given here cannot match.
  oskel::SmallVector<Type, 4> given{f64()};
  EXPECT_TRUE(oskel::failed(AbsFOp::refineReturnTypes(
      &Context, loc(), ValueRange(x), DictionaryAttr(), PropertyRef(), RegionRange(), given)));
  ASSERT_EQ(Messages.size(), 1u);
  // The inferred list comes first and the caller's list second; swapping them would turn the
  // message's meaning around.
  EXPECT_EQ(Messages[0], "'math.absf' op inferred type(s) " + text(f32()) +
                             " are incompatible with return type(s) of operation " + text(f64()));
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0], f64()) << "the given list is never changed";
}

TEST_F(InferenceTest, RefineJoinsTwoInferredTypes) {
  Value x = arg(f32());
  // The one entry has the right type but sincos infers two, so the length alone must cause the
  // failure. The message then shows `f32, f32` against a single `f32`.
  oskel::SmallVector<Type, 4> given{f32()};
  EXPECT_TRUE(oskel::failed(SincosOp::refineReturnTypes(
      &Context, loc(), ValueRange(x), DictionaryAttr(), PropertyRef(), RegionRange(), given)));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "'math.sincos' op inferred type(s) " + text(f32()) + ", " + text(f32()) +
                             " are incompatible with return type(s) of operation " + text(f32()));
}

TEST_F(InferenceTest, RefineIsSilentWithoutLocationOrWhenInferenceFails) {
  Value x = arg(f32());
  oskel::SmallVector<Type, 4> given{f64()};
  // The same f32 against f64 mismatch as in the reporting test, but without a location the failure
  // is only returned.
  EXPECT_TRUE(oskel::failed(AbsFOp::refineReturnTypes(&Context, std::nullopt, ValueRange(x),
                                                      DictionaryAttr(), PropertyRef(),
                                                      RegionRange(), given)));
  // Here a location is present, yet inference fails first for lack of operands. That failure
  // produces no message, since there is no inferred list to print.
  EXPECT_TRUE(oskel::failed(AbsFOp::refineReturnTypes(
      &Context, loc(), ValueRange(), DictionaryAttr(), PropertyRef(), RegionRange(), given)));
  EXPECT_TRUE(Messages.empty());
}

TEST_F(InferenceTest, RefineSucceedsOnTheInferredTypes) {
  Value x = arg(vec({3}, f32()));
  for (const InferEntry &entry : allInferences()) {
    oskel::SmallVector<Type, 4> inferred;
    // Inference reads operand zero alone, so three copies of one f32 vector serve every operation,
    // including the integer ones; the element type is not checked at this stage.
    Value values[] = {x, x, x};
    ASSERT_TRUE(oskel::succeeded(runInfer(entry.infer, ValueRange(values), inferred)));
    // Feeding the inferred list straight back must be accepted, which ties the two functions of
    // each class together.
    EXPECT_TRUE(oskel::succeeded(entry.refine(&Context, loc(), ValueRange(values), DictionaryAttr(),
                                              PropertyRef(), RegionRange(), inferred)))
        << entry.name;
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(InferenceTest, CompatibilityIsSameLengthAndIdentity) {
  // `a` and `b` are separate arrays with equal entries, so contents must be compared and not
  // addresses. `c` differs only in its second entry, and `d` is a prefix of `a`, which shows that
  // a matching start is not enough.
  Type a[] = {f32(), i1()};
  Type b[] = {f32(), i1()};
  Type c[] = {f32(), f32()};
  Type d[] = {f32()};
  EXPECT_TRUE(AbsFOp::isCompatibleReturnTypes(TypeRange(), TypeRange()));
  EXPECT_TRUE(AbsFOp::isCompatibleReturnTypes(TypeRange(a), TypeRange(b)));
  EXPECT_FALSE(AbsFOp::isCompatibleReturnTypes(TypeRange(a), TypeRange(c)));
  EXPECT_FALSE(AbsFOp::isCompatibleReturnTypes(TypeRange(a), TypeRange(d)));
  EXPECT_FALSE(AbsFOp::isCompatibleReturnTypes(TypeRange(d), TypeRange()));
}

TEST_F(InferenceTest, RegionVerificationIsTheInferredTypeCheck) {
  struct Row {
    const char *name;
    std::vector<Type> operands, results;
    bool ok;
  };
  // The failing rows cover a wrong element type, a lost vector shape and a result that follows the
  // second operand, i32, instead of the base, f32.
  const Row rows[] = {
      {"math.absf", {f32()}, {f32()}, true},
      {"math.absf", {f32()}, {f64()}, false},
      {"math.isnan", {vec({2}, f32())}, {vec({2}, i1())}, true},
      {"math.isnan", {vec({2}, f32())}, {i1()}, false},
      {"math.sincos", {f32()}, {f32(), f32()}, true},
      {"math.fpowi", {f32(), i32()}, {i32()}, false},
  };
  for (const Row &row : rows) {
    // Messages are cleared before each of the two checks and copied in between, so each list holds
    // the output of one call only.
    Messages.clear();
    Operation *op = make(row.name, row.operands, row.results);
    oskel::LogicalResult region = op->getName().verifyRegionInvariants(op);
    std::vector<std::string> fromHook = Messages;
    Messages.clear();
    oskel::LogicalResult direct = vorn::detail::verifyInferredResultTypes(op);
    EXPECT_EQ(oskel::succeeded(region), row.ok) << row.name;
    EXPECT_EQ(oskel::succeeded(direct), row.ok) << row.name;
    // Equal messages, and not just equal outcomes, show that the registered hook performs the same
    // check as the direct call.
    EXPECT_EQ(fromHook, Messages) << row.name;
    EXPECT_EQ(fromHook.size(), row.ok ? 0u : 1u) << row.name;
  }
}

} // namespace
} // namespace vorn::math::testing
