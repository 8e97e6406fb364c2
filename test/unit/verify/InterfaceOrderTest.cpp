// The order in which the interfaces of the math operations first register their identities: the
// first operation of each family inserts its interfaces in trait-list order. Runs in a binary of
// its own, since identities are registered once per process.
#include <math_dialect/MathDialect.h>

#include <vorn/Context.h>
#include <vorn/TypeID.h>
#include <vorn/arith/ArithDialect.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

TEST(InterfaceOrder, FirstRegistrationFollowsTheTraitLists) {
  const std::vector<std::string> interfaces = {
      "vorn::BytecodeOpInterface",
      "vorn::arith::ArithFastMathInterface",
      "vorn::ConditionallySpeculatable",
      "vorn::MemoryEffectOpInterface",
      "vorn::VectorUnrollOpInterface",
      "vorn::InferTypeOpInterface",
      "vorn::arith::ArithRoundingModeInterface",
      "vorn::OpAsmOpInterface",
  };
  const std::set<std::string> wanted(interfaces.begin(), interfaces.end());
  auto observed = [&] {
    std::vector<std::string> keys;
    for (const std::string &key : vorn::detail::FallbackTypeIDResolver::getRegisteredKeys())
      if (wanted.count(key))
        keys.push_back(key);
    return keys;
  };
  // The arith dialect, which the math dialect loads first, registers its own interfaces.
  {
    vorn::VORNContext context;
    context.getOrLoadDialect<vorn::arith::ArithDialect>();
  }
  std::vector<std::string> before = observed();
  {
    vorn::VORNContext context;
    context.getOrLoadDialect<vorn::math::MathDialect>();
  }
  std::vector<std::string> after = observed();
  // Identities resolved before the math dialect loaded keep their earlier place.
  std::vector<std::string> added(after.begin() + before.size(), after.end());
  std::vector<std::string> expected;
  for (const std::string &key : interfaces)
    if (std::find(before.begin(), before.end(), key) == before.end())
      expected.push_back(key);
  EXPECT_EQ(added, expected);

  vorn::VORNContext second;
  second.getOrLoadDialect<vorn::math::MathDialect>();
  EXPECT_EQ(observed(), after) << "a second registration resolves nothing again";
}

} // namespace
