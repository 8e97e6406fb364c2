// The fast-math and rounding-mode attributes: uniquing, kind tests, and the interface and trait
// identities that other libraries resolve by name.
#include "DialectTestSupport.h"

namespace vorn::testing {
namespace {

using namespace vorn::arith;

// Checks that equal fast-math flags or rounding modes give one and the same attribute, and that
// attribute kinds, interfaces and traits are told apart by their type ids. The tests on this
// fixture build in its context, where arith is already loaded. The last two do without it: one
// compares ids with those registered under a spelled-out name, the other loads arith into a
// context of its own.
class ArithAttributes : public DialectTest {};

TEST_F(ArithAttributes, EqualFlagsGiveOneAttribute) {
  FastMathFlags nnanNinf = FastMathFlags::nnan | FastMathFlags::ninf;
  FastMathFlagsAttr a = FastMathFlagsAttr::get(&context, nnanNinf);
  // The flags are joined in the opposite order, which gives the same bits and so must give the
  // same attribute.
  FastMathFlagsAttr b = FastMathFlagsAttr::get(&context, FastMathFlags::ninf | FastMathFlags::nnan);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.getValue(), nnanNinf);
  EXPECT_NE(a, FastMathFlagsAttr::get(&context, FastMathFlags::nnan));
  FastMathFlagsAttr none = FastMathFlagsAttr::get(&context, FastMathFlags::none);
  EXPECT_EQ(none, FastMathFlagsAttr::get(&context, FastMathFlags(0)));
  EXPECT_EQ(none.getValue(), FastMathFlags::none);
  EXPECT_NE(none, FastMathFlagsAttr::get(&context, FastMathFlags::fast));
}

TEST_F(ArithAttributes, UndefinedFlagBitsAreDropped) {
  // Bit 30 is outside the defined flags and 2u is nnan, so once the stray bit is dropped the two
  // attributes must be one.
  FastMathFlagsAttr withStray = FastMathFlagsAttr::get(&context, FastMathFlags((1u << 30) | 2u));
  EXPECT_EQ(withStray, FastMathFlagsAttr::get(&context, FastMathFlags::nnan));
}

TEST_F(ArithAttributes, EveryRoundingModeIsItsOwnAttribute) {
  std::vector<Attribute> seen;
  // The modes are numbered from 0 without gaps, so counting up to the maximum reaches each of
  // them. Comparing each new attribute with those already seen covers every pair once.
  for (uint32_t value = 0; value <= getMaxEnumValForRoundingMode(); ++value) {
    RoundingModeAttr attr = RoundingModeAttr::get(&context, RoundingMode(value));
    ASSERT_TRUE(attr);
    EXPECT_EQ(uint32_t(attr.getValue()), value);
    EXPECT_EQ(attr, RoundingModeAttr::get(&context, RoundingMode(value)));
    for (Attribute other : seen)
      EXPECT_NE(Attribute(attr), other);
    seen.push_back(attr);
  }
  // One past the last mode must give a null attribute, not one holding an undefined value.
  EXPECT_FALSE(RoundingModeAttr::get(&context, RoundingMode(getMaxEnumValForRoundingMode() + 1)));
}

TEST_F(ArithAttributes, KindTestsUseTheExportedIdentities) {
  Attribute flags = FastMathFlagsAttr::get(&context, FastMathFlags::afn);
  Attribute mode = RoundingModeAttr::get(&context, RoundingMode::upward);
  TypeID flagsID = vorn::detail::TypeIDResolver<FastMathFlagsAttr, void>::id.get();
  EXPECT_EQ(flags.getTypeID(), flagsID);
  EXPECT_NE(mode.getTypeID(), flagsID);
  EXPECT_TRUE(RoundingModeAttr::classof(mode));
  EXPECT_FALSE(RoundingModeAttr::classof(flags));
  // classof must also refuse kinds that do not come from arith, here a unit attribute.
  EXPECT_FALSE(RoundingModeAttr::classof(UnitAttr::get(&context)));
  EXPECT_FALSE(oskel::isa<FastMathFlagsAttr>(Attribute(IntegerAttr::get(builder.getI32Type(), 0))));
  // Both kinds belong to the arith dialect once it is loaded.
  EXPECT_EQ(flags.getDialect(), context.getLoadedDialect<ArithDialect>());
  EXPECT_EQ(mode.getDialect(), context.getLoadedDialect<ArithDialect>());
}

TEST(ArithIdentities, InterfacesAndTraitsResolveByTheirQualifiedNames) {
  using Resolver = vorn::detail::FallbackTypeIDResolver;
  // The id depends on the exact string, so renaming the interface or moving it to another
  // namespace breaks this match.
  EXPECT_EQ(ArithFastMathInterface::getInterfaceID(),
            Resolver::registerImplicitTypeID("vorn::arith::ArithFastMathInterface"));
  EXPECT_EQ(ArithRoundingModeInterface::getInterfaceID(),
            Resolver::registerImplicitTypeID("vorn::arith::ArithRoundingModeInterface"));
  // The trait is a template, and its registered name carries `Empty` as the argument.
  EXPECT_EQ((TypeID::get<ArithFastMathInterface::Trait>()),
            Resolver::registerImplicitTypeID("vorn::arith::ArithFastMathInterface::Trait<Empty>"));
  EXPECT_EQ(
      (TypeID::get<ArithRoundingModeInterface::Trait>()),
      Resolver::registerImplicitTypeID("vorn::arith::ArithRoundingModeInterface::Trait<Empty>"));
  EXPECT_NE(ArithFastMathInterface::getInterfaceID(),
            (TypeID::get<ArithFastMathInterface::Trait>()));
}

TEST(ArithDialectLoad, NamespaceAndIdentity) {
  VORNContext context;
  auto *dialect = context.getOrLoadDialect<ArithDialect>();
  ASSERT_NE(dialect, nullptr);
  EXPECT_EQ(dialect->getNamespace(), "arith");
  // The outer parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ(dialect->getTypeID(), (vorn::detail::TypeIDResolver<ArithDialect, void>::id.get()));
  EXPECT_EQ(context.getLoadedDialect("arith"), dialect);
  EXPECT_TRUE(RegisteredOperationName::lookup("arith.constant", &context).has_value());
}

} // namespace
} // namespace vorn::testing
