// The math dialect's construction, registration, hook tables, trait queries, fold routing and
// result names.
#include "MathTestSupport.h"

#include <vorn/Dialect.h>
#include <vorn/arith/ArithDialect.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <set>

using namespace vorn;
using namespace vorn::math;
using math_test::MathContext;

namespace {

// Turns the text of a trait or interface key into the identity that hasTrait and
// hasPromisedInterface expect, so a test can ask about a type by its spelling alone. The spelling
// must match the key exactly, including the "<Empty>" argument on trait keys.
TypeID keyID(oskel::StringRef key) {
  return vorn::detail::FallbackTypeIDResolver::registerImplicitTypeID(key);
}

// The first assertion guards the test's meaning: if arith were loaded with the bare context,
// finding it afterwards would say nothing about the math dialect.
TEST(MathDialectLoad, LoadsArithWhenAbsent) {
  VORNContext ctx;
  ASSERT_EQ(ctx.getLoadedDialect("arith"), nullptr);
  ctx.getOrLoadDialect<MathDialect>();
  EXPECT_NE(ctx.getLoadedDialect("arith"), nullptr);
  EXPECT_NE(ctx.getLoadedDialect("math"), nullptr);
}

// The two pointers are compared, not just checked for presence, so replacing the loaded arith with
// a new instance would fail here.
TEST(MathDialectLoad, KeepsTheArithAlreadyPresent) {
  VORNContext ctx;
  Dialect *arith = ctx.getOrLoadDialect<arith::ArithDialect>();
  ctx.getOrLoadDialect<MathDialect>();
  EXPECT_EQ(ctx.getLoadedDialect("arith"), arith);
}

// Covers the re-entrant case: math is loaded from inside the factory that is still building arith.
// A request for arith made by math at that point would enter the same factory again, which the
// call counter would show as 2.
TEST(MathDialectLoad, MakesNoRequestWhileArithIsLoading) {
  VORNContext ctx;
  int arithFactoryCalls = 0;
  bool arithLoadingSeen = false;
  // The factory form of the call is used because it gives the test a point in time at which arith
  // is marked as loading but does not exist yet.
  ctx.getOrLoadDialect("arith", TypeID::get<arith::ArithDialect>(), [&] {
    ++arithFactoryCalls;
    arithLoadingSeen = ctx.isDialectLoading("arith");
    ctx.getOrLoadDialect<MathDialect>();
    // The arith object is created after the nested math load has returned, so math's whole setup
    // has to work without an arith instance.
    return std::unique_ptr<Dialect>(new arith::ArithDialect(&ctx));
  });
  EXPECT_TRUE(arithLoadingSeen);
  EXPECT_EQ(arithFactoryCalls, 1);
  // Fatal on failure, since the pointer is dereferenced below. The remaining checks show that the
  // nested route leaves math complete: operations, inliner and the one promised interface.
  ASSERT_NE(ctx.getLoadedDialect("math"), nullptr);
  for (const auto &row : math_test::allOps())
    EXPECT_TRUE(RegisteredOperationName::lookup(row.opName, &ctx).has_value()) << row.opName;
  EXPECT_NE(ctx.getLoadedDialect("math")->getRegisteredInterface<DialectInlinerInterface>(),
            nullptr);
  EXPECT_EQ(ctx.getLoadedDialect("math")->getNumPromisedInterfaces(), 1u);
}

// Two separate properties are checked. Order is compared through OpClassNames, while the names in
// the context go into a sorted set, which says nothing about order. The expected list is in plain
// character order, so "Atan2Op" precedes "AtanOp" ('2' sorts before 'O') and "FPowIOp" precedes
// "FloorOp" ('P' before 'l').
TEST(MathDialectLoad, RegistersTheFortySixOperationsInClassOrder) {
  // The registration order as the dialect's documentation gives it.
  const std::vector<std::string> expected = {"AbsFOp",
                                             "AbsIOp",
                                             "AcosOp",
                                             "AcoshOp",
                                             "AsinOp",
                                             "AsinhOp",
                                             "Atan2Op",
                                             "AtanOp",
                                             "AtanhOp",
                                             "CbrtOp",
                                             "CeilOp",
                                             "ClampFOp",
                                             "CopySignOp",
                                             "CosOp",
                                             "CoshOp",
                                             "CountLeadingZerosOp",
                                             "CountTrailingZerosOp",
                                             "CtPopOp",
                                             "ErfOp",
                                             "ErfcOp",
                                             "Exp2Op",
                                             "ExpM1Op",
                                             "ExpOp",
                                             "FPowIOp",
                                             "FloorOp",
                                             "FmaOp",
                                             "IPowIOp",
                                             "IsFiniteOp",
                                             "IsInfOp",
                                             "IsNaNOp",
                                             "IsNormalOp",
                                             "Log10Op",
                                             "Log1pOp",
                                             "Log2Op",
                                             "LogOp",
                                             "PowFOp",
                                             "RoundEvenOp",
                                             "RoundOp",
                                             "RsqrtOp",
                                             "SinOp",
                                             "SincosOp",
                                             "SinhOp",
                                             "SqrtOp",
                                             "TanOp",
                                             "TanhOp",
                                             "TruncOp"};
  std::vector<std::string> actual;
  for (std::string_view name : math::detail::OpClassNames)
    actual.emplace_back(name);
  EXPECT_EQ(actual, expected);

  MathContext m;
  std::set<std::string> registered;
  // The context also holds the operations of other dialects, arith among them, so the names are
  // filtered by namespace before they are counted.
  for (const RegisteredOperationName &name : m.ctx()->getRegisteredOperations())
    if (name.getDialectNamespace() == "math")
      registered.insert(name.getStringRef().str());
  // The size rules out extra operations and the loop below rules out missing ones.
  EXPECT_EQ(registered.size(), 46u);
  for (const auto &row : math_test::allOps())
    EXPECT_TRUE(registered.count(row.opName)) << row.opName;
}

TEST(MathDialectLoad, EachNameCarriesItsClassIdentity) {
  MathContext m;
// Each row of ops.def expands to one expectation, which ties the row's operation name to the C++
// class in the same row. A name registered under a neighbouring class would pass the name checks
// above but fail here.
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  EXPECT_EQ(m.name("math." Mnemonic).getTypeID(), TypeID::get<Class>()) << #Class;
#include <math_dialect/ops.def>
}

// The count and the lookup are both needed: the count alone would accept a different interface,
// and the lookup alone would accept additional promises.
TEST(MathDialectLoad, PromisesExactlyTheLoweringInterface) {
  MathContext m;
  Dialect *math = m.ctx()->getLoadedDialect("math");
  EXPECT_EQ(math->getNumPromisedInterfaces(), 1u);
  EXPECT_TRUE(math->hasPromisedInterface(TypeID::get<MathDialect>(),
                                         keyID("vorn::ConvertToOSKELPatternInterface")));
}

// Makes destruction of the dialect observable by bumping a counter owned by the test. The counter
// is held by reference, so it has to outlive the context that owns the dialect.
class CountingMathDialect : public MathDialect {
public:
  CountingMathDialect(VORNContext *ctx, int &destroyed) : MathDialect(ctx), Destroyed(destroyed) {}
  ~CountingMathDialect() override { ++Destroyed; }

private:
  int &Destroyed;
};

TEST(MathDialectLoad, ContextDestroysDialectAndInlinerOnce) {
  // Taken as a baseline because the count is not tied to one context; the checks below compare
  // against it rather than against fixed numbers.
  int before = math::detail::getLiveInlinerInterfaceCount();
  int destroyed = 0;
  {
    VORNContext ctx;
    // The subclass is registered under MathDialect's own identity and the "math" namespace, so the
    // context treats it as the math dialect and owns it through the returned pointer.
    ctx.getOrLoadDialect("math", TypeID::get<MathDialect>(), [&] {
      return std::unique_ptr<Dialect>(new CountingMathDialect(&ctx, destroyed));
    });
    EXPECT_EQ(math::detail::getLiveInlinerInterfaceCount(), before + 1);
    EXPECT_EQ(destroyed, 0);
  }
  // Read after the inner block has closed and the context is gone. A value of 0 would mean a leak
  // and 2 a double destruction; the inliner count returning to the baseline shows the same for the
  // interface object.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(math::detail::getLiveInlinerInterfaceCount(), before);
}

// The three overloads of isLegalToInline are told apart by their arguments. The one taking an
// operation and a target region accepts; the ones taking a call with its callable, or two regions,
// refuse.
TEST(MathInliner, AnyMathOperationIntoAnyRegion) {
  MathContext m;
  const auto *inliner =
      m.ctx()->getLoadedDialect("math")->getRegisteredInterface<DialectInlinerInterface>();
  ASSERT_NE(inliner, nullptr);
  Region dest, src;
  IRMapping mapping;
  for (const auto &row : math_test::allOps()) {
    // Each operation gets one f32 operand and one result whatever its real signature is. That
    // works because create does not verify, and it shows that the answer does not depend on the
    // operation being well formed.
    Operation *op = m.create(row.opName, m.f32(), 1, 1);
    EXPECT_TRUE(inliner->isLegalToInline(op, &dest, true, mapping)) << row.opName;
    EXPECT_TRUE(inliner->isLegalToInline(op, &dest, false, mapping)) << row.opName;
    // A null target region is accepted too, so the hook must not dereference the region it is
    // given.
    EXPECT_TRUE(inliner->isLegalToInline(op, nullptr, false, mapping)) << row.opName;
  }
  Operation *call = m.create("math.absf", m.f32(), 1, 1);
  Operation *callable = m.create("math.sqrt", m.f32(), 1, 1);
  EXPECT_FALSE(inliner->isLegalToInline(call, callable, true));
  EXPECT_FALSE(inliner->isLegalToInline(call, callable, false));
  EXPECT_FALSE(inliner->isLegalToInline(&dest, &src, true, mapping));
  EXPECT_FALSE(inliner->isLegalToInline(&dest, &src, false, mapping));
}

// Table B: the rows of the trait table that each family's list holds.
const std::map<std::string, std::set<int>> &familyTraitRows() {
  // The sets hold row numbers of TraitKeys.def. Most families differ in a few rows: UnaryInt is
  // UnaryFloat without 10 and 14, FloatClassify is UnaryFloat without 12, and TernaryFloatRounding
  // is TernaryFloat plus 11. A std::set iterates in ascending order, which
  // EveryClassListsItsFamilyTraitsInTableOrder relies on to get the keys in table order.
  static const std::map<std::string, std::set<int>> rows = {
      {"UnaryFloat", {1, 2, 3, 5, 6, 9, 10, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {"UnaryInt", {1, 2, 3, 5, 6, 9, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {"BinaryFloat", {1, 2, 3, 5, 7, 9, 10, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {"TernaryFloat", {1, 2, 3, 5, 8, 9, 10, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {"BinaryFloatInt", {1, 2, 3, 5, 7, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {"TernaryFloatRounding",
       {1, 2, 3, 5, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {"BinaryInt", {1, 2, 3, 5, 7, 9, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {"FloatClassify", {1, 2, 3, 5, 6, 9, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {"UnaryFloatTwoResult", {1, 4, 5, 6, 9, 10, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
  };
  return rows;
}

// Pairs a trait's row number, as used in familyTraitRows, with its key text.
struct TraitRow {
  int row;
  const char *key;
};
const std::vector<TraitRow> &traitRows() {
  // The table has four columns; this expansion keeps the row number and the key and drops the
  // other two.
  static const std::vector<TraitRow> rows = {
#define MATH_TRAIT(Row, Trait, Key, Length) {Row, Key},
#include <math_dialect/TraitKeys.def>
  };
  return rows;
}

// Tests every operation against every row of the table, so a surplus trait fails just as a missing
// one does. For an operation of family UnaryInt, row 9 must answer true and row 10 false.
TEST(MathTraits, EveryOperationAnswersItsFamilyList) {
  MathContext m;
  for (const auto &op : math_test::allOps()) {
    RegisteredOperationName name = m.name(op.opName);
    // Lookup with at() throws for a family that has no entry, so a new family in ops.def cannot
    // slip through with an empty expectation.
    const std::set<int> &expected = familyTraitRows().at(op.family);
    for (const TraitRow &trait : traitRows())
      EXPECT_EQ(name.hasTrait(keyID(trait.key)), expected.count(trait.row) == 1)
          << op.opName << " / " << trait.key;
  }
}

// The keys of an operation class's trait list, in list order, read off its framework base.
template <typename C, template <typename> class... Ts>
std::vector<std::string> traitKeysOf(const Op<C, Ts...> *) {
  // Passing a pointer to an operation class converts it to its Op base, from which the compiler
  // deduces the trait pack Ts. Each trait is then instantiated with the probe type and asked for
  // its key, in the order written in the class. The pointer is not dereferenced, so null is fine.
  return {Ts<vorn::detail::TraitKeyProbe>::getTraitKey().str()...};
}

// Complements the hasTrait test above: vectors are compared, so the order of the traits and any
// repetition count, not just membership.
TEST(MathTraits, EveryClassListsItsFamilyTraitsInTableOrder) {
  std::map<int, std::string> keyOfRow;
  for (const TraitRow &trait : traitRows())
    keyOfRow[trait.row] = trait.key;
  // Builds the expected list by walking the family's row set upwards and translating each number.
  // For UnaryInt this gives the keys of rows 1, 2, 3, 5, 6, 9, 12 and then 15 to 23.
  auto expectedKeys = [&](const char *family) {
    std::vector<std::string> keys;
    for (int row : familyTraitRows().at(family))
      keys.push_back(keyOfRow.at(row));
    return keys;
  };
#define MATH_OP(Class, Mnemonic, Family)                                                           \
  EXPECT_EQ(traitKeysOf(static_cast<const Class *>(nullptr)), expectedKeys(#Family)) << #Class;
#include <math_dialect/ops.def>
}

// Ties the key strings written in TraitKeys.def to those the trait templates report themselves.
// The other trait tests look traits up by these strings, so a misspelt key would make them ask
// about the wrong identity.
TEST(MathTraits, KeysMatchTheFrameworkTraits) {
  std::vector<std::string> actual;
#define MATH_TRAIT(Row, Trait, Key, Length)                                                        \
  actual.push_back(Trait<vorn::detail::TraitKeyProbe>::getTraitKey().str());
  using namespace vorn;
#include <math_dialect/TraitKeys.def>
  // Fatal, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(actual.size(), traitRows().size());
  for (std::size_t i = 0; i < actual.size(); ++i)
    EXPECT_EQ(actual[i], traitRows()[i].key);
}

// hasTrait must not answer for interfaces, even those an operation implements: math.sincos has
// OpAsmOpInterface, as OnlySincosHasTheNamingInterface checks, yet its key gives false here.
// Interfaces are queried through hasInterface.
TEST(MathTraits, InterfaceIdentitiesAndForeignTraitsAnswerFalse) {
  MathContext m;
  const char *foreign[] = {
      "vorn::BytecodeOpInterface",          "vorn::arith::ArithFastMathInterface",
      "vorn::InferTypeOpInterface",         "vorn::OpAsmOpInterface",
      "vorn::OpTrait::ZeroOperands<Empty>", "vorn::OpTrait::IsTerminator<Empty>"};
  for (const auto &op : math_test::allOps())
    for (const char *key : foreign)
      EXPECT_FALSE(m.name(op.opName).hasTrait(keyID(key))) << op.opName << " / " << key;
}

// The same question is put twice to one operation, so an answer that changed after the first query
// would show. The other two operations receive the same identity and must still answer for
// themselves.
TEST(MathTraits, RepeatedQueriesAgree) {
  MathContext m;
  TypeID same = keyID("vorn::OpTrait::SameOperandsAndResultType<Empty>");
  EXPECT_TRUE(m.name("math.absf").hasTrait(same));
  EXPECT_TRUE(m.name("math.absf").hasTrait(same));
  EXPECT_FALSE(m.name("math.fpowi").hasTrait(same));
  EXPECT_FALSE(m.name("math.isnan").hasTrait(same));
}

// Exercises the helpers that turn a fold rule's answer into the success flag and result list of
// the fold hook. Each test gets its own context from the fixture.
class FoldRouting : public ::testing::Test {
protected:
  MathContext M;
  // Repeated calls give equal attributes, since attributes are uniqued within a context; the
  // comparison of results[1] further down depends on that.
  Attribute someAttr() { return Builder(M.ctx()).getF32FloatAttr(2.0f); }
};

// An empty OpFoldResult means that the rule found nothing. The list starts with one entry so that
// both an append and a clear would change its size.
TEST_F(FoldRouting, EmptyAnswerFailsAndLeavesTheList) {
  Operation *op = M.create("math.absf", M.f32(), 1, 1);
  oskel::SmallVector<OpFoldResult, 2> results{OpFoldResult(someAttr())};
  // A null attribute stands for an operand whose value is not a known constant. It still takes up
  // a slot, so the list length matches the operand count.
  Attribute operands[] = {Attribute()};
  EXPECT_TRUE(oskel::failed(
      math::detail::routeSingleResultFold(op, operands, results, [] { return OpFoldResult(); })));
  EXPECT_EQ(results.size(), 1u);
}

// When the rule returns the operation's own result 0, the operation was updated in place: the call
// succeeds but nothing is appended. Appending would tell the caller to replace the result with
// itself.
TEST_F(FoldRouting, OwnFirstResultFoldsInPlace) {
  Operation *op = M.create("math.absf", M.f32(), 1, 1);
  oskel::SmallVector<OpFoldResult, 2> results{OpFoldResult(someAttr())};
  Attribute operands[] = {Attribute()};
  EXPECT_TRUE(oskel::succeeded(math::detail::routeSingleResultFold(
      op, operands, results, [&] { return OpFoldResult(Value(op->getResult(0))); })));
  EXPECT_EQ(results.size(), 1u);
}

// The list may already hold entries from the caller. Here 7.0 is present and the rule yields 2.0,
// so the outcome must be 7.0 followed by 2.0.
TEST_F(FoldRouting, AttributeAnswerIsAppendedAfterExistingEntries) {
  Operation *op = M.create("math.absf", M.f32(), 1, 1);
  Attribute first = Builder(M.ctx()).getF32FloatAttr(7.0f);
  oskel::SmallVector<OpFoldResult, 1> results{OpFoldResult(first)};
  Attribute operands[] = {someAttr()};
  EXPECT_TRUE(oskel::succeeded(math::detail::routeSingleResultFold(
      op, operands, results, [&] { return OpFoldResult(someAttr()); })));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].getAttribute(), first);
  EXPECT_EQ(results[1].getAttribute(), someAttr());
}

TEST_F(FoldRouting, ValueAnswerOfAResultlessOperationIsAppended) {
  // An unverified operation without results: the in-place test must not read result #0.
  Operation *op = M.create("math.absf", M.f32(), 1, 0);
  // A block argument, hence not a result of the operation; the answer is an ordinary replacement
  // value and has to be appended.
  Value other = M.arg(M.f32());
  oskel::SmallVector<OpFoldResult, 1> results;
  Attribute operands[] = {Attribute()};
  EXPECT_TRUE(oskel::succeeded(math::detail::routeSingleResultFold(
      op, operands, results, [&] { return OpFoldResult(other); })));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].getValue(), other);
}

// The number of constants must equal the number of operands before a rule runs, because rules
// index the constants by operand. With two operands, both one constant (too few) and three (too
// many) are turned down.
TEST_F(FoldRouting, ConstantCountMismatchDeclinesWithoutCallingTheRule) {
  Operation *op = M.create("math.atan2", M.f32(), 2, 1);
  oskel::SmallVector<OpFoldResult, 1> results;
  // Shared by both rules below, so the single check at the end covers all three calls.
  bool called = false;
  auto rule = [&] {
    called = true;
    return OpFoldResult(someAttr());
  };
  Attribute one[] = {someAttr()};
  Attribute three[] = {someAttr(), someAttr(), someAttr()};
  EXPECT_TRUE(oskel::failed(math::detail::routeSingleResultFold(op, one, results, rule)));
  EXPECT_TRUE(oskel::failed(math::detail::routeSingleResultFold(op, three, results, rule)));
  // The appending variant has the same guard. Its rule reports success or failure instead of
  // returning a value, so no result list is passed.
  EXPECT_TRUE(oskel::failed(math::detail::routeAppendingFold(op, one, [&] {
    called = true;
    return oskel::success();
  })));
  EXPECT_FALSE(called);
  EXPECT_TRUE(results.empty());
}

// Checks the same guard from the outside, through the hook registered for the operation name: zero
// constants for one operand.
TEST_F(FoldRouting, HookDeclinesAShortConstantList) {
  Operation *op = M.create("math.absf", M.f32(), 1, 1);
  oskel::SmallVector<OpFoldResult, 1> results;
  EXPECT_TRUE(oskel::failed(op->getName().foldHook(op, {}, results)));
  EXPECT_TRUE(results.empty());
}

// Three constants for three operands get past the count check, so the refusal comes from the
// operations' own folding and not from the guard. The existing list entry has to survive.
TEST_F(FoldRouting, ClampfAndFmaNeverFold) {
  for (const char *name : {"math.clampf", "math.fma"}) {
    Operation *op = M.create(name, M.f32(), 3, 1);
    Attribute constants[] = {someAttr(), someAttr(), someAttr()};
    oskel::SmallVector<OpFoldResult, 2> results{OpFoldResult(someAttr())};
    EXPECT_TRUE(oskel::failed(op->getName().foldHook(op, constants, results))) << name;
    EXPECT_EQ(results.size(), 1u) << name;
  }
}

// The pattern set and the attribute list are created anew for each operation, so a failure names
// the operation that added something.
TEST(MathHooks, CanonicalizationAndDefaultAttrsAddNothing) {
  MathContext m;
  for (const auto &row : math_test::allOps()) {
    RegisteredOperationName name = m.name(row.opName);
    RewritePatternSet patterns(m.ctx());
    name.getCanonicalizationPatterns(patterns, m.ctx());
    EXPECT_EQ(patterns.size(), 0u) << row.opName;
    NamedAttrList attrs;
    name.populateDefaultAttrs(attrs);
    EXPECT_TRUE(attrs.empty()) << row.opName;
  }
}

// Names are compared as ordered lists, so "fastmath" has to come before "roundingmode" for
// math.fma. Operations without such attributes use the shared EmptyProperties identity, while the
// others have a record type of their own.
TEST(MathHooks, AttributeNamesAndRecordIdentities) {
  MathContext m;
  auto texts = [](oskel::ArrayRef<StringAttr> names) {
    std::vector<std::string> out;
    for (StringAttr name : names)
      out.push_back(name.str());
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(texts(m.name("math.fma").getAttributeNames()), (Names{"fastmath", "roundingmode"}));
  EXPECT_EQ(texts(m.name("math.absf").getAttributeNames()), (Names{"fastmath"}));
  EXPECT_EQ(texts(m.name("math.sincos").getAttributeNames()), (Names{"fastmath"}));
  for (const char *name : {"math.absi", "math.ctlz", "math.cttz", "math.ctpop", "math.ipowi"}) {
    EXPECT_TRUE(m.name(name).getAttributeNames().empty()) << name;
    EXPECT_EQ(m.name(name).getImpl()->getPropertiesTypeID(), TypeID::get<EmptyProperties>())
        << name;
  }
  EXPECT_EQ(m.name("math.absf").getImpl()->getPropertiesTypeID(),
            TypeID::get<math::detail::AbsFOpGenericAdaptorBase::Properties>());
  EXPECT_EQ(m.name("math.fma").getImpl()->getPropertiesTypeID(),
            TypeID::get<math::detail::FmaOpGenericAdaptorBase::Properties>());
  // Each class declares its own nested record, so the identities differ between two classes even
  // though both belong to operations with properties.
  EXPECT_NE(TypeID::get<math::detail::AbsFOpGenericAdaptorBase::Properties>(),
            TypeID::get<math::detail::AcosOpGenericAdaptorBase::Properties>());
}

TEST(MathHooks, InvariantHookRunsTheTraitChainNotOnlyTheGeneratedChecks) {
  MathContext m;
  // One region: only the trait chain (zero regions) objects.
  Operation *op = m.create("math.absf", m.f32(), 1, 1, 1);
  // The class's own checks accept the operation, extra region included, which proves that the
  // failure below comes from elsewhere.
  EXPECT_TRUE(oskel::succeeded(AbsFOp(op).verifyInvariants()));
  // Cleared so that the last check can be met only by a diagnostic from the hook call.
  m.Messages.clear();
  EXPECT_TRUE(oskel::failed(op->getName().verifyInvariants(op)));
  EXPECT_FALSE(m.Messages.empty());
}

TEST(SincosNames, NamesSineThenCosine) {
  MathContext m;
  Operation *op = m.create("math.sincos", m.f32(), 1, 2);
  std::vector<std::pair<Value, std::string>> named;
  // Records each value together with its name, so the test can tell a swapped pair from a correct
  // one.
  auto collect = [&](Value v, oskel::StringRef n) { named.emplace_back(v, n.str()); };
  OpAsmOpInterface iface(op);
  // Fatal, because calling through an empty interface handle is not possible.
  ASSERT_TRUE(static_cast<bool>(iface));
  iface.getAsmResultNames(collect);
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0], std::make_pair(Value(op->getResult(0)), std::string("sin")));
  EXPECT_EQ(named[1], std::make_pair(Value(op->getResult(1)), std::string("cos")));
  EXPECT_TRUE(iface.getDefaultDialect().empty());
}

// Operations with fewer than the usual two results can exist before verification, so naming has to
// follow the actual count: none gives no names, one gives "sin" alone.
TEST(SincosNames, NamesOnlyTheResultsThatExist) {
  MathContext m;
  for (unsigned count : {0u, 1u}) {
    Operation *op = m.create("math.sincos", m.f32(), 1, count);
    std::vector<std::string> names;
    SincosOp(op).getAsmResultNames([&](Value, oskel::StringRef n) { names.push_back(n.str()); });
    EXPECT_EQ(names.size(), count);
    if (count == 1) {
      EXPECT_EQ(names[0], "sin");
    }
  }
}

TEST(SincosNames, OnlySincosHasTheNamingInterface) {
  MathContext m;
  for (const auto &row : math_test::allOps())
    EXPECT_EQ(m.name(row.opName).hasInterface<OpAsmOpInterface>(),
              std::string(row.opName) == "math.sincos")
        << row.opName;
}

// Identities are shared by all contexts in the process, while operation registrations belong to
// one context. The key list must therefore stay the same for the second context, yet the two
// math.absf implementations must be different objects.
TEST(MathDialectLoad, ASecondContextResolvesNoIdentityAgain) {
  MathContext first;
  // The query's answer is discarded. It is made so that anything resolved on the first trait query
  // is already in the key list when the snapshot is taken.
  for (const auto &row : math_test::allOps())
    (void)first.name(row.opName).hasTrait(TypeID());
  std::vector<std::string> before = vorn::detail::FallbackTypeIDResolver::getRegisteredKeys();
  MathContext second;
  for (const auto &row : math_test::allOps())
    (void)second.name(row.opName).hasTrait(TypeID());
  EXPECT_EQ(vorn::detail::FallbackTypeIDResolver::getRegisteredKeys(), before);
  EXPECT_NE(first.name("math.absf").getImpl(), second.name("math.absf").getImpl());
}

// Global because the allocator is installed as a plain function pointer, which cannot carry
// captured state.
std::atomic<int> tablesAllocated{0};
void *countingAllocator(std::size_t size) {
  ++tablesAllocated;
  return std::malloc(size);
}
// Simulates exhausted memory for the death test.
void *failingAllocator(std::size_t) { return nullptr; }

// Counts the allocations made while the dialect loads and compares them with the sum of the
// interface map sizes, so a table allocated twice or left out changes the total.
TEST(MathInterfaceTables, OneTablePerInterfaceOfEachOperation) {
  tablesAllocated = 0;
  auto previous = math::detail::setInterfaceTableAllocator(&countingAllocator);
  MathContext m;
  // Restored straight after loading, before any check runs, so the counter covers the load alone
  // and later tests get the previous allocator back.
  math::detail::setInterfaceTableAllocator(previous);
  std::size_t total = 0;
  for (const auto &row : math_test::allOps()) {
    std::string family = row.family;
    // Six interfaces is the usual number. The integer families, whose trait lists lack rows 10 and
    // 14, have four; the two families with seven each hold a row found in no other family, 11 and
    // 24.
    std::size_t expected = family == "UnaryInt" || family == "BinaryInt" ? 4
                           : family == "TernaryFloatRounding" || family == "UnaryFloatTwoResult"
                               ? 7
                               : 6;
    EXPECT_EQ(m.name(row.opName).getImpl()->getInterfaceMap().size(), expected) << row.opName;
    total += expected;
  }
  EXPECT_EQ(std::size_t(tablesAllocated.load()), total);
}

TEST(MathInterfaceTablesDeathTest, AnUnallocatableTableIsFatalAndNamed) {
  // The statement runs in a child process, so the failing allocator does not stay installed for
  // other tests. The message names math.absf because AbsFOp comes first in the registration order,
  // so the first allocation already fails.
  EXPECT_DEATH(
      {
        math::detail::setInterfaceTableAllocator(&failingAllocator);
        VORNContext ctx;
        ctx.getOrLoadDialect<MathDialect>();
      },
      "cannot allocate the vorn::BytecodeOpInterface table of 'math.absf'");
}

} // namespace
