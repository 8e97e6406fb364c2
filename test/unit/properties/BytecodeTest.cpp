// The bytecode form of the properties records, through each operation's bytecode interface, with
// an in-memory reader and writer of attribute references.
#include "MathTestSupport.h"

#include <oskel/raw_ostream.h>

#include <vorn/BytecodeInterfaces.h>

#include <cstdlib>

using namespace vorn;
using namespace vorn::math;
using math_test::MathContext;
using FMF = arith::FastMathFlags;
using FmaProps = math::detail::FmaOpGenericAdaptorBase::Properties;
using SinProps = math::detail::SinOpGenericAdaptorBase::Properties;

namespace {

// Records the optional references written; nothing else is expected of it.
class ListWriter : public DialectBytecodeWriter {
public:
  // The order of the list is the order of the record's fields, and an absent reference is kept as
  // a null entry, so positions stay meaningful.
  void writeOptionalAttribute(Attribute attr) override { Written.push_back(attr); }
  // Any other kind of write would mean a changed record format, so this and the overrides below
  // stop the test binary at once.
  void writeAttribute(Attribute) override { std::abort(); }
  void writeType(Type) override { std::abort(); }
  void writeVarInt(std::uint64_t) override { std::abort(); }
  void writeSignedVarInt(std::int64_t) override { std::abort(); }
  void writeOwnedString(oskel::StringRef) override { std::abort(); }
  void writeOwnedBool(bool) override { std::abort(); }
  std::vector<Attribute> Written;
};

// Hands out the given references in order; fails at read number FailAt (counting from 0), and
// when the list runs out.
class ListReader : public DialectBytecodeReader {
public:
  // The default of -1 matches no read index, so such a reader fails only when its list runs out.
  ListReader(VORNContext *ctx, Location loc, std::vector<Attribute> input, int failAt = -1)
      : Ctx(ctx), Loc(loc), Input(std::move(input)), FailAt(failAt) {}
  // Errors go through the ordinary diagnostics, which is how their text reaches M.Messages.
  InFlightDiagnostic emitError(oskel::StringRef message) const override {
    return vorn::emitError(Loc) << message;
  }
  oskel::LogicalResult readOptionalAttribute(Attribute &result) override {
    // Counts attempts, failed ones included: a reader that fails at index 1 ends with Reads at 2.
    // The tests use this to show where reading stopped.
    int index = Reads++;
    // On failure the result is left as the caller passed it, so a changed field cannot come from
    // here.
    if (index == FailAt || index >= int(Input.size()))
      return oskel::failure();
    result = Input[std::size_t(index)];
    return oskel::success();
  }
  // The records consist of optional references alone, so a request for anything else is refused
  // and shows up as a failed read.
  oskel::LogicalResult readAttribute(Attribute &) override { return oskel::failure(); }
  oskel::LogicalResult readType(Type &) override { return oskel::failure(); }
  oskel::LogicalResult readVarInt(std::uint64_t &) override { return oskel::failure(); }
  oskel::LogicalResult readSignedVarInt(std::int64_t &) override { return oskel::failure(); }
  oskel::LogicalResult readString(oskel::StringRef &) override { return oskel::failure(); }
  oskel::LogicalResult readBool(bool &) override { return oskel::failure(); }
  VORNContext *getContext() const override { return Ctx; }
  int Reads = 0;

private:
  VORNContext *Ctx;
  Location Loc;
  std::vector<Attribute> Input;
  int FailAt;
};

std::string printed(Attribute attr) {
  std::string text;
  oskel::raw_string_ostream os(text);
  attr.print(os);
  // Pushes out what the stream may still hold before the text is returned.
  os.flush();
  return text;
}

class Bytecode : public ::testing::Test {
protected:
  MathContext M;
  arith::FastMathFlagsAttr flags(FMF value) {
    return arith::FastMathFlagsAttr::get(M.ctx(), value);
  }
  arith::RoundingModeAttr mode(unsigned value) {
    return arith::RoundingModeAttr::get(M.ctx(), arith::RoundingMode(value));
  }
  // Matches the start of the family name: TernaryFloatRounding gives 3, BinaryFloatInt gives 2 and
  // UnaryFloatTwoResult falls through to 1.
  unsigned operandsOf(const std::string &family) {
    return family.find("Ternary") == 0 ? 3 : family.find("Binary") == 0 ? 2 : 1;
  }
  // Reads through the interface table of the registered name, so no operation has to exist yet;
  // the result lands in the record held by the state.
  oskel::LogicalResult read(oskel::StringRef opName, ListReader &reader, OperationState &state) {
    auto *table = M.name(opName).getInterface<BytecodeOpInterface>();
    EXPECT_NE(table, nullptr);
    return table->readProperties(reader, state);
  }
};

TEST_F(Bytecode, EveryFloatOperationRoundTrips) {
  for (const auto &row : math_test::allOps()) {
    std::string family = row.family;
    // These families have no bytecode interface, which a test of its own checks below.
    if (family == "UnaryInt" || family == "BinaryInt")
      continue;
    unsigned results = family == "UnaryFloatTwoResult" ? 2 : 1;
    Operation *op = M.create(row.opName, M.f32(), operandsOf(family), results);
    RegisteredOperationName name = M.name(row.opName);
    Attribute fast = flags(FMF::fast);
    name.getImpl()->setInherentAttr(op, StringAttr::get(M.ctx(), "fastmath"), fast);
    // The second field is set as well, so that losing it or swapping it with the flags would show.
    if (family == "TernaryFloatRounding")
      FmaOp(op).setRoundingmode(arith::RoundingMode(1));

    ListWriter writer;
    BytecodeOpInterface(op).writeProperties(writer);
    // The record of math.fma has two fields and the other float records have one, each written as
    // one reference.
    std::size_t fields = family == "TernaryFloatRounding" ? 2 : 1;
    ASSERT_EQ(writer.Written.size(), fields) << row.opName;
    EXPECT_EQ(writer.Written[0], fast) << row.opName;

    OperationState state(M.loc(), row.opName);
    // The reader is fed exactly what the writer recorded, null entries and order included.
    ListReader reader(M.ctx(), M.loc(), writer.Written);
    ASSERT_TRUE(oskel::succeeded(read(row.opName, reader, state))) << row.opName;
    // The state must end up holding the operation's own record type, not merely one of equal size.
    EXPECT_EQ(state.propertiesId, name.getImpl()->getPropertiesTypeID()) << row.opName;
    // Comparing handles is enough here because writing and reading share one context.
    EXPECT_TRUE(name.compareOpProperties(state.getRawProperties(), op->getPropertiesStorage()))
        << row.opName;
  }
}

TEST_F(Bytecode, IntegerOperationsHaveNoBytecodeInterface) {
  for (const char *name : {"math.absi", "math.ctlz", "math.cttz", "math.ctpop", "math.ipowi"})
    EXPECT_EQ(M.name(name).getInterface<BytecodeOpInterface>(), nullptr) << name;
}

TEST_F(Bytecode, FmaWithoutModeWritesAnAbsentSecondReference) {
  Operation *op = M.create("math.fma", M.f32(), 3, 1);
  ListWriter writer;
  BytecodeOpInterface(op).writeProperties(writer);
  // The count stays at two when no mode is set, so the reader finds each field at a fixed
  // position.
  ASSERT_EQ(writer.Written.size(), 2u);
  EXPECT_EQ(writer.Written[0], flags(FMF::none));
  EXPECT_FALSE(writer.Written[1]);
}

TEST_F(Bytecode, AbsentReferencesLeaveFields) {
  OperationState fresh(M.loc(), "math.sin");
  // The list holds one null reference, which is a successful read of nothing, unlike an empty
  // list, where the read fails.
  ListReader absent(M.ctx(), M.loc(), {Attribute()});
  ASSERT_TRUE(oskel::succeeded(read("math.sin", absent, fresh)));
  // Reading does not fill in the default: the field stays null until the operation is created, and
  // creation then supplies the empty flag set.
  EXPECT_FALSE(fresh.getOrAddProperties<SinProps>().fastmath);
  fresh.addOperands(M.arg(M.f32()));
  fresh.addTypes(M.f32());
  Operation *op = M.create(fresh);
  EXPECT_EQ(SinOp(op).getFastmathAttr(), flags(FMF::none));

  OperationState held(M.loc(), "math.fma");
  held.getOrAddProperties<FmaProps>() = FmaProps{flags(FMF::fast), mode(1)};
  // An absent first reference keeps the flags already held, while the second replaces mode 1 with
  // mode 0.
  ListReader oneNew(M.ctx(), M.loc(), {Attribute(), mode(0)});
  ASSERT_TRUE(oskel::succeeded(read("math.fma", oneNew, held)));
  EXPECT_EQ(held.getOrAddProperties<FmaProps>().fastmath, flags(FMF::fast));
  EXPECT_EQ(held.getOrAddProperties<FmaProps>().roundingmode, mode(0));
}

TEST_F(Bytecode, WrongKindFastmathStopsTheRead) {
  OperationState state(M.loc(), "math.fma");
  state.getOrAddProperties<FmaProps>() = FmaProps{flags(FMF::fast), mode(1)};
  // A rounding mode stands where the flags belong. The second entry would be valid, so Reads shows
  // whether it was ever asked for.
  ListReader reader(M.ctx(), M.loc(), {mode(0), mode(0)});
  M.Messages.clear();
  EXPECT_TRUE(oskel::failed(read("math.fma", reader, state)));
  EXPECT_EQ(reader.Reads, 1);
  ASSERT_EQ(M.Messages.size(), 1u);
  EXPECT_EQ(M.Messages[0], "expected vorn::arith::FastMathFlagsAttr, but got: " + printed(mode(0)));
  // The rejected field ends up null instead of keeping its earlier flags, while the field after it
  // is untouched.
  EXPECT_FALSE(state.getOrAddProperties<FmaProps>().fastmath);
  EXPECT_EQ(state.getOrAddProperties<FmaProps>().roundingmode, mode(1));
}

TEST_F(Bytecode, WrongKindRoundingmodeKeepsTheFastmathRead) {
  OperationState state(M.loc(), "math.fma");
  // The first reference is good and the second is of the wrong kind, so the read fails halfway.
  ListReader reader(M.ctx(), M.loc(), {flags(FMF::fast), flags(FMF::none)});
  M.Messages.clear();
  EXPECT_TRUE(oskel::failed(read("math.fma", reader, state)));
  ASSERT_EQ(M.Messages.size(), 1u);
  EXPECT_EQ(M.Messages[0],
            "expected vorn::arith::RoundingModeAttr, but got: " + printed(flags(FMF::none)));
  // Nothing is rolled back: a caller that sees the failure still has the new flags in the state.
  EXPECT_EQ(state.getOrAddProperties<FmaProps>().fastmath, flags(FMF::fast));
  EXPECT_FALSE(state.getOrAddProperties<FmaProps>().roundingmode);
}

TEST_F(Bytecode, ReaderFailuresPassOnWithoutADiagnostic) {
  // Failing at read 0 leaves both old fields, while failing at read 1 leaves the new flags beside
  // the old mode.
  for (int failAt : {0, 1}) {
    OperationState state(M.loc(), "math.fma");
    state.getOrAddProperties<FmaProps>() = FmaProps{flags(FMF::fast), mode(1)};
    ListReader reader(M.ctx(), M.loc(), {flags(FMF::none), mode(0)}, failAt);
    M.Messages.clear();
    EXPECT_TRUE(oskel::failed(read("math.fma", reader, state)));
    // The code under test adds no message of its own when the reader fails; reporting is left to
    // the reader.
    EXPECT_TRUE(M.Messages.empty());
    EXPECT_EQ(reader.Reads, failAt + 1) << "nothing is read after the failure";
    const FmaProps &record = state.getOrAddProperties<FmaProps>();
    EXPECT_EQ(record.fastmath, failAt == 0 ? flags(FMF::fast) : flags(FMF::none));
    EXPECT_EQ(record.roundingmode, mode(1));
  }
}

TEST_F(Bytecode, ARecordOfAnotherOperationIsReportedAndLeftAlone) {
  OperationState state(M.loc(), "math.fma");
  // The state is named math.fma but is given the record of math.sin. The reference is used again
  // after the read, so the record must stay in place.
  SinProps &foreign = state.getOrAddProperties<SinProps>();
  foreign.fastmath = flags(FMF::fast);
  ListReader reader(M.ctx(), M.loc(), {flags(FMF::none), mode(0)});
  M.Messages.clear();
  EXPECT_TRUE(oskel::failed(read("math.fma", reader, state)));
  EXPECT_EQ(M.Messages.size(), 1u);
  // The record type is checked before the first reference is taken, so the input is not consumed.
  EXPECT_EQ(reader.Reads, 0);
  EXPECT_EQ(foreign.fastmath, flags(FMF::fast));
}

TEST_F(Bytecode, ModelsAreOnlyForTheirOwnOperation) {
  Operation *sin = M.create("math.sin", M.f32(), 1, 1);
  // With NDEBUG defined the death macro simply runs the statement, so the call needs a real writer
  // that can take the reference.
  ListWriter writer;
  // The model of another class, reached around the operation's own map, is caught in debug
  // builds (a class of the same record size, so that other builds read nothing out of bounds).
  EXPECT_DEBUG_DEATH(
      vorn::detail::BytecodeOpInterfaceInterfaceTraits::Model<CosOp>::writeProperties(nullptr, sin,
                                                                                      writer),
      "interface model of another operation");
}

} // namespace
