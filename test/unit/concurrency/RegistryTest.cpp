// The identity registry and uniquing of the dialects under contention: eight threads load the
// dialects into one context, resolve every math operation's identity and registration, and unique
// the same types and attributes in different orders; all threads must see one object per key, and
// distinct keys distinct objects.
#include "Driver.h"

#include <math_dialect/MathOps.h>
#include <vorn/BuiltinAttributes.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/OperationSupport.h>
#include <vorn/arith/ArithAttributes.h>
#include <vorn/arith/ArithEnums.h>

#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace vorn;

namespace {

constexpr int kThreads = 8;

struct MathOpRow {
  TypeID id;
  const char *name;
};

std::vector<MathOpRow> mathOps() {
  return {
#define MATH_OP(Class, Mnemonic, Family) {TypeID::get<math::Class>(), "math." Mnemonic},
#include <math_dialect/ops.def>
  };
}

// Runs `body(thread)` on every thread, released together so that the first uses collide.
template <typename Body> void together(Body body) {
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      body(t);
    });
  for (std::thread &thread : threads)
    thread.join();
}

// Looks up every math operation by name and by identity on every thread; `setUp(thread)` runs
// first on each thread. Each name must resolve to one registration, the same from both keys.
template <typename SetUp>
void expectOneRegistrationPerOperation(VORNContext &context, SetUp setUp) {
  const std::vector<MathOpRow> rows = mathOps();
  std::vector<std::vector<const void *>> byName(kThreads), byID(kThreads);
  together([&](int t) {
    setUp(t);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const MathOpRow &row = rows[(i + std::size_t(t) * 7) % rows.size()];
      std::optional<RegisteredOperationName> named =
          RegisteredOperationName::lookup(row.name, &context);
      std::optional<RegisteredOperationName> typed =
          RegisteredOperationName::lookup(row.id, &context);
      byName[t].push_back(named ? named->getAsOpaquePointer() : nullptr);
      byID[t].push_back(typed ? typed->getAsOpaquePointer() : nullptr);
    }
  });
  std::set<const void *> distinct;
  for (int t = 0; t < kThreads; ++t)
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::size_t row = (i + std::size_t(t) * 7) % rows.size();
      ASSERT_NE(byName[t][i], nullptr) << rows[row].name << " on thread " << t;
      EXPECT_EQ(byName[t][i], byID[t][i]) << rows[row].name << " on thread " << t;
      distinct.insert(byName[t][i]);
    }
  EXPECT_EQ(distinct.size(), rows.size());
}

TEST(Registry, OperationsLookedUpFromEveryThreadAtOnceResolveToOneRegistration) {
  VORNContext context;
  driver::loadAllDialects(context);
  expectOneRegistrationPerOperation(context, [](int) {});
}

// Every thread loads the dialects into the same fresh context at once; those that lose the race
// wait for the load under way instead of seeing a half-registered dialect.
TEST(Registry, DialectsLoadedFromEveryThreadAtOnceRegisterEachOperationOnce) {
  VORNContext context;
  expectOneRegistrationPerOperation(context, [&](int) { driver::loadAllDialects(context); });
}

TEST(Registry, OperationIdentitiesAgreeAcrossThreads) {
  std::vector<std::vector<const void *>> seen(kThreads);
  together([&](int t) {
    for (const MathOpRow &row : mathOps())
      seen[t].push_back(row.id.getAsOpaquePointer());
  });
  for (int t = 1; t < kThreads; ++t)
    EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
  EXPECT_EQ(std::set<const void *>(seen[0].begin(), seen[0].end()).size(), seen[0].size());
}

TEST(Uniquing, DialectTypesAndAttributesAreOneObjectPerKeyUnderContention) {
  VORNContext context;
  driver::loadAllDialects(context);
  constexpr int kKeys = 128;
  constexpr int kKinds = 5;
  std::vector<std::vector<const void *>> handles(kThreads);
  together([&](int t) {
    handles[t].assign(kKinds * kKeys, nullptr);
    for (int v = 0; v < kKeys; ++v) {
      // Each thread walks the keys from another starting point and direction.
      int k = t % 2 ? (v + t * 19) % kKeys : (kKeys - 1 - v + t * 19) % kKeys;
      Type f32 = Float32Type::get(&context);
      Type tensor = RankedTensorType::get({k + 1, 3}, f32);
      auto flags = arith::FastMathFlags(uint32_t(k) & uint32_t(arith::FastMathFlags::fast));
      handles[t][kKinds * k] = tensor.getAsOpaquePointer();
      handles[t][kKinds * k + 1] =
          arith::FastMathFlagsAttr::get(&context, flags).getAsOpaquePointer();
      handles[t][kKinds * k + 2] = FloatAttr::get(f32, double(k) + 0.5).getAsOpaquePointer();
      handles[t][kKinds * k + 3] =
          DenseElementsAttr::get(oskel::cast<ShapedType>(tensor), Attribute(FloatAttr::get(f32, k)))
              .getAsOpaquePointer();
      handles[t][kKinds * k + 4] =
          StringAttr::get(&context, "key" + std::to_string(k)).getAsOpaquePointer();
    }
  });
  for (int t = 1; t < kThreads; ++t)
    EXPECT_EQ(handles[t], handles[0]) << "thread " << t;
  std::set<const void *> distinct(handles[0].begin(), handles[0].end());
  // The flag sets repeat once the key exceeds the full set; every other kind is distinct per key.
  std::set<uint32_t> flagSets;
  for (int k = 0; k < kKeys; ++k)
    flagSets.insert(uint32_t(k) & uint32_t(arith::FastMathFlags::fast));
  EXPECT_EQ(distinct.size(), std::size_t((kKinds - 1) * kKeys) + flagSets.size());
}

} // namespace
