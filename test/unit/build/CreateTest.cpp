// Creates at an explicit location and on an implicit-location builder: the operation of the class
// at the location with what its build puts in the state, the release of owned records, borrowed
// records left alone, and contexts without the math dialect.
#include "BuildTestSupport.h"

#include <vorn/arith/ArithDialect.h>

namespace vorn::math::testing {
namespace {

using arith::FastMathFlags;
using CreateTest = BuildFixture;

// What a created operation holds.
struct Seen {
  // Set to true by seen and to false by the rows when create returns null, so a failed create
  // never equals an expected value, whatever the other fields hold.
  bool isClass;
  Location location;
  std::vector<Value> operands;
  std::vector<Type> results;
  // Stays null for classes whose HasRecord is false, such as the absi and ipowi rows.
  Attribute fastmath;
  friend bool operator==(const Seen &, const Seen &) = default;
};
// Copies operands and result types into vectors, so two operations can be compared by value. The
// op must not be null.
template <typename OpT> Seen seen(OpT op) {
  Operation *raw = op.getOperation();
  Seen result{
      true, raw->getLoc(), std::vector<Value>(raw->getOperands().begin(), raw->getOperands().end()),
      std::vector<Type>(raw->getResultTypes().begin(), raw->getResultTypes().end()), Attribute()};
  // The branch is compiled just for classes with a record, since the others need not have a
  // fastmath getter.
  if constexpr (OpT::HasRecord)
    result.fastmath = op.getFastmathAttr();
  return result;
}

// Each create row of one member per family, called at an explicit location and on an
// implicit-location builder holding that location: the same operation either way.
TEST_F(CreateTest, EveryRowGivesTheOperationOfItsClass) {
  Location at = fileLoc(7);
  ImplicitLocOpBuilder implicit(at, &Context);
  // Created before the local struct named Args below, which hides the fixture's block of that name
  // for the rest of the function.
  Value x = arg(f32()), y = arg(f32()), z = arg(f32()), n = arg(i32());
  Value xyz[] = {x, y, z};
  arith::FastMathFlagsAttr nnan = flags(FastMathFlags::nnan);
  arith::FastMathFlagsAttr none = flags(FastMathFlags::none);
  NamedAttribute fmAttr[] = {NamedAttribute(StringAttr::get(&Context, "fastmath"), nnan)};
  // Borrowed by the record rows through pointers in args, so it must outlive the loop; the last
  // check of the test reads it again.
  AbsFOp::Properties absRecord{nnan};
  FPowIOp::Properties powRecord{nnan};
  EmptyProperties empty;
  Type pair[] = {f32(), f64()};

  // The two callbacks are plain function pointers, so the lambdas behind them cannot capture
  // anything. What they need reaches them through the untyped pointer, which they cast back to
  // Args.
  struct Row {
    const char *label;
    Seen (*byLocation)(OpBuilder &, Location, const void *);
    Seen (*implicitly)(ImplicitLocOpBuilder &, const void *);
    Seen expected;
  };
  struct Args {
    Value x, y, z, n;
    oskel::ArrayRef<Value> xyz;
    arith::FastMathFlagsAttr nnan;
    oskel::ArrayRef<NamedAttribute> fmAttr;
    const AbsFOp::Properties *absRecord;
    const FPowIOp::Properties *powRecord;
    const EmptyProperties *empty;
    oskel::ArrayRef<Type> pair;
    Type f32;
    // Points at the fixture's list. The lambdas have no access to the fixture, so they push onto
    // it here instead of calling keep.
    std::vector<Operation *> *created;
  } args{x, y, z, n, xyz, nnan, fmAttr, &absRecord, &powRecord, &empty, pair, f32(), &Created};

// Builds one row with the same argument list used twice, once after an explicit location and once
// without. Call and Expected come in parentheses because the preprocessor would split them at
// their commas; braces do not protect commas. Inside Call, a names the Args struct that the lambda
// unpacks.
#define CREATE_ROW(Label, OpT, Call, Expected)                                                     \
  Row {                                                                                            \
    Label,                                                                                         \
        [](OpBuilder &b, Location l, const void *p) {                                              \
          const Args &a = *static_cast<const Args *>(p);                                           \
          OpT op = OpT::create(b, l, CREATE_UNPAREN Call);                                         \
          if (op)                                                                                  \
            a.created->push_back(op.getOperation());                                               \
          return op ? seen(op) : Seen{false, l, {}, {}, {}};                                       \
        },                                                                                         \
        [](ImplicitLocOpBuilder &b, const void *p) {                                               \
          const Args &a = *static_cast<const Args *>(p);                                           \
          OpT op = OpT::create(b, CREATE_UNPAREN Call);                                            \
          if (op)                                                                                  \
            a.created->push_back(op.getOperation());                                               \
          return op ? seen(op) : Seen{false, b.getLoc(), {}, {}, {}};                              \
        },                                                                                         \
        Expected                                                                                   \
  }
// Strips the parentheses from Call, so (a.x, a.nnan) becomes two arguments of create. It may be
// defined after CREATE_ROW because macros are expanded where they are used.
#define CREATE_UNPAREN(...) __VA_ARGS__
  // A null fastmath attribute is expected to come out as none, not as null. The rows also show
  // that create does not verify: fpowi is built from a record with one operand, and absi gives an
  // f32 result from an i32 operand. Where no result type is passed it is inferred: isnan gives i1
  // from an f32 operand, and absi gives i32 from i32.
  const Row rows[] = {
      CREATE_ROW("absf type attr", AbsFOp, (a.f32, a.x, a.nnan),
                 (Seen{true, at, {x}, {f32()}, nnan})),
      CREATE_ROW("absf inferred attr", AbsFOp, (a.x, a.nnan), (Seen{true, at, {x}, {f32()}, nnan})),
      CREATE_ROW("absf range attr", AbsFOp, (TypeRange(a.f32), a.x, arith::FastMathFlagsAttr()),
                 (Seen{true, at, {x}, {f32()}, none})),
      CREATE_ROW("absf type flags", AbsFOp, (a.f32, a.x, FastMathFlags::nnan),
                 (Seen{true, at, {x}, {f32()}, nnan})),
      CREATE_ROW("absf inferred flags", AbsFOp, (a.x, FastMathFlags::none),
                 (Seen{true, at, {x}, {f32()}, none})),
      CREATE_ROW("absf range flags", AbsFOp, (TypeRange(a.f32), a.x, FastMathFlags::nnan),
                 (Seen{true, at, {x}, {f32()}, nnan})),
      CREATE_ROW("absf generic", AbsFOp, (TypeRange(a.f32), ValueRange(a.x), a.fmAttr),
                 (Seen{true, at, {x}, {f32()}, nnan})),
      CREATE_ROW("absf generic inferred", AbsFOp, (ValueRange(a.x), a.fmAttr),
                 (Seen{true, at, {x}, {f32()}, nnan})),
      CREATE_ROW("absf record", AbsFOp, (TypeRange(a.f32), ValueRange(a.x), *a.absRecord, {}),
                 (Seen{true, at, {x}, {f32()}, nnan})),
      CREATE_ROW("absf record inferred", AbsFOp, (ValueRange(a.x), *a.absRecord, {}),
                 (Seen{true, at, {x}, {f32()}, nnan})),
      CREATE_ROW("fpowi inferred", FPowIOp, (a.x, a.n, FastMathFlags::nnan),
                 (Seen{true, at, {x, n}, {f32()}, nnan})),
      CREATE_ROW("fpowi record", FPowIOp, (ValueRange(a.xyz.take_front(1)), *a.powRecord, {}),
                 (Seen{true, at, {x}, {f32()}, nnan})),
      CREATE_ROW("clampf type", ClampFOp, (a.f32, a.x, a.y, a.z, arith::FastMathFlagsAttr()),
                 (Seen{true, at, {x, y, z}, {f32()}, none})),
      CREATE_ROW("copysign inferred", CopySignOp, (a.x, a.y),
                 (Seen{true, at, {x, y}, {f32()}, none})),
      CREATE_ROW("isnan inferred", IsNaNOp, (a.x, FastMathFlags::none),
                 (Seen{true, at, {x}, {i1()}, none})),
      CREATE_ROW("sincos two types", SincosOp, (a.pair[0], a.pair[1], a.x, a.nnan),
                 (Seen{true, at, {x}, {f32(), f64()}, nnan})),
      CREATE_ROW("sincos two types flags", SincosOp,
                 (a.pair[0], a.pair[1], a.x, FastMathFlags::none),
                 (Seen{true, at, {x}, {f32(), f64()}, none})),
      CREATE_ROW("fma flags", FmaOp, (a.x, a.y, a.z, FastMathFlags::nnan),
                 (Seen{true, at, {x, y, z}, {f32()}, nnan})),
      CREATE_ROW("fma attr", FmaOp, (a.x, a.y, a.z, a.nnan),
                 (Seen{true, at, {x, y, z}, {f32()}, nnan})),
      CREATE_ROW("fma type flags", FmaOp, (a.f32, a.x, a.y, a.z, FastMathFlags::none),
                 (Seen{true, at, {x, y, z}, {f32()}, none})),
      CREATE_ROW("fma generic", FmaOp, (ValueRange(a.xyz), {}),
                 (Seen{true, at, {x, y, z}, {f32()}, none})),
      CREATE_ROW("absi type", AbsIOp, (a.f32, a.n), (Seen{true, at, {n}, {f32()}, {}})),
      CREATE_ROW("absi inferred", AbsIOp, (a.n), (Seen{true, at, {n}, {i32()}, {}})),
      CREATE_ROW("absi range", AbsIOp, (TypeRange(a.f32), a.n), (Seen{true, at, {n}, {f32()}, {}})),
      CREATE_ROW("ipowi generic", IPowIOp, (ValueRange(a.xyz.take_front(2))),
                 (Seen{true, at, {x, y}, {f32()}, {}})),
      CREATE_ROW("ipowi record", IPowIOp, (TypeRange(a.f32), ValueRange(a.n), *a.empty, {}),
                 (Seen{true, at, {n}, {f32()}, {}})),
  };
#undef CREATE_ROW
#undef CREATE_UNPAREN
  // Each row runs on both builders and leaves two operations in Created. Neither builder was given
  // an insertion point, so these operations are detached and the fixture destroys them.
  for (const Row &row : rows) {
    Seen explicitly = row.byLocation(Builder, at, &args);
    Seen onImplicit = row.implicitly(implicit, &args);
    EXPECT_TRUE(explicitly == row.expected) << row.label;
    EXPECT_TRUE(onImplicit == row.expected) << row.label << " on the implicit builder";
  }
  EXPECT_EQ(absRecord.fastmath, nnan) << "a borrowed record is not changed";
}

// Covers both builder kinds in one block: where the operations land, which location they take, and
// that a create adds a single operation.
TEST_F(CreateTest, CreatesInsertWhereTheBuilderPoints) {
  Block body;
  OpBuilder inBlock(&Context);
  inBlock.setInsertionPointToEnd(&body);
  Value x = arg(f32());
  AbsFOp first = AbsFOp::create(inBlock, loc(), x);
  // Built from inBlock, so it takes over the insertion point at the end of body along with its own
  // location; the count below depends on that.
  ImplicitLocOpBuilder implicit(fileLoc(1), inBlock);
  ExpOp second = ExpOp::create(implicit, x);
  implicit.setLoc(fileLoc(2));
  ExpOp third = ExpOp::create(implicit, x);
  // The checks below go through these handles, so a null one has to stop the test here.
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->getBlock(), &body);
  EXPECT_EQ(second->getLoc(), fileLoc(1));
  EXPECT_EQ(third->getLoc(), fileLoc(2)) << "the location held at the call";
  // Counting the block's contents catches a create that inserts an extra operation, which the
  // returned handles alone would not reveal.
  std::size_t count = 0;
  for (Operation &op : body) {
    (void)op;
    ++count;
  }
  EXPECT_EQ(count, 3u) << "one operation per create";
  // These were not handed to keep, because body is local and ends before the fixture's destructor
  // runs. The test therefore erases them itself, unlinking them from the block while it is still
  // alive.
  for (Operation *op : {third.getOperation(), second.getOperation(), first.getOperation()})
    op->erase();
}

// With the dialect unloaded, the name math.absf is still accepted but is not tied to its class, so
// create inserts an operation and then returns a null handle. A caller that gets null must not
// assume that nothing was inserted.
TEST_F(CreateTest, WithoutTheMathDialectTheOperationStaysAndTheResultIsNull) {
  // A separate context, since the fixture's constructor has already loaded the math dialect into
  // its own. It is declared first so that it outlives the blocks and the builder.
  VORNContext bare;
  // The fastmath attribute belongs to arith, so that dialect is still needed.
  bare.getOrLoadDialect<arith::ArithDialect>();
  // Lets operations with unregistered names exist in this context; the three creates below rely on
  // it.
  bare.allowUnregisteredDialects();
  Block args;
  Block body;
  OpBuilder builder(&bare);
  builder.setInsertionPointToEnd(&body);
  Value x = args.addArgument(Float32Type::get(&bare), UnknownLoc::get(&bare));
  arith::FastMathFlagsAttr fast = arith::FastMathFlagsAttr::get(&bare, FastMathFlags::fast);
  NamedAttribute attrs[] = {NamedAttribute(StringAttr::get(&bare, "fastmath"), fast)};

  // The three calls take different paths to the same outcome: a build with named arguments, a
  // generic one with an attribute list, and one for a class called without attributes.
  AbsFOp named = AbsFOp::create(builder, UnknownLoc::get(&bare), x, FastMathFlags::afn);
  AbsFOp generic = AbsFOp::create(builder, UnknownLoc::get(&bare), ValueRange(x), attrs);
  CtPopOp integer = CtPopOp::create(builder, UnknownLoc::get(&bare), ValueRange(x));
  EXPECT_FALSE(named);
  EXPECT_FALSE(generic);
  EXPECT_FALSE(integer);
  // The handles are null, so the operations can be reached just through the block. They are
  // gathered first because erasing while walking the block would invalidate the iteration.
  std::vector<Operation *> left;
  for (Operation &op : body)
    left.push_back(&op);
  ASSERT_EQ(left.size(), 3u) << "nothing is erased";
  // Block order is creation order, so index 0 is the named absf and index 2 is the ctpop.
  EXPECT_EQ(left[0]->getName().getStringRef(), "math.absf");
  EXPECT_FALSE(left[0]->getName().isRegistered());
  EXPECT_EQ(left[2]->getName().getStringRef(), "math.ctpop");
  for (auto it = left.rbegin(); it != left.rend(); ++it)
    (*it)->erase();
}

// Owned records are released with the state, once; run under the address sanitizer this also
// shows that the borrowed one is never freed.
TEST_F(CreateTest, OwnedRecordsReleasedBorrowedOnesReused) {
  // One value serves as operand throughout, as the records are what matters here.
  Value x = arg(f64());
  // Passing flags rather than a record makes the state own what it builds. Repeating the call
  // gives a double release or a leak several chances to show.
  for (int i = 0; i < 3; ++i) {
    LogOp op = keep(LogOp::create(Builder, loc(), f64(), x, FastMathFlags::nnan));
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getFastmathAttr(), flags(FastMathFlags::nnan));
  }
  // Holds a rounding mode as well as flags, so the test can tell that the whole record arrives and
  // not just its fastmath part.
  FmaOp::Properties record{flags(FastMathFlags::arcp), mode(arith::RoundingMode::toward_zero)};
  Value abc[] = {x, x, x};
  // The second round uses the same record again, so it would fail if the first create had emptied
  // or released it.
  for (int i = 0; i < 2; ++i) {
    FmaOp op = keep(FmaOp::create(Builder, loc(), ValueRange(abc), record, {}));
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getRoundingmodeAttr(), mode(arith::RoundingMode::toward_zero));
  }
  // Read after both creates, this shows that the caller's record still holds its flags.
  EXPECT_EQ(record.fastmath, flags(FastMathFlags::arcp));
}

// The two attributes of a record differ in their defaults: fastmath falls back to none, while an
// unset rounding mode stays null. Code that reads the rounding mode therefore has to allow for
// null.
TEST_F(CreateTest, ANullAttributeLeavesTheDefault) {
  // The attribute passed is null, yet the getter below returns a real attribute with the value
  // none.
  TruncOp op = keep(TruncOp::create(Builder, loc(), f32(), arg(f32()), arith::FastMathFlagsAttr()));
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getFastmathAttr(), flags(FastMathFlags::none));
  FmaOp fma =
      keep(FmaOp::create(Builder, loc(), arg(f32()), arg(f32()), arg(f32()), FastMathFlags::none));
  ASSERT_TRUE(fma);
  // This build takes no rounding mode, and nothing is filled in for it.
  EXPECT_FALSE(fma.getRoundingmodeAttr());
  EXPECT_EQ(fma.getFastmathAttr(), flags(FastMathFlags::none));
}

} // namespace
} // namespace vorn::math::testing
