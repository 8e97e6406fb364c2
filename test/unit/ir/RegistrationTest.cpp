// Registration: dialect loading, the hook table filled from the operation class, trait queries,
// interface maps and dialect interfaces.
#include "TestOps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace vorn;
using namespace testir;

namespace {

// Loads small dialects into fresh contexts and checks what can be looked up afterwards: operation
// names, traits, interface tables and dialect interfaces. Operation facts come from the class
// lists in the test dialect, so counts such as five operations or three interfaces change when
// those lists do. Two helper types report through static members: one counts how often an inliner
// interface is destroyed, the other remembers what the context answered while its dialect was
// still being constructed. Ownership is checked by whether a moved-from unique pointer is empty
// after the call.
struct CountingInliner : public DialectInlinerInterface {
  // Static, so that it can still be read after the context and the interfaces it owned are gone.
  static int destroyed;
  using DialectInlinerInterface::DialectInlinerInterface;
  ~CountingInliner() override { ++destroyed; }
  bool isLegalToInline(Operation *, Region *, bool, IRMapping &) const override { return true; }
};
int CountingInliner::destroyed = 0;

class LoadingDialect : public Dialect {
public:
  static bool sawTestLoading;
  explicit LoadingDialect(VORNContext *context)
      : Dialect("loading", context, TypeID::get<LoadingDialect>()) {
    // This has to be asked inside the constructor: once the load has returned, the context no
    // longer reports the dialect as loading.
    sawTestLoading = context->isDialectLoading("loading");
    // Loads another dialect while this one is still under construction, so the context has to cope
    // with a nested load.
    context->getOrLoadDialect<TestDialect>();
  }
  static oskel::StringRef getDialectNamespace() { return "loading"; }
};
bool LoadingDialect::sawTestLoading = false;

TEST(Registration, LoadingADialectRegistersItsOperations) {
  VORNContext context;
  EXPECT_FALSE(context.getLoadedDialect("test"));
  TestDialect *dialect = context.getOrLoadDialect<TestDialect>();
  // A second request returns the dialect already loaded rather than building another.
  EXPECT_EQ(context.getOrLoadDialect<TestDialect>(), dialect);
  EXPECT_EQ(context.getLoadedDialect("test"), dialect);
  auto info = RegisteredOperationName::lookup("test.add_one", &context);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->getTypeID(), TypeID::get<AddOneOp>());
  EXPECT_EQ(&info->getDialect(), dialect);
  ASSERT_EQ(info->getAttributeNames().size(), 1u);
  EXPECT_EQ(info->getAttributeNames()[0].getValue(), "tag");
  EXPECT_EQ(RegisteredOperationName::lookup(TypeID::get<ConstOp>(), &context)->getStringRef(),
            "test.const");
  // One entry for each class that the constructor of TestDialect passes to addOperations.
  EXPECT_EQ(context.getRegisteredOperations().size(), 5u);
}

TEST(Registration, ContextAnswersWhileADialectIsLoading) {
  VORNContext context;
  context.getOrLoadDialect<LoadingDialect>();
  EXPECT_TRUE(LoadingDialect::sawTestLoading);
  EXPECT_FALSE(context.isDialectLoading("loading"));
  EXPECT_TRUE(context.getLoadedDialect("test"));
}

TEST(Registration, SecondRegistrationOfANameIsDeclinedAndLeftWithTheCaller) {
  VORNContext context;
  TestDialect *dialect = context.getOrLoadDialect<TestDialect>();
  // A second model for an operation that loading the dialect has already registered.
  std::unique_ptr<OperationName::Impl> again(new RegisteredOperationName::Model<AddOneOp>(dialect));
  OperationName::Impl *raw = again.get();
  // The declined model is not taken out of the pointer despite std::move, so `again` still owns it
  // and frees it at the end of the test.
  RegisteredOperationName::insert(std::move(again), {});
  EXPECT_EQ(again.get(), raw);
  EXPECT_NE(RegisteredOperationName::lookup("test.add_one", &context)->getImpl(), raw);
}

