// The properties slot of an operation state (own, borrow, release, copy) and the checks that keep
// a record of one type from being read as another; the fatal ends on a null location.
#include "TestOps.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace testir;

namespace {

// A record that counts its live instances, to observe allocation and release.
struct CountedRecord {
  // Counts records owned by a state as well as locals of a test, so expected values have to
  // include both.
  static int live;
  int payload = 0;
  CountedRecord() { ++live; }
  CountedRecord(const CountedRecord &other) : payload(other.payload) { ++live; }
  // Assignment changes the payload only; no instance is created or destroyed, so the count stays
  // as it is.
  CountedRecord &operator=(const CountedRecord &other) = default;
  ~CountedRecord() { --live; }
};
int CountedRecord::live = 0;

struct OtherRecord {
  int value = 0;
};

class PropertiesTest : public ::testing::Test {
protected:
  PropertiesTest() { context.getOrLoadDialect<TestDialect>(); }
  // The counter is static and would otherwise carry over from one test to the next.
  void SetUp() override { CountedRecord::live = 0; }
  VORNContext context;
  // Has to be declared after `context`: members are initialised in declaration order, and this one
  // is made from the context.
  Location loc = UnknownLoc::get(&context);
};

TEST_F(PropertiesTest, OwnedRecordIsCreatedOnceZeroedAndFreedWithTheState) {
  {
    // The inner scope ends the life of the state, so that the count after it shows whether the
    // owned record was released.
    OperationState state(loc, "test.add_one");
    EXPECT_FALSE(state.hasProperties());
    CountedRecord &first = state.getOrAddProperties<CountedRecord>();
    EXPECT_EQ(first.payload, 0);
    first.payload = 7;
    // Asking again for the same type returns the existing record with its payload of 7, not a
    // fresh zeroed one.
    CountedRecord &second = state.getOrAddProperties<CountedRecord>();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.payload, 7);
    EXPECT_EQ(CountedRecord::live, 1);
    EXPECT_EQ(state.propertiesId, TypeID::get<CountedRecord>());
  }
  EXPECT_EQ(CountedRecord::live, 0);
}

TEST_F(PropertiesTest, BorrowedRecordIsWrittenInPlaceAndOutlivesTheState) {
  CountedRecord mine;
  {
    OperationState state(loc, "test.add_one");
    state.useProperties(mine);
    CountedRecord &seen = state.getOrAddProperties<CountedRecord>();
    EXPECT_EQ(&seen, &mine);
    seen.payload = 11;
    // Still one instance, namely `mine`: borrowing makes no copy, and the state's end must not
    // destroy it.
    EXPECT_EQ(CountedRecord::live, 1);
  }
  EXPECT_EQ(CountedRecord::live, 1);
  EXPECT_EQ(mine.payload, 11);
}

TEST_F(PropertiesTest, BorrowingReleasesAnOwnedRecordFirst) {
  CountedRecord mine;
  OperationState state(loc, "test.add_one");
  state.getOrAddProperties<CountedRecord>().payload = 3;
  EXPECT_EQ(CountedRecord::live, 2);
  // Before this call the two live records are `mine` and the owned one. The owned one is destroyed
  // here, which leaves 1.
  state.useProperties(mine);
  EXPECT_EQ(CountedRecord::live, 1);
  EXPECT_EQ(state.properties, &mine);
}

TEST_F(PropertiesTest, CopierCopiesFromSourceToDestination) {
  OperationState state(loc, "test.add_one");
  CountedRecord &held = state.getOrAddProperties<CountedRecord>();
  held.payload = 5;
  CountedRecord dest;
  // The destination comes first and the source second; swapped, `dest` would keep its payload of
  // 0.
  state.propertiesSetter(PropertyRef::of(dest), state.getRawProperties());
  EXPECT_EQ(dest.payload, 5);
  // The owned deleter tolerates a reference to no record.
  state.propertiesDeleter(PropertyRef(TypeID::get<CountedRecord>(), nullptr));
}

