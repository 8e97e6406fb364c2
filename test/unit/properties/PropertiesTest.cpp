// The properties records of the math operations through their hook tables and static members:
// lifecycle, hashing, dictionary form, inherent attributes, constraints, adaptors, accessors and
// the fast-math and rounding-mode interface models.
#include "AllocationCounter.h"
#include "MathTestSupport.h"

#include <oskel/Hashing.h>
#include <oskel/raw_ostream.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace vorn;
using namespace vorn::math;
using math_test::MathContext;
using FMF = arith::FastMathFlags;
using AbsFProps = math::detail::AbsFOpGenericAdaptorBase::Properties;
using FmaProps = math::detail::FmaOpGenericAdaptorBase::Properties;

namespace {

// Conversion errors quote the offending attribute as it prints, so the expected texts are built
// with the same printer.
std::string printed(Attribute attr) {
  std::string text;
  oskel::raw_string_ostream os(text);
  attr.print(os);
  os.flush();
  return text;
}

// The record hash as documented: each handle XOR the seed, the SplitMix64 finaliser, the words
// hashed with xxh3, XOR the seed.
std::uint64_t documentedHash(std::vector<Attribute> fields) {
  // The same value is mixed into each handle at the start and into the final hash at the end.
  const std::uint64_t seed = 0xff51afd7ed558ccdULL;
  std::vector<std::uint8_t> bytes;
  for (Attribute field : fields) {
    // A null field is not skipped: its handle is taken as 0, so the mixing starts from the seed
    // itself and still adds eight bytes.
    std::uint64_t x = std::uint64_t(reinterpret_cast<std::uintptr_t>(field.getAsOpaquePointer()));
    x ^= seed;
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    // The word is copied in the host's byte order, as it lies in memory.
    std::uint8_t word[8];
    std::memcpy(word, &x, 8);
    bytes.insert(bytes.end(), word, word + 8);
  }
  // With no fields at all this is the hash of an empty byte sequence XOR the seed, the value the
  // integer operations' static hash must give.
  return oskel::xxh3_64bits(oskel::ArrayRef<std::uint8_t>(bytes)) ^ seed;
}

class Properties : public ::testing::Test {
protected:
  MathContext M;
  arith::FastMathFlagsAttr flags(FMF value) {
    return arith::FastMathFlagsAttr::get(M.ctx(), value);
  }
  arith::FastMathFlagsAttr none() { return flags(FMF::none); }
  arith::RoundingModeAttr mode(arith::RoundingMode value) {
    return arith::RoundingModeAttr::get(M.ctx(), value);
  }
  // What these two modes mean does not matter to the tests, only that they are different
  // attributes.
  arith::RoundingModeAttr anyMode() { return mode(arith::RoundingMode(0)); }
  arith::RoundingModeAttr otherMode() { return mode(arith::RoundingMode(1)); }
  Attribute str(oskel::StringRef text) { return StringAttr::get(M.ctx(), text); }
  // An empty list gives an empty dictionary, which is not a null attribute: conversion accepts the
  // first and rejects the second.
  DictionaryAttr dict(std::vector<std::pair<const char *, Attribute>> entries) {
    std::vector<NamedAttribute> named;
    for (auto &[key, value] : entries)
      named.emplace_back(StringAttr::get(M.ctx(), key), value);
    return DictionaryAttr::get(M.ctx(), named);
  }
  // An error callback that opens a diagnostic at an unknown location; each call is counted.
  int Calls = 0;
  InFlightDiagnostic openError() {
    // Counted before the diagnostic is opened, so Calls shows how often the callback ran whatever
    // text follows.
    ++Calls;
    return emitError(M.loc());
  }
  // Kept as a member so that the callable lives as long as the fixture, whatever an EmitErrorFn
  // holds of it.
  std::function<InFlightDiagnostic()> Opener = [this] { return openError(); };
  // The tests pass {} instead of this for an inactive callback, where a failure must come back
  // without any message.
  OperationName::EmitErrorFn active() { return Opener; }
  std::string lastMessage() { return M.Messages.empty() ? std::string() : M.Messages.back(); }
};

struct SizeRow {
  const char *family;
  int bytes;
};

TEST_F(Properties, ByteSizesPerFamily) {
  for (const auto &row : math_test::allOps()) {
    std::string family = row.family;
    // One 8-byte handle per field: two for math.fma, one for the other float families. The integer
    // families report 0, which no sizeof could give, since C++ types have a size of at least 1.
    int expected = family == "TernaryFloatRounding"                ? 16
                   : family == "UnaryInt" || family == "BinaryInt" ? 0
                                                                   : 8;
    EXPECT_EQ(M.name(row.opName).getOpPropertyByteSize(), expected) << row.opName;
  }
  EXPECT_EQ(sizeof(AbsFProps), 8u);
  EXPECT_EQ(sizeof(FmaProps), 16u);
}

TEST_F(Properties, InitWithoutInitialRecordFillsTheEmptyFlagSet) {
  AbsFProps absf;
  // Filling the storage with junk shows that initialisation writes every field and does not depend
  // on what was there. The cast to void* makes plain that overwriting a class object bytewise is
  // intended.
  std::memset(static_cast<void *>(&absf), 0xA5, sizeof(absf));
  // The empty second reference stands for no initial record.
  M.name("math.absf").initOpProperties(PropertyRef::of(absf), PropertyRef());
  EXPECT_EQ(absf.fastmath, none());

  FmaProps fma;
  std::memset(static_cast<void *>(&fma), 0xA5, sizeof(fma));
  M.name("math.fma").initOpProperties(PropertyRef::of(fma), PropertyRef());
  EXPECT_EQ(fma.fastmath, none());
  // The optional field has no default, but it must still be set to null, or the junk bytes would
  // pass for a handle.
  EXPECT_FALSE(fma.roundingmode);
}

TEST_F(Properties, EachContextFillsItsOwnEmptyFlagSet) {
  // The default comes from the context of the operation's name, never from another context.
  auto other = std::make_unique<MathContext>();
  AbsFProps here, there;
  M.name("math.absf").initOpProperties(PropertyRef::of(here), PropertyRef());
  other->name("math.absf").initOpProperties(PropertyRef::of(there), PropertyRef());
  EXPECT_EQ(here.fastmath, none());
  EXPECT_EQ(there.fastmath, arith::FastMathFlagsAttr::get(other->ctx(), FMF::none));
  EXPECT_EQ(there.fastmath.getContext(), other->ctx());
  // Both stand for the empty flag set, yet each context makes its own attribute, so the handles
  // differ.
  EXPECT_NE(here.fastmath, there.fastmath);
  // A context made after another one was destroyed (perhaps at the same address) gets its own.
  other.reset();
  MathContext later;
  AbsFProps fresh;
  later.name("math.absf").initOpProperties(PropertyRef::of(fresh), PropertyRef());
  EXPECT_EQ(fresh.fastmath, arith::FastMathFlagsAttr::get(later.ctx(), FMF::none));
  EXPECT_EQ(fresh.fastmath.getContext(), later.ctx());
}

TEST_F(Properties, InitCopiesTheInitialRecordAndNeverChangesIt) {
  // Every field is set, so nothing is left for the default to fill and the record must arrive
  // unchanged.
  FmaProps set{flags(FMF::fast), anyMode()}, storage;
  M.name("math.fma").initOpProperties(PropertyRef::of(storage), PropertyRef::of(set));
  EXPECT_EQ(storage.fastmath, flags(FMF::fast));
  EXPECT_EQ(storage.roundingmode, anyMode());

  // A null fastmath in the source is replaced by the default in the destination, while a null mode
  // is copied as null. The last check shows that the source itself was not filled in.
  FmaProps unset{}, storage2;
  M.name("math.fma").initOpProperties(PropertyRef::of(storage2), PropertyRef::of(unset));
  EXPECT_EQ(storage2.fastmath, none());
  EXPECT_FALSE(storage2.roundingmode);
  EXPECT_FALSE(unset.fastmath);
}

TEST_F(Properties, PopulateDefaultsFillsOnlyANullFastmath) {
  // The flags are set and the mode is not: the first must survive and the second must stay null,
  // as it has no default.
  FmaProps record{flags(FMF::fast), {}};
  M.name("math.fma").populateDefaultProperties(PropertyRef::of(record));
  EXPECT_EQ(record.fastmath, flags(FMF::fast));
  EXPECT_FALSE(record.roundingmode);
  record.fastmath = {};
  // The same rule through the static member, now with a null fastmath that has to be filled.
  FmaOp::populateDefaultProperties(M.name("math.fma"), record);
  EXPECT_EQ(record.fastmath, none());
}

TEST_F(Properties, CopyCompareAndHashFollowTheHandles) {
  OperationName fma = M.name("math.fma");
  FmaProps a{flags(FMF::fast), anyMode()}, b{};
  // The destination comes first and the source second.
  fma.copyOpProperties(PropertyRef::of(b), PropertyRef::of(a));
  EXPECT_EQ(b.fastmath, a.fastmath);
  EXPECT_EQ(b.roundingmode, a.roundingmode);
  EXPECT_TRUE(fma.compareOpProperties(PropertyRef::of(a), PropertyRef::of(b)));
  // Equal records must hash alike, or a lookup that hashes first and compares afterwards would
  // miss its match.
  EXPECT_EQ(fma.hashOpProperties(PropertyRef::of(a)), fma.hashOpProperties(PropertyRef::of(b)));

  struct Case {
    FmaProps lhs, rhs;
  };
  // The three pairs differ in the mode, in a mode against none, and in null flags against the
  // empty flag set.
  Case unequal[] = {{{none(), anyMode()}, {none(), otherMode()}},
                    {{none(), anyMode()}, {none(), {}}},
                    {{{}, {}}, {none(), {}}}};
  for (const Case &c : unequal)
    EXPECT_FALSE(fma.compareOpProperties(PropertyRef::of(const_cast<FmaProps &>(c.lhs)),
                                         PropertyRef::of(const_cast<FmaProps &>(c.rhs))));

  // A null fastmath reads as no flags through the accessors, yet as a record it is not equal to
  // one holding the empty flag set.
  AbsFProps nullFlags{}, emptyFlags{none()};
  EXPECT_FALSE(M.name("math.absf")
                   .compareOpProperties(PropertyRef::of(nullFlags), PropertyRef::of(emptyFlags)));
}

TEST_F(Properties, HashesFollowTheDocumentedAlgorithm) {
  // The hook and the static member are both held to the documented value, so neither can drift
  // from the other.
  AbsFProps absf{flags(FMF::fast)};
  EXPECT_EQ(M.name("math.absf").hashOpProperties(PropertyRef::of(absf)),
            documentedHash({absf.fastmath}));
  EXPECT_EQ(AbsFOp::computePropertiesHash(absf), documentedHash({absf.fastmath}));
  AbsFProps unset{};
  // One unset field still hashes as one word; the result is not that of an empty record.
  EXPECT_EQ(AbsFOp::computePropertiesHash(unset), documentedHash({Attribute()}));

  FmaProps fma{none(), anyMode()};
  EXPECT_EQ(M.name("math.fma").hashOpProperties(PropertyRef::of(fma)),
            documentedHash({fma.fastmath, fma.roundingmode}));
  // The unset mode takes its place as the second word, so sixteen bytes are hashed whether or not
  // a mode is present.
  FmaProps fmaNoMode{none(), {}};
  EXPECT_EQ(FmaOp::computePropertiesHash(fmaNoMode), documentedHash({none(), Attribute()}));
}

TEST_F(Properties, IntegerFamilyHooksDoNothing) {
  // One record can serve as source and destination alike, because these hooks leave their
  // arguments alone.
  EmptyProperties record;
  for (const char *name : {"math.absi", "math.ctlz", "math.cttz", "math.ctpop", "math.ipowi"}) {
    OperationName op = M.name(name);
    EXPECT_EQ(op.getOpPropertyByteSize(), 0) << name;
    op.initOpProperties(PropertyRef::of(record), PropertyRef());
    op.populateDefaultProperties(PropertyRef::of(record));
    op.copyOpProperties(PropertyRef::of(record), PropertyRef::of(record));
    op.destroyOpProperties(PropertyRef::of(record));
    EXPECT_TRUE(op.compareOpProperties(PropertyRef::of(record), PropertyRef::of(record)));
    // The hook returns a constant 0 without running the hash.
    EXPECT_EQ(op.hashOpProperties(PropertyRef::of(record)), 0u) << name;
  }
  // The static hash is the empty sequence's, and differs from the hook's 0.
  std::uint64_t expected =
      oskel::xxh3_64bits(oskel::ArrayRef<std::uint8_t>()) ^ 0xff51afd7ed558ccdULL;
  // Both integer families are covered here, one operation from each: math.absi and math.ipowi.
  EXPECT_EQ(AbsIOp::computePropertiesHash(record), expected);
  EXPECT_EQ(IPowIOp::computePropertiesHash(record), expected);
  // Guards the difference itself: code that mixes the hook's hash with the static one would get
  // two values for the same record.
  EXPECT_NE(expected, 0u);
}

TEST_F(Properties, DeleteLeavesTheStorage) {
  FmaProps record{flags(FMF::fast), anyMode()};
  M.name("math.fma").destroyOpProperties(PropertyRef::of(record));
  // Destroying a record neither clears its handles nor frees its memory, so the caller's object
  // can still be read afterwards.
  EXPECT_EQ(record.fastmath, flags(FMF::fast));
  EXPECT_EQ(record.roundingmode, anyMode());
}

TEST_F(Properties, CopyCompareHashAndConversionAllocateNothingExtra) {
  OperationName fma = M.name("math.fma");
  FmaProps a{flags(FMF::fast), anyMode()}, b{};
  // Made before the counting starts, so that the dictionary and its key strings already exist in
  // the context when the conversion asks for them.
  DictionaryAttr warm = dict({{"fastmath", a.fastmath}, {"roundingmode", a.roundingmode}});
  std::size_t start = oskel_test::allocationCount();
  fma.copyOpProperties(PropertyRef::of(b), PropertyRef::of(a));
  // The results go into locals and are checked after the count is read, because an assertion may
  // allocate memory itself.
  bool same = fma.compareOpProperties(PropertyRef::of(a), PropertyRef::of(b));
  std::uint64_t hash = fma.hashOpProperties(PropertyRef::of(a));
  EXPECT_EQ(oskel_test::allocationCount() - start, 0u);
  EXPECT_TRUE(same);
  EXPECT_NE(hash, 0u);

  // The conversion allocates no more than making the same dictionary directly.
  std::vector<NamedAttribute> entries = {
      NamedAttribute(StringAttr::get(M.ctx(), "fastmath"), a.fastmath),
      NamedAttribute(StringAttr::get(M.ctx(), "roundingmode"), a.roundingmode)};
  // The entries are built by now, so the count covers just the making of the dictionary.
  start = oskel_test::allocationCount();
  (void)DictionaryAttr::get(M.ctx(), entries);
  std::size_t direct = oskel_test::allocationCount() - start;
  start = oskel_test::allocationCount();
  Attribute converted = FmaOp::getPropertiesAsAttr(M.ctx(), a);
  // An upper bound and not an exact figure: the conversion may be cheaper than the direct call,
  // but not dearer.
  EXPECT_LE(oskel_test::allocationCount() - start, direct);
  EXPECT_EQ(converted, warm);
}

TEST_F(Properties, ConversionFromAttributeReportsEachFailure) {
  AbsFProps absf{flags(FMF::fast)};
  // A valid attribute that is not a dictionary, to be told apart from the null attribute in the
  // second case.
  Attribute notDict = flags(FMF::none);
  struct Case {
    Attribute attr;
    std::string message;
  };
  // Two inputs are no dictionary at all, and two are dictionaries whose fastmath entry is of the
  // wrong kind. The last entry is a real rounding mode, so being an attribute of the same dialect
  // is not enough.
  Case cases[] = {
      {notDict, "expected DictionaryAttr to set properties"},
      {Attribute(), "expected DictionaryAttr to set properties"},
      {dict({{"fastmath", str("fast")}}),
       "Invalid attribute `fastmath` in property conversion: " + printed(str("fast"))},
      {dict({{"fastmath", anyMode()}}),
       "Invalid attribute `fastmath` in property conversion: " + printed(anyMode())},
  };
  for (const Case &c : cases) {
    M.Messages.clear();
    Calls = 0;
    EXPECT_TRUE(oskel::failed(AbsFOp::setPropertiesFromAttr(absf, c.attr, active())));
    // One failure opens one diagnostic; a second call would mean the same error reported twice.
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(lastMessage(), c.message);
    // The record starts with flags unlike any in the inputs, so a partial write or a reset to the
    // default would show.
    EXPECT_EQ(absf.fastmath, flags(FMF::fast)) << "a failed conversion leaves the record";
    M.Messages.clear();
    // The failure is still returned when nobody listens, so callers must test the result and not
    // rely on a message.
    EXPECT_TRUE(oskel::failed(AbsFOp::setPropertiesFromAttr(absf, c.attr, {})));
    EXPECT_TRUE(M.Messages.empty());
  }
}

TEST_F(Properties, ConversionFromDictionaryStoresKnownEntriesOnly) {
  AbsFProps absf{flags(FMF::fast)};
  // A missing entry means keep, not reset: the empty dictionary leaves the old flags in place.
  EXPECT_TRUE(oskel::succeeded(AbsFOp::setPropertiesFromAttr(absf, dict({}), active())));
  EXPECT_EQ(absf.fastmath, flags(FMF::fast));
  EXPECT_TRUE(oskel::succeeded(AbsFOp::setPropertiesFromAttr(
      absf, dict({{"fastmath", none()}, {"roundingmode", str("x")}, {"other", str("y")}}),
      active())));
  // The known entry is stored while the other two are ignored, even though one of them carries the
  // name of a math.fma field.
  EXPECT_EQ(absf.fastmath, none());
  EXPECT_EQ(Calls, 0);
}

TEST_F(Properties, FmaConversionKeepsWhatWasWrittenBeforeAFailure) {
  // The same record runs through all three steps, so each step starts from what the one before
  // left behind.
  FmaProps fma{none(), anyMode()};
  // A bad fastmath: nothing changes, roundingmode not even looked at.
  EXPECT_TRUE(oskel::failed(FmaOp::setPropertiesFromAttr(
      fma, dict({{"fastmath", str("bad")}, {"roundingmode", otherMode()}}), active())));
  EXPECT_EQ(fma.fastmath, none());
  // The mode in that dictionary was valid, so its absence here shows that conversion stopped at
  // the bad flags.
  EXPECT_EQ(fma.roundingmode, anyMode());
  // A bad roundingmode after a good fastmath: the new fastmath stays.
  M.Messages.clear();
  EXPECT_TRUE(oskel::failed(FmaOp::setPropertiesFromAttr(
      fma, dict({{"fastmath", flags(FMF::fast)}, {"roundingmode", none()}}), active())));
  EXPECT_EQ(lastMessage(),
            "Invalid attribute `roundingmode` in property conversion: " + printed(none()));
  // Conversion is not all or nothing: fields are stored in order, and those before the failing one
  // keep their new values.
  EXPECT_EQ(fma.fastmath, flags(FMF::fast));
  EXPECT_EQ(fma.roundingmode, anyMode());
  // Only a roundingmode: stored, fastmath untouched.
  EXPECT_TRUE(oskel::succeeded(
      FmaOp::setPropertiesFromAttr(fma, dict({{"roundingmode", otherMode()}}), active())));
  EXPECT_EQ(fma.fastmath, flags(FMF::fast));
  EXPECT_EQ(fma.roundingmode, otherMode());
}

TEST_F(Properties, IntegerConversions) {
  // The static members and the hook disagree on purpose in this test: a static call accepts any
  // dictionary, whereas the hook refuses every input.
  EmptyProperties record;
  EXPECT_TRUE(oskel::succeeded(
      AbsIOp::setPropertiesFromAttr(record, dict({{"fastmath", str("x")}}), active())));
  EXPECT_TRUE(oskel::failed(AbsIOp::setPropertiesFromAttr(record, none(), active())));
  EXPECT_EQ(lastMessage(), "expected DictionaryAttr to set properties");
  // With no fields to hold, the result is a null attribute and not an empty dictionary.
  EXPECT_FALSE(AbsIOp::getPropertiesAsAttr(M.ctx(), record));

  // Even the empty dictionary, which the static member would take, is refused by the hook with the
  // same text as the other two inputs.
  for (Attribute attr : {Attribute(dict({})), Attribute(none()), Attribute()}) {
    M.Messages.clear();
    EXPECT_TRUE(
        oskel::failed(M.name("math.ctpop")
                          .setOpPropertiesFromAttribute(PropertyRef::of(record), attr, active())));
    EXPECT_EQ(lastMessage(), "this operation has empty properties");
    M.Messages.clear();
    EXPECT_TRUE(oskel::failed(
        M.name("math.ctpop").setOpPropertiesFromAttribute(PropertyRef::of(record), attr, {})));
    EXPECT_TRUE(M.Messages.empty());
  }
}

TEST_F(Properties, ConversionToDictionaryHoldsOnlySetFields) {
  // No set field gives a null attribute. Conversion back rejects null, so a caller must check for
  // it before a round trip.
  EXPECT_FALSE(AbsFOp::getPropertiesAsAttr(M.ctx(), AbsFProps{}));
  EXPECT_FALSE(FmaOp::getPropertiesAsAttr(M.ctx(), FmaProps{}));
  // An unset field is left out of the dictionary instead of being stored as a null value.
  EXPECT_EQ(FmaOp::getPropertiesAsAttr(M.ctx(), FmaProps{{}, anyMode()}),
            dict({{"roundingmode", anyMode()}}));
  FmaProps both{none(), anyMode()};
  Attribute both_dict = FmaOp::getPropertiesAsAttr(M.ctx(), both);
  EXPECT_EQ(both_dict, dict({{"fastmath", none()}, {"roundingmode", anyMode()}}));
  FmaProps back{};
  EXPECT_TRUE(oskel::succeeded(FmaOp::setPropertiesFromAttr(back, both_dict, active())));
  // With both fields set, going to a dictionary and back gives the same handles.
  EXPECT_EQ(back, both);
  // Through the hook, the generic way every floating-point operation goes.
  AbsFProps hooked{};
  EXPECT_TRUE(oskel::succeeded(
      M.name("math.sqrt")
          .setOpPropertiesFromAttribute(PropertyRef::of(hooked),
                                        dict({{"fastmath", flags(FMF::fast)}}), active())));
  EXPECT_EQ(hooked.fastmath, flags(FMF::fast));
}

TEST_F(Properties, InherentGetMatchesNamesExactly) {
  AbsFProps unset{};
  // The result has two levels: an empty optional means the name is unknown, and a null attribute
  // inside it means the field exists but is unset.
  auto got = AbsFOp::getInherentAttr(M.ctx(), unset, "fastmath");
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(*got);
  // One letter short, one too many, wrong case, one letter changed at the same length, and empty:
  // a match on prefix, length or folded case would let one of them through.
  for (const char *near : {"fastmat", "fastmathx", "Fastmath", "FASTMATH", "fastnath", ""})
    EXPECT_FALSE(AbsFOp::getInherentAttr(M.ctx(), unset, near).has_value()) << near;
  // The name of a math.fma field is as unknown to math.absf as any other.
  EXPECT_FALSE(AbsFOp::getInherentAttr(M.ctx(), unset, "roundingmode").has_value());

  FmaProps fma{none(), {}};
  auto mode = FmaOp::getInherentAttr(M.ctx(), fma, "roundingmode");
  ASSERT_TRUE(mode.has_value());
  // The mode exists as a field but is unset, so the optional holds a null attribute.
  EXPECT_FALSE(*mode);
  for (const char *near : {"roundingmod", "roundingmodes", "RoundingMode", "roundingnode"})
    EXPECT_FALSE(FmaOp::getInherentAttr(M.ctx(), fma, near).has_value()) << near;
  EXPECT_EQ(*FmaOp::getInherentAttr(M.ctx(), fma, "fastmath"), Attribute(none()));
  // The integer record has no fields, so even fastmath is an unknown name.
  EXPECT_FALSE(AbsIOp::getInherentAttr(M.ctx(), EmptyProperties(), "fastmath").has_value());
}

TEST_F(Properties, InherentSetStoresTheRightKindAndClearsOtherwise) {
  AbsFProps absf{none()};
  AbsFOp::setInherentAttr(absf, "fastmath", flags(FMF::fast));
  EXPECT_EQ(absf.fastmath, flags(FMF::fast));
  // A near name and a field of another operation are both dropped without touching the flags.
  AbsFOp::setInherentAttr(absf, "fastmat", none());
  AbsFOp::setInherentAttr(absf, "roundingmode", anyMode());
  EXPECT_EQ(absf.fastmath, flags(FMF::fast));
  M.Messages.clear();
  // The right name with the wrong kind of value clears the field silently, where conversion from a
  // dictionary would fail and keep the old flags.
  AbsFOp::setInherentAttr(absf, "fastmath", anyMode());
  EXPECT_FALSE(absf.fastmath);
  EXPECT_TRUE(M.Messages.empty());

  FmaProps fma{none(), anyMode()};
  FmaOp::setInherentAttr(fma, "roundingmode", otherMode());
  EXPECT_EQ(fma.roundingmode, otherMode());
  // A flag attribute is no rounding mode, so it clears the mode just as a null value would.
  FmaOp::setInherentAttr(fma, "roundingmode", none());
  EXPECT_FALSE(fma.roundingmode);
  FmaOp::setInherentAttr(fma, "fastmath", Attribute());
  EXPECT_FALSE(fma.fastmath);
}

TEST_F(Properties, InherentSetThroughTheHookIgnoresANullName) {
  Operation *op = M.create("math.absf", M.f32(), 1, 1);
  // Creation has already put the empty flag set here, so a wrongly cleared field would be noticed.
  arith::FastMathFlagsAttr before = AbsFOp(op).getFastmathAttr();
  // Name and value are both null: had the call been taken for fastmath, the null value would have
  // cleared the flags.
  op->getName().getImpl()->setInherentAttr(op, StringAttr(), Attribute());
  EXPECT_EQ(AbsFOp(op).getFastmathAttr(), before);
}

TEST_F(Properties, InherentPopulateAppendsSetFields) {
  NamedAttrList list;
  // The unset flags must not be appended as a null entry, so the list ends with the mode alone.
  FmaOp::populateInherentAttrs(M.ctx(), FmaProps{{}, anyMode()}, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.get("roundingmode"), Attribute(anyMode()));
  NamedAttrList empty;
  FmaOp::populateInherentAttrs(M.ctx(), FmaProps{}, empty);
  // Both calls add to the same list, which stays empty only if neither appends anything.
  AbsIOp::populateInherentAttrs(M.ctx(), EmptyProperties(), empty);
  EXPECT_TRUE(empty.empty());
  NamedAttrList both;
  FmaOp::populateInherentAttrs(M.ctx(), FmaProps{none(), anyMode()}, both);
  ASSERT_EQ(both.size(), 2u);
  // Entries are appended in field order, flags before mode.
  EXPECT_EQ(both.getAttrs()[0].getNameText(), "fastmath");
  EXPECT_EQ(both.getAttrs()[1].getNameText(), "roundingmode");
}

TEST_F(Properties, InherentVerifyReportsTheFirstBadEntry) {
  NamedAttrList good;
  good.append("fastmath", none());
  // A name that is no field of the record is not judged, whatever its value.
  good.append("other", str("ignored"));
  EXPECT_TRUE(oskel::succeeded(FmaOp::verifyInherentAttrs(M.name("math.fma"), good, active())));
  // No entry is required, so an empty list passes.
  NamedAttrList missing;
  EXPECT_TRUE(
      oskel::succeeded(AbsFOp::verifyInherentAttrs(M.name("math.absf"), missing, active())));
  EXPECT_EQ(Calls, 0);

  // Both entries are bad, but checking stops at the flags, so a single message is expected.
  NamedAttrList bothBad;
  bothBad.append("fastmath", str("bad"));
  bothBad.append("roundingmode", str("bad"));
  M.Messages.clear();
  EXPECT_TRUE(oskel::failed(FmaOp::verifyInherentAttrs(M.name("math.fma"), bothBad, active())));
  ASSERT_EQ(M.Messages.size(), 1u);
  EXPECT_EQ(M.Messages[0],
            "attribute 'fastmath' failed to satisfy constraint: Floating point fast math flags");

  NamedAttrList badMode;
  badMode.append("roundingmode", none());
  // With good or missing flags the check goes on to the mode.
  M.Messages.clear();
  EXPECT_TRUE(oskel::failed(FmaOp::verifyInherentAttrs(M.name("math.fma"), badMode, active())));
  EXPECT_EQ(lastMessage(),
            "attribute 'roundingmode' failed to satisfy constraint: Floating point rounding mode");
  M.Messages.clear();
  EXPECT_TRUE(oskel::failed(FmaOp::verifyInherentAttrs(M.name("math.fma"), badMode, {})));
  EXPECT_TRUE(M.Messages.empty());

  // The list that fails for math.fma passes here, because math.absi has no such fields to check it
  // against.
  EXPECT_TRUE(oskel::succeeded(M.name("math.absi").verifyInherentAttrs(bothBad, active())));
}

TEST_F(Properties, InherentVerifyOfANameWithoutAttributeNamesUsesTheTexts) {
  // A name that no dialect registered carries no attribute names at all.
  M.ctx()->allowUnregisteredDialects();
  OperationName bare("test.bare", M.ctx());
  // Makes sure the test really takes the path without stored names; otherwise the checks below
  // would prove nothing new.
  ASSERT_TRUE(bare.getAttributeNames().empty());
  NamedAttrList bad;
  bad.append("roundingmode", str("bad"));
  // The bad entry must be found by its text, with the same message as for the registered name.
  EXPECT_TRUE(oskel::failed(FmaOp::verifyInherentAttrs(bare, bad, active())));
  EXPECT_EQ(lastMessage(),
            "attribute 'roundingmode' failed to satisfy constraint: Floating point rounding mode");
}

TEST_F(Properties, EveryCallbackMessageIsWrittenOnlyThroughAnActiveCallback) {
  using Check = std::function<oskel::LogicalResult(OperationName::EmitErrorFn)>;
  auto list = [&](const char *name, Attribute value) {
    auto attrs = std::make_shared<NamedAttrList>();
    attrs->append(name, value);
    return attrs;
  };
  // The checks below capture these lists by reference, so they are declared ahead of the table and
  // outlive it.
  auto badFastmath = list("fastmath", str("bad"));
  auto badMode = list("roundingmode", str("bad"));
  struct Case {
    Check check;
    std::string message;
  };
  // The generic lambdas let one table hold static members and hooks alike, each taking whichever
  // callback the loop hands it.
  std::vector<Case> cases = {
      {[&](auto cb) {
         // The record is made inside the check, so the second run with the inactive callback
         // starts from the same state as the first.
         AbsFProps r{};
         return AbsFOp::setPropertiesFromAttr(r, none(), cb);
       },
       "expected DictionaryAttr to set properties"},
      {[&](auto cb) {
         FmaProps r{};
         return FmaOp::setPropertiesFromAttr(r, dict({{"fastmath", anyMode()}}), cb);
       },
       "Invalid attribute `fastmath` in property conversion: " + printed(anyMode())},
      {[&](auto cb) {
         FmaProps r{};
         return FmaOp::setPropertiesFromAttr(r, dict({{"roundingmode", str("up")}}), cb);
       },
       "Invalid attribute `roundingmode` in property conversion: " + printed(str("up"))},
      {[&](auto cb) {
         EmptyProperties r;
         return M.name("math.ipowi").setOpPropertiesFromAttribute(PropertyRef::of(r), dict({}), cb);
       },
       "this operation has empty properties"},
      {[&](auto cb) { return AbsFOp::verifyInherentAttrs(M.name("math.absf"), *badFastmath, cb); },
       "attribute 'fastmath' failed to satisfy constraint: Floating point fast math flags"},
      {[&](auto cb) { return FmaOp::verifyInherentAttrs(M.name("math.fma"), *badMode, cb); },
       "attribute 'roundingmode' failed to satisfy constraint: Floating point rounding mode"},
  };
  for (const Case &c : cases) {
    M.Messages.clear();
    Calls = 0;
    // Each check runs twice: first it must call the callback once and leave exactly the expected
    // text, then fail just the same without a trace.
    EXPECT_TRUE(oskel::failed(c.check(active())));
    EXPECT_EQ(Calls, 1) << c.message;
    ASSERT_EQ(M.Messages.size(), 1u) << c.message;
    EXPECT_EQ(M.Messages[0], c.message);
    M.Messages.clear();
    EXPECT_TRUE(oskel::failed(c.check({}))) << c.message;
    EXPECT_TRUE(M.Messages.empty()) << c.message;
  }
}

TEST_F(Properties, InherentHooksReachTheOperationsRecord) {
  Operation *op = M.create("math.fma", M.f32(), 3, 1);
  OperationName::Impl *hooks = op->getName().getImpl();
  // Written through the hook and read through the accessor, then the other way round, so both are
  // shown to use the record stored in the operation.
  hooks->setInherentAttr(op, StringAttr::get(M.ctx(), "roundingmode"), anyMode());
  EXPECT_EQ(FmaOp(op).getRoundingmodeAttr(), anyMode());
  EXPECT_EQ(*hooks->getInherentAttr(op, "roundingmode"), Attribute(anyMode()));
  NamedAttrList attrs;
  hooks->populateInherentAttrs(op, attrs);
  // The second entry comes from creation, which filled in the empty flag set.
  EXPECT_EQ(attrs.size(), 2u);
  EXPECT_EQ(hooks->getPropertiesAsAttr(op),
            dict({{"fastmath", none()}, {"roundingmode", anyMode()}}));

  Operation *absi = M.create("math.absi", M.i32(), 1, 1);
  // The integer hooks give the empty answer of each kind: no such name, nothing appended, and a
  // null dictionary.
  OperationName::Impl *intHooks = absi->getName().getImpl();
  EXPECT_FALSE(intHooks->getInherentAttr(absi, "fastmath").has_value());
  NamedAttrList none;
  intHooks->populateInherentAttrs(absi, none);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(intHooks->getPropertiesAsAttr(absi));
}

TEST_F(Properties, AccessorsAndAdaptors) {
  Operation *op = M.create("math.absf", M.f32(), 1, 1);
  AbsFOp absf(op);
  // The adaptor takes the record as it stands now; this one is kept to compare with after the
  // operation changes.
  AbsFOpAdaptor before(absf);
  EXPECT_EQ(before.getFastmathAttr(), none());
  EXPECT_EQ(before.getFastmath(), FMF::none);
  absf.setFastmath(FMF::fast);
  AbsFOpAdaptor after(absf);
  // The earlier adaptor still shows the old flags, so an adaptor must be made anew after a
  // property is set.
  EXPECT_EQ(before.getFastmathAttr(), none());
  EXPECT_EQ(after.getFastmath(), FMF::fast);
  EXPECT_EQ(absf.getFastmath(), FMF::fast);
  // Setting no flags stores the attribute of the empty flag set and does not clear the field to
  // null.
  absf.setFastmath(FMF::none);
  EXPECT_EQ(absf.getFastmathAttr(), none()) << "the very attribute of the default";
  EXPECT_TRUE(oskel::succeeded(after.verify(M.loc())));
  EXPECT_EQ(after.getOperands().size(), 1u);
  EXPECT_EQ(after.getOpName(), op->getName());
}

TEST_F(Properties, ClearedFastmathReadsAsNoFlags) {
  Operation *op = M.create("math.sin", M.f32(), 1, 1);
  // A null value clears the field, a state that creation itself does not leave behind.
  op->getName().getImpl()->setInherentAttr(op, StringAttr::get(M.ctx(), "fastmath"), Attribute());
  EXPECT_EQ(SinOp(op).getFastmath(), FMF::none);
  EXPECT_EQ(SinOpAdaptor(SinOp(op)).getFastmath(), FMF::none);
  arith::ArithFastMathInterface iface(op);
  ASSERT_TRUE(static_cast<bool>(iface));
  // The accessors turn a cleared field into no flags, but the interface hands out the null
  // attribute as it is, so its callers must check before reading a value.
  EXPECT_FALSE(iface.getFastMathFlagsAttr());
}

TEST_F(Properties, FmaRoundingModeSetClearedAbsent) {
  Operation *op = M.create("math.fma", M.f32(), 3, 1);
  FmaOp fma(op);
  // Unlike the flags, a missing mode is not replaced by a default: the accessor and the adaptor
  // both say that there is none.
  EXPECT_FALSE(fma.getRoundingmode().has_value());
  EXPECT_FALSE(FmaOpAdaptor(fma).getRoundingmode().has_value());
  fma.setRoundingmode(arith::RoundingMode(1));
  EXPECT_EQ(fma.getRoundingmode(), arith::RoundingMode(1));
  EXPECT_EQ(FmaOpAdaptor(fma).getRoundingmode(), arith::RoundingMode(1));
  arith::ArithRoundingModeInterface iface(op);
  ASSERT_TRUE(static_cast<bool>(iface));
  EXPECT_EQ(iface.getRoundingModeAttr(), otherMode());
  EXPECT_EQ(iface.getRoundingModeAttrName(), "roundingmode");
  // An empty optional clears the field. The interface object made earlier sees this at once,
  // because it reads the operation and holds no copy.
  fma.setRoundingmode(std::nullopt);
  EXPECT_FALSE(fma.getRoundingmode().has_value());
  EXPECT_FALSE(iface.getRoundingModeAttr());
}

TEST_F(Properties, FastMathInterfaceOnEveryFloatOperationOnly) {
  for (const auto &row : math_test::allOps()) {
    std::string family = row.family;
    bool integer = family == "UnaryInt" || family == "BinaryInt";
    // Binary operations get a single operand here, which will do because nothing below looks at
    // operands.
    Operation *op = M.create(row.opName, M.f32(), family.find("Ternary") == 0 ? 3 : 1, 1);
    arith::ArithFastMathInterface iface(op);
    EXPECT_EQ(static_cast<bool>(iface), !integer) << row.opName;
    if (!integer) {
      EXPECT_EQ(iface.getFastMathAttrName(), "fastmath");
      // A new operation already carries the empty flag set, so the interface does not return null
      // here.
      EXPECT_EQ(iface.getFastMathFlagsAttr(), none()) << row.opName;
    }
    // The rounding-mode interface is narrower: math.fma has it and no other operation in the table
    // does.
    EXPECT_EQ(static_cast<bool>(arith::ArithRoundingModeInterface(op)),
              std::string(row.opName) == "math.fma");
  }
}

TEST_F(Properties, StateRecordsStartUnsetAndAreReused) {
  OperationState state(M.loc(), "math.fma");
  // The first call makes the record with null fields; defaults are not filled in at this stage.
  FmaProps &first = state.getOrAddProperties<FmaProps>();
  EXPECT_FALSE(first.fastmath);
  EXPECT_FALSE(first.roundingmode);
  first.roundingmode = anyMode();
  // Asking again returns the same object, so references stay good and values written earlier are
  // not reset.
  EXPECT_EQ(&state.getOrAddProperties<FmaProps>(), &first);
  Operation *op = M.create(state);
  // Creation fills the null flags with the default and keeps the mode that was set in the state.
  EXPECT_EQ(FmaOp(op).getFastmathAttr(), none());
  EXPECT_EQ(FmaOp(op).getRoundingmodeAttr(), anyMode());
}

TEST_F(Properties, CreationMovesAcceptedInherentEntriesIntoTheRecord) {
  OperationState good(M.loc(), "math.fma");
  for (int i = 0; i < 3; ++i)
    good.addOperands(M.arg(M.f32()));
  good.addTypes(M.f32());
  // Given as ordinary attributes, not through the record, so creation has to sort them out by
  // name.
  good.addAttribute("fastmath", flags(FMF::fast));
  good.addAttribute("roundingmode", anyMode());
  Operation *op = M.create(good);
  EXPECT_EQ(FmaOp(op).getFastmathAttr(), flags(FMF::fast));
  EXPECT_EQ(FmaOp(op).getRoundingmodeAttr(), anyMode());
  // The entry was moved and not copied, so the flags live in one place and cannot disagree with a
  // second copy.
  EXPECT_FALSE(op->getAttrDictionary().contains("fastmath"));

  OperationState bad(M.loc(), "math.sqrt");
  bad.addOperands(M.arg(M.f32()));
  bad.addTypes(M.f32());
  // A string is not the right kind for the flags, so creation cannot move it into the record.
  bad.addAttribute("fastmath", str("fast"));
  Operation *kept = M.create(bad);
  EXPECT_EQ(SqrtOp(kept).getFastmathAttr(), none());
  // The rejected entry is not lost: it stays in the attribute dictionary under the same name,
  // while the record holds the default.
  EXPECT_EQ(kept->getAttrDictionary().get("fastmath"), str("fast"));
}

TEST_F(Properties, StateBorrowsACallersRecordWithoutAllocating) {
  OperationState state(M.loc(), "math.fma");
  // The state will use this object directly, so it has to stay alive for as long as the state
  // does.
  FmaProps mine{flags(FMF::fast), {}};
  std::size_t start = oskel_test::allocationCount();
  state.useProperties(mine);
  FmaProps &got = state.getOrAddProperties<FmaProps>();
  EXPECT_EQ(oskel_test::allocationCount() - start, 0u);
  // The state hands back the caller's own object, so the write below goes straight into `mine`.
  EXPECT_EQ(&got, &mine);
  got.roundingmode = anyMode();
  EXPECT_EQ(mine.roundingmode, anyMode());
}

TEST_F(Properties, StateCopierCopiesEveryFieldNullOnesIncluded) {
  OperationState state(M.loc(), "math.fma");
  // Called for its effect: it gives the state a record of this type, and with it the setter and
  // deleter used below.
  state.getOrAddProperties<FmaProps>();
  // Every field differs between the two, and the source has a null one, so a copier that skipped
  // nulls would leave the old flags behind.
  FmaProps source{{}, anyMode()}, dest{flags(FMF::fast), otherMode()};
  state.propertiesSetter(PropertyRef::of(dest), PropertyRef::of(source));
  EXPECT_FALSE(dest.fastmath);
  EXPECT_EQ(dest.roundingmode, anyMode());
  // The deleter must accept a reference that has the right type but no record behind it.
  state.propertiesDeleter(PropertyRef(TypeID::get<FmaProps>(), nullptr));
}

TEST_F(Properties, InherentSetIgnoresNearNames) {
  for (const char *near : {"Fastmath", "fastmat", "fastmathh", "fastnath", "FASTMATH", ""}) {
    // A fresh record for each name, so that one wrong match cannot spoil the checks after it.
    AbsFProps absf{none()};
    // The null value is the probe: a name taken for fastmath would clear the flags, so their
    // survival shows that the name was refused.
    AbsFOp::setInherentAttr(absf, near, Attribute());
    EXPECT_EQ(absf.fastmath, none()) << near;
  }
  // The same probe for the second field, with wrong case, a letter missing, a letter added and a
  // letter changed.
  for (const char *near : {"Roundingmode", "roundingmod", "roundingmodee", "roundingnode"}) {
    FmaProps fma{none(), anyMode()};
    FmaOp::setInherentAttr(fma, near, Attribute());
    EXPECT_EQ(fma.roundingmode, anyMode()) << near;
  }
}

} // namespace