TEST(Registration, TraitQueriesAnswerFromTheTraitList) {
  VORNContext context;
  context.getOrLoadDialect<TestDialect>();
  OperationName add("test.add_one", &context);
  EXPECT_TRUE(add.hasTrait<OpTrait::OneOperand>());
  EXPECT_TRUE(add.hasTrait<OpTrait::SameOperandsAndResultType>());
  EXPECT_TRUE(add.hasTrait<InferTypeOpInterface::Trait>());
  EXPECT_FALSE(add.hasTrait<OpTrait::ConstantLike>());
  // The trait list holds the interface's Trait class, not the interface's own identity, so this
  // query fails although the interface is implemented.
  EXPECT_FALSE(add.hasTrait(InferTypeOpInterface::getInterfaceID()));
  OperationName constant("test.const", &context);
  EXPECT_TRUE(constant.hasTrait<OpTrait::ConstantLike>());
  EXPECT_FALSE(constant.hasTrait<OpTrait::OneOperand>());
}

TEST(Registration, InterfaceMapsHoldTheInterfacesOfTheInterfaceTraits) {
  VORNContext context;
  context.getOrLoadDialect<TestDialect>();
  OperationName add("test.add_one", &context);
  const detail::InterfaceMap &map = add.getImpl()->getInterfaceMap();
  // Of the traits listed by AddOneOp, three belong to interfaces: speculation, memory effects and
  // type inference. The others, such as OneOperand, add no table.
  EXPECT_EQ(map.size(), 3u);
  EXPECT_TRUE(add.hasInterface<ConditionallySpeculatable>());
  EXPECT_TRUE(add.hasInterface<MemoryEffectOpInterface>());
  EXPECT_TRUE(add.hasInterface<InferTypeOpInterface>());
  EXPECT_FALSE(add.hasInterface<BytecodeOpInterface>());
  // Tables are kept sorted by identity.
  auto entries = map.getEntries();
  for (std::size_t i = 1; i < entries.size(); ++i)
    EXPECT_TRUE(entries[i - 1].first < entries[i].first);
}

TEST(Registration, InterfaceMapDeclinesASecondTableOfOneIdentity) {
  detail::InterfaceMap map;
  TypeID id = detail::FallbackTypeIDResolver::registerImplicitTypeID("core.test::Iface");
  EXPECT_TRUE(map.insert(id, std::malloc(8)));
  // The identity is already present, so the second table is refused and the size stays at 1.
  EXPECT_FALSE(map.insert(id, std::malloc(8)));
  EXPECT_EQ(map.size(), 1u);
  EXPECT_TRUE(map.lookup(id));
  EXPECT_FALSE(map.lookup(TypeID::get<AddOneOp>()));
}

TEST(Registration, InterfaceMapFindsEveryTableAtAnySize) {
  // Small maps are scanned and larger ones searched: both must find every table and no other.
  for (unsigned count : {1u, 8u, 9u, 20u}) {
    detail::InterfaceMap map;
    std::vector<std::pair<TypeID, void *>> inserted;
    // Inserted in an order unrelated to the identities, so the map has to sort them.
    for (unsigned i = 0; i < count; ++i) {
      // For a count of 9 this gives 0, 7, 5, 3, 1, 8, 6, 4, 2. Because 7 shares no factor with 1,
      // 8, 9 or 20, each k comes up exactly once. A count divisible by 7 would repeat identities,
      // and the insert below would be declined.
      unsigned k = (i * 7) % count;
      TypeID id = detail::FallbackTypeIDResolver::registerImplicitTypeID("core.test::SizedIface" +
                                                                         std::to_string(k));
      void *table = std::malloc(8);
      ASSERT_TRUE(map.insert(id, table));
      inserted.emplace_back(id, table);
    }
    ASSERT_EQ(map.size(), count);
    for (const auto &[id, table] : inserted)
      EXPECT_EQ(map.lookup(id), table) << count;
    // An identity that was not inserted must give null in both the scanned and the searched case.
    TypeID absent = detail::FallbackTypeIDResolver::registerImplicitTypeID("core.test::NoIface");
    EXPECT_EQ(map.lookup(absent), nullptr) << count;
  }
}

