// The hook table built from an operation class: properties lifecycle slots for a class with a
// record and for one without, the fold routine's handling of each kind of answer, and the print
// and parse routing defaults.
#include "TestOps.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace testir;

namespace {

// Drives the hooks of test dialect operations in two ways: directly on raw property storage
// through an OperationName, and through live operations built by the fixture. The constructor
// loads the dialect before a name is looked up, since without it the same name would resolve to an
// unregistered operation. Operations are recorded in `made` and destroyed newest first, so that a
// user goes before the operation whose result it uses. test.add_one serves as the class with a
// property record, test.const as the one without.
class HookTableTest : public ::testing::Test {
protected:
  HookTableTest() {
    context.getOrLoadDialect<TestDialect>();
    i32 = IntegerType::get(&context, 32);
  }
  // Gives the operation exactly one i32 result, whatever its name, and puts it in no block, so the
  // fixture has to destroy it.
  Operation *make(oskel::StringRef name, ValueRange operands,
                  oskel::ArrayRef<NamedAttribute> attrs = {}) {
    OperationState state(loc, name);
    state.addOperands(operands);
    state.addTypes(i32);
    state.addAttributes(attrs);
    Operation *op = Operation::create(state);
    made.push_back(op);
    return op;
  }
  ~HookTableTest() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      (*it)->destroy();
  }
  // Declared first because `loc` is made from it; it also outlives the destructor body, which
  // still destroys operations.
  VORNContext context;
  Location loc = UnknownLoc::get(&context);
  Type i32;
  std::vector<Operation *> made;
};

TEST_F(HookTableTest, RecordSlotsCopyInitialiseAndCompare) {
  OperationName name("test.add_one", &context);
  EXPECT_EQ(name.getOpPropertyByteSize(), int(sizeof(AddOneProperties)));
  EXPECT_EQ(name.getImpl()->getPropertiesTypeID(), TypeID::get<AddOneProperties>());
  StringAttr tag = StringAttr::get(&context, "t");
  AddOneProperties init{tag};
  // Plain bytes hold no record until initOpProperties constructs one there, and they need the
  // record's alignment for that.
  alignas(AddOneProperties) unsigned char storage[sizeof(AddOneProperties)];
  PropertyRef ref(TypeID::get<AddOneProperties>(), storage);
  name.initOpProperties(ref, PropertyRef::of(init));
  EXPECT_EQ(ref.as<AddOneProperties *>()->tag, Attribute(tag));
  // An empty source gives a default record with a null tag, so the comparison with `init` fails
  // until the copy below.
  name.initOpProperties(ref, PropertyRef());
  EXPECT_FALSE(ref.as<AddOneProperties *>()->tag);
  EXPECT_FALSE(name.compareOpProperties(ref, PropertyRef::of(init)));
  name.copyOpProperties(ref, PropertyRef::of(init));
  EXPECT_TRUE(name.compareOpProperties(ref, PropertyRef::of(init)));
  // The class defines no hash of its record.
  EXPECT_EQ(name.hashOpProperties(ref), 0u);
  // A byte array runs no destructor for what was built in it, so the record is ended by hand.
  name.destroyOpProperties(ref);
}

TEST_F(HookTableTest, RecordlessClassReportsSizeZeroAndEqualRecords) {
  OperationName name("test.const", &context);
  // An empty C++ class still has a sizeof of at least 1, so zero here means that no storage is set
  // aside for the record.
  EXPECT_EQ(name.getOpPropertyByteSize(), 0);
  EXPECT_EQ(name.getImpl()->getPropertiesTypeID(), TypeID::get<EmptyProperties>());
  EmptyProperties a, b;
  EXPECT_TRUE(name.compareOpProperties(PropertyRef::of(a), PropertyRef::of(b)));
  EXPECT_EQ(name.hashOpProperties(PropertyRef::of(a)), 0u);
  Operation *op =
      make("test.const", ValueRange(),
           {NamedAttribute(StringAttr::get(&context, "value"), IntegerAttr::get(i32, 2))});
  EXPECT_EQ(op->getPropertiesStorageSize(), 0);
  EXPECT_FALSE(op->getPropertiesStorage());
  // `value` was given at creation, but a class without a record does not report it as inherent.
  EXPECT_FALSE(op->getInherentAttr("value"));
}