TEST_F(PropertiesTest, CreationCopiesTheStateRecordIntoTheOperation) {
  OperationState state(loc, "test.add_one");
  Type i32 = IntegerType::get(&context, 32);
  state.addTypes(i32);
  StringAttr tag = StringAttr::get(&context, "t");
  state.getOrAddProperties<AddOneProperties>().tag = tag;
  Operation *op = Operation::create(state);
  AddOneProperties &record = op->getPropertiesAs<AddOneProperties>();
  EXPECT_EQ(record.tag, Attribute(tag));
  // The operation has its own copy, so the state can go away without affecting the record of the
  // operation.
  EXPECT_NE(static_cast<void *>(&record), state.properties);
  EXPECT_EQ(op->getInherentAttr("tag"), std::optional<Attribute>(tag));
  // The operation was created without a builder and is in no block, so the test destroys it
  // itself.
  op->destroy();
}

TEST_F(PropertiesTest, AnUnregisteredNameIgnoresTheStateRecord) {
  // The same name in a context without its dialect: created as an unregistered operation.
  VORNContext bare;
  OperationState state(UnknownLoc::get(&bare), "test.add_one");
  // The state accepts the record, but the operation created from it has no properties storage.
  state.getOrAddProperties<AddOneProperties>();
  Operation *op = Operation::create(state);
  EXPECT_FALSE(op->isRegistered());
  EXPECT_EQ(op->getPropertiesStorageSize(), 0);
  EXPECT_FALSE(oskel::isa<AddOneOp>(op));
  op->destroy();
}

using PropertiesDeathTest = PropertiesTest;

TEST_F(PropertiesDeathTest, RequestingAnotherRecordTypeIsFatal) {
  // The death check runs the statement in a child process and matches the message against its
  // error output, so the test itself carries on.
  EXPECT_DEATH(
      {
        OperationState state(loc, "test.add_one");
        state.getOrAddProperties<CountedRecord>();
        state.getOrAddProperties<OtherRecord>();
      },
      "holds a properties record of another type");
}

TEST_F(PropertiesDeathTest, CreatingWithAForeignRecordIsFatal) {
  // A state takes a record of any type as its first one; the mismatch with the operation's own
  // properties type only comes out at creation.
  EXPECT_DEATH(
      {
        OperationState state(loc, "test.add_one");
        state.getOrAddProperties<OtherRecord>();
        Operation::create(state);
      },
      "properties record of the wrong type");
}

TEST_F(PropertiesDeathTest, NullLocationsAreFatal) {
  EXPECT_DEATH({ OperationState state(Location(), "test.add_one"); }, "null location");
  EXPECT_DEATH({ ImplicitLocOpBuilder builder(Location(), &context); }, "null location");
  // Starts from a valid location, so that setLoc and not the constructor is what ends the process.
  EXPECT_DEATH(
      {
        ImplicitLocOpBuilder builder(loc, &context);
        builder.setLoc(Location());
      },
      "null location");
}

} // namespace

namespace {
TEST(AttributeDeathTest, ValuesOfAnotherWidthOrFormatAreFatal) {
  VORNContext context;
  Type i8 = IntegerType::get(&context, 8);
  Type f32 = Float32Type::get(&context);
  // A 16-bit value is offered for an 8-bit type; the value 1 would fit, but the widths have to be
  // equal.
  EXPECT_DEATH(IntegerAttr::get(i8, oskel::APInt(16, 1)), "does not match its type's width");
  // The literal 1.0 makes a double-precision value, while the type is single precision.
  EXPECT_DEATH(FloatAttr::get(f32, oskel::APFloat(1.0)), "format does not match");
  EXPECT_DEATH(FloatAttr::get(i8, 1.0), "needs a float type");
  int64_t two[] = {2};
  std::vector<oskel::APInt> values = {oskel::APInt(8, 1), oskel::APInt(8, 2)};
  auto dense = DenseElementsAttr::get(VectorType::get(two, i8),
                                      oskel::ArrayRef<oskel::APInt>(values.data(), 2));
  // The vector has two elements, so index 2 is the first one past the end.
  EXPECT_DEATH(dense.getIntValue(2), "out of range");
}
} // namespace