TEST(Registration, OperationInterfacesCallTheModels) {
  VORNContext context;
  context.getOrLoadDialect<TestDialect>();
  OpBuilder builder(&context);
  Location loc = UnknownLoc::get(&context);
  Type i32 = builder.getI32Type();
  ConstOp c = builder.create<ConstOp>(loc, builder.getIntegerAttr(i32, 1), i32);
  AddOneOp add = builder.create<AddOneOp>(loc, c->getResult(0));
  auto speculatable = ConditionallySpeculatable(add.getOperation());
  ASSERT_TRUE(speculatable);
  EXPECT_EQ(speculatable.getSpeculatability(), Speculation::Speculatable);
  EXPECT_TRUE(isMemoryEffectFree(add.getOperation()));
  auto infer = InferTypeOpInterface(add.getOperation());
  ASSERT_TRUE(infer);
  oskel::SmallVector<Type, 2> types;
  // The null dictionary, empty properties reference and empty region range are enough here,
  // because AddOneOp infers its result type from the first operand alone.
  EXPECT_TRUE(oskel::succeeded(infer.inferReturnTypes(
      &context, loc, add->getOperands(), DictionaryAttr(), PropertyRef(), RegionRange(), types)));
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0], i32);
  EXPECT_FALSE(BytecodeOpInterface(add.getOperation()));
  // The builder was given no block to insert into, so the test erases the operations itself, the
  // user before the definition it reads.
  add->erase();
  c->erase();
}

TEST(Registration, DialectInterfacesAreOwnedOnceAndLookedUpByIdentity) {
  CountingInliner::destroyed = 0;
  {
    VORNContext context;
    TestDialect *dialect = context.getOrLoadDialect<TestDialect>();
    std::unique_ptr<DialectInterface> first(new CountingInliner(dialect));
    // The dialect takes this interface over, which leaves the pointer empty.
    dialect->addInterface(std::move(first));
    EXPECT_FALSE(first);
    std::unique_ptr<DialectInterface> second(new CountingInliner(dialect));
    // The dialect already has an interface of this identity, so the second stays with the caller,
    // who destroys it just below.
    dialect->addInterface(std::move(second));
    EXPECT_TRUE(second);
    second.reset();
    EXPECT_EQ(CountingInliner::destroyed, 1);
    auto *inliner = dialect->getRegisteredInterface<DialectInlinerInterface>();
    ASSERT_TRUE(inliner);
    IRMapping mapping;
    // The cast selects the overload that takes an operation, which CountingInliner overrides to
    // return true.
    EXPECT_TRUE(
        inliner->isLegalToInline(static_cast<Operation *>(nullptr), nullptr, false, mapping));
    // Without the mapping argument the call reaches a different overload, one that CountingInliner
    // does not override, and the answer is false.
    EXPECT_FALSE(inliner->isLegalToInline(nullptr, nullptr, true));
    EXPECT_TRUE(inliner->shouldAnalyzeRecursively(nullptr));
  }
  // One destruction is the declined interface reset above, the other the accepted one going away
  // with its context.
  EXPECT_EQ(CountingInliner::destroyed, 2);
}

TEST(Registration, PromisedInterfacesAreStoredOncePerPair) {
  VORNContext context;
  TestDialect *dialect = context.getOrLoadDialect<TestDialect>();
  TypeID iface = detail::FallbackTypeIDResolver::registerImplicitTypeID("core.test::Promised");
  EXPECT_FALSE(dialect->hasPromisedInterface(dialect->getTypeID(), iface));
  dialect->declarePromisedInterface(iface);
  // Declaring the same promise again adds nothing, so one pair is counted below.
  dialect->declarePromisedInterface(iface);
  EXPECT_TRUE(dialect->hasPromisedInterface(dialect->getTypeID(), iface));
  // The pair is ordered, dialect identity first and interface second; swapped, it is not found.
  EXPECT_FALSE(dialect->hasPromisedInterface(iface, dialect->getTypeID()));
  EXPECT_EQ(dialect->getNumPromisedInterfaces(), 1u);
}

} // namespace
