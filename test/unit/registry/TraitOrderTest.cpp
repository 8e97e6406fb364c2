// The first trait query of a process resolves the identities of the whole trait list, in list
// order, before comparing; a later first query of another list resolves only what is new. Kept
// in a binary of its own: the identities are resolved once per process.
#include "MathTestSupport.h"

#include <algorithm>

using namespace vorn;

namespace {

std::vector<std::string> keysAfter(std::size_t start) {
  std::vector<std::string> keys = detail::FallbackTypeIDResolver::getRegisteredKeys();
  return std::vector<std::string>(keys.begin() + std::ptrdiff_t(start), keys.end());
}

TEST(MathTraitOrder, FirstQueriesResolveTheirListsInOrder) {
  math_test::MathContext m;
  RegisteredOperationName absi = m.name("math.absi");
  RegisteredOperationName absf = m.name("math.absf");

  std::vector<std::string> tableKeys;
#define MATH_TRAIT(Row, Trait, Key, Length) tableKeys.push_back(Key);
#include <math_dialect/TraitKeys.def>
  for (const std::string &key : tableKeys)
    ASSERT_FALSE(detail::FallbackTypeIDResolver::isRegistered(key))
        << key << " was resolved before the first query";

  std::size_t start = detail::FallbackTypeIDResolver::getRegisteredKeys().size();
  // An identity that is nobody's trait: the whole list is still resolved.
  TypeID unrelated = TypeID::getFromOpaquePointer(&start);
  EXPECT_FALSE(absi.hasTrait(unrelated));
  const std::vector<std::string> unaryInt = {
      "vorn::OpTrait::ZeroRegions<Empty>",
      "vorn::OpTrait::OneResult<Empty>",
      "vorn::OpTrait::OneTypedResult<vorn::Type>::Impl<Empty>",
      "vorn::OpTrait::ZeroSuccessors<Empty>",
      "vorn::OpTrait::OneOperand<Empty>",
      "vorn::OpTrait::OpInvariants<Empty>",
      "vorn::OpTrait::SameOperandsAndResultType<Empty>",
      "vorn::ConditionallySpeculatable::Trait<Empty>",
      "vorn::OpTrait::AlwaysSpeculatableImplTrait<Empty>",
      "vorn::MemoryEffectOpInterface::Trait<Empty>",
      "vorn::VectorUnrollOpInterface::Trait<Empty>",
      "vorn::OpTrait::Elementwise<Empty>",
      "vorn::OpTrait::Scalarizable<Empty>",
      "vorn::OpTrait::Vectorizable<Empty>",
      "vorn::OpTrait::Tensorizable<Empty>",
      "vorn::InferTypeOpInterface::Trait<Empty>"};
  EXPECT_EQ(keysAfter(start), unaryInt);

  start = detail::FallbackTypeIDResolver::getRegisteredKeys().size();
  // Matching the first trait of the list still resolves the rest first.
  EXPECT_TRUE(absf.hasTrait(
      detail::FallbackTypeIDResolver::registerImplicitTypeID("vorn::OpTrait::ZeroRegions<Empty>")));
  EXPECT_EQ(keysAfter(start),
            (std::vector<std::string>{"vorn::BytecodeOpInterface::Trait<Empty>",
                                      "vorn::arith::ArithFastMathInterface::Trait<Empty>"}));
}

} // namespace