TEST_F(HookTableTest, InherentAttributesGoThroughTheClassStatics) {
  Operation *c =
      make("test.const", ValueRange(),
           {NamedAttribute(StringAttr::get(&context, "value"), IntegerAttr::get(i32, 2))});
  Operation *add = make("test.add_one", c->getResult(0));
  StringAttr tagName = StringAttr::get(&context, "tag");
  add->setInherentAttr(tagName, StringAttr::get(&context, "x"));
  EXPECT_EQ(add->getInherentAttr("tag"), std::optional<Attribute>(StringAttr::get(&context, "x")));
  // An unknown name gives an empty optional, which is distinct from an optional holding a null
  // attribute.
  EXPECT_FALSE(add->getInherentAttr("other"));
  // `make` was given no attributes for this operation, so the single entry comes from the tag set
  // above.
  NamedAttrList all = add->getAllAttrs();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.getAttrs()[0].getNameText(), "tag");
}

TEST_F(HookTableTest, FoldRoutineHandlesEachKindOfAnswer) {
  Operation *c =
      make("test.const", ValueRange(),
           {NamedAttribute(StringAttr::get(&context, "value"), IntegerAttr::get(i32, 2))});
  Value input = c->getResult(0);
  // The `mode` text picks which kind of answer the fold of test.echo gives.
  auto mode = [&](const char *text) {
    return NamedAttribute(StringAttr::get(&context, "mode"), StringAttr::get(&context, text));
  };
  Operation *self = make("test.echo", input, {mode("self")});
  Operation *operand = make("test.echo", input, {mode("operand")});
  Operation *none = make("test.echo", input, {mode("nothing")});
  // One entry per operand; null says that no constant is known for it, even though `input` comes
  // from a test.const.
  Attribute constants[] = {Attribute()};
  oskel::SmallVector<OpFoldResult, 2> results;
  // An entry already in the list shows that folds append rather than overwrite: the size goes 1,
  // 1, 2, 2 over the three folds.
  results.push_back(OpFoldResult(input));
  // Folded in place: success, nothing appended.
  EXPECT_TRUE(oskel::succeeded(self->fold(constants, results)));
  EXPECT_EQ(results.size(), 1u);
  // A value answer is appended.
  EXPECT_TRUE(oskel::succeeded(operand->fold(constants, results)));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].getValue(), input);
  // No answer: failure, list unchanged.
  EXPECT_TRUE(oskel::failed(none->fold(constants, results)));
  EXPECT_EQ(results.size(), 2u);
  // A class without a fold member never folds.
  OperationState state(loc, "test.sink");
  // Built without `make`, which would add a result, but still recorded so that the fixture
  // destroys it.
  Operation *sink = Operation::create(state);
  made.push_back(sink);
  EXPECT_TRUE(oskel::failed(sink->fold({}, results)));
  EXPECT_EQ(results.size(), 2u);
}

TEST_F(HookTableTest, DefaultsAddNoPatternsAndNoAttributes) {
  OperationName name("test.add_one", &context);
  RewritePatternSet patterns(&context);
  // Both the pattern set and the attribute list start empty, so a default hook that adds nothing
  // leaves them so.
  name.getCanonicalizationPatterns(patterns, &context);
  EXPECT_EQ(patterns.size(), 0u);
  NamedAttrList attrs;
  name.populateDefaultAttrs(attrs);
  EXPECT_TRUE(attrs.empty());
  // Without a parse member the parse callable exists and reports an error when used.
  EXPECT_TRUE(static_cast<bool>(name.getRegisteredInfo()->getParseAssemblyFn()));
}

TEST_F(HookTableTest, ClassOfComparesIdentitiesNotNames) {
  Operation *c =
      make("test.const", ValueRange(),
           {NamedAttribute(StringAttr::get(&context, "value"), IntegerAttr::get(i32, 2))});
  EXPECT_TRUE(ConstOp::classof(c));
  EXPECT_FALSE(AddOneOp::classof(c));
  // A context without the dialect makes the same name an unregistered one, of another class.
  VORNContext bare;
  bare.allowUnregisteredDialects();
  OperationState state(UnknownLoc::get(&bare), "test.const");
  // Kept out of `made`: `bare` dies at the end of this test, before the fixture's destructor runs,
  // so the operation must be destroyed here.
  Operation *foreign = Operation::create(state);
  EXPECT_FALSE(ConstOp::classof(foreign));
  EXPECT_FALSE(oskel::dyn_cast<ConstOp>(foreign));
  foreign->destroy();
}

} // namespace
