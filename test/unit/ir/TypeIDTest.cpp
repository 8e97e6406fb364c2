// The identity registry: one identity per key across threads and libraries, and the observed
// registration order.
#include "PeerLibrary.h"
#include "TestOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace vorn;
using Registry = vorn::detail::FallbackTypeIDResolver;

namespace {

TEST(TypeIDRegistry, SameKeyGivesSameIdentityDifferentKeysDiffer) {
  TypeID a = Registry::registerImplicitTypeID("core.test::KeyA");
  TypeID b = Registry::registerImplicitTypeID("core.test::KeyB");
  // A null identity would equal itself, so the equality check below proves something only once the
  // identity is known to be non-null.
  EXPECT_TRUE(a);
  EXPECT_EQ(a, Registry::registerImplicitTypeID("core.test::KeyA"));
  EXPECT_NE(a, b);
  // Keys differ in one byte only, or are prefixes of each other.
  EXPECT_NE(Registry::registerImplicitTypeID("core.test::KeyA "), a);
  // "Key" is a proper prefix of "KeyA", so a lookup that compared only the shorter length would
  // wrongly merge the two.
  EXPECT_NE(Registry::registerImplicitTypeID("core.test::Key"), a);
}

// Eight threads race to register the same 50 keys; whichever comes first for a key, the others
// must receive its identity.
TEST(TypeIDRegistry, ConcurrentFirstUseGivesOneIdentity) {
  constexpr int kThreads = 8;
  // Sized before the threads start, so no write reallocates and each thread fills only its own 50
  // slots without a lock: thread 3 stores key 7 at 3 * 50 + 7 = 157.
  std::vector<TypeID> seen(kThreads * 50);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while earlier threads are still
  // running.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &seen] {
      for (int k = 0; k < 50; ++k)
        seen[t * 50 + k] =
            Registry::registerImplicitTypeID("core.test::Concurrent" + std::to_string(k));
    });
  // The joins must come before the reads below; they make the threads' writes visible here.
  for (std::thread &thread : threads)
    thread.join();
  // Thread 0's slots, seen[0] to seen[49], are the reference, so the comparison starts at thread
  // 1.
  for (int k = 0; k < 50; ++k)
    for (int t = 1; t < kThreads; ++t)
      EXPECT_EQ(seen[t * 50 + k], seen[k]) << "key " << k << " thread " << t;
  std::vector<std::string> keys = Registry::getRegisteredKeys();
  // Agreeing identities alone would not reveal a key listed twice, hence the exact count after
  // eight registrations of each.
  for (int k = 0; k < 50; ++k)
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "core.test::Concurrent" + std::to_string(k)), 1);
}

TEST(TypeIDRegistry, OneIdentityAcrossSharedLibraries) {
  // Registered from this library first, so the peer's request on the next line has to find an
  // existing entry.
  TypeID here = Registry::registerImplicitTypeID("core.test::Shared");
  EXPECT_EQ(peer::resolveInPeer("core.test::Shared"), here);
  EXPECT_EQ(peer::resolveInPeer("core.test::SharedFirstInPeer"),
            Registry::registerImplicitTypeID("core.test::SharedFirstInPeer"));
  // The interface guards of two libraries resolve to the same identity.
  EXPECT_EQ(peer::floatTypeInterfaceIDInPeer(), FloatType::getInterfaceID());
}

// The registry outlives a single test and may already hold other keys, so only relative positions
// are compared.
TEST(TypeIDRegistry, RegistrationOrderIsObservable) {
  // Holds only while nothing earlier in the process has registered this key, so the Order keys
  // must stay unique to this test.
  EXPECT_FALSE(Registry::isRegistered("core.test::Order1"));
  Registry::registerImplicitTypeID("core.test::Order1");
  Registry::registerImplicitTypeID("core.test::Order2");
  // Repeating Order1 after Order2 must neither move it to the end, which would break the first
  // position check, nor add a second entry.
  Registry::registerImplicitTypeID("core.test::Order1");
  Registry::registerImplicitTypeID("core.test::Order3");
  EXPECT_TRUE(Registry::isRegistered("core.test::Order1"));
  std::vector<std::string> keys = Registry::getRegisteredKeys();
  // Gives a key's index in the list, or keys.size() when it is absent.
  auto pos = [&](const char *key) {
    return std::find(keys.begin(), keys.end(), key) - keys.begin();
  };
  EXPECT_LT(pos("core.test::Order1"), pos("core.test::Order2"));
  EXPECT_LT(pos("core.test::Order2"), pos("core.test::Order3"));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "core.test::Order1"), 1);
}

// Traits keyed by templates: the key names the template with the placeholder argument.
TEST(TypeIDRegistry, TraitIdentitiesComeFromTheirKeys) {
  struct Row {
    TypeID id;
    const char *key;
  };
  const Row rows[] = {
      {TypeID::get<OpTrait::ZeroRegions>(), "vorn::OpTrait::ZeroRegions<Empty>"},
      {TypeID::get<OpTrait::OneTypedResult<Type>::Impl>(),
       "vorn::OpTrait::OneTypedResult<vorn::Type>::Impl<Empty>"},
      {TypeID::get<OpTrait::NResults<2>::Impl>(), "vorn::OpTrait::NResults<2>::Impl<Empty>"},
      {TypeID::get<OpTrait::NOperands<3>::Impl>(), "vorn::OpTrait::NOperands<3>::Impl<Empty>"},
      {TypeID::get<OpTrait::OpInvariants>(), "vorn::OpTrait::OpInvariants<Empty>"},
      {TypeID::get<OpTrait::AlwaysSpeculatableImplTrait>(),
       "vorn::OpTrait::AlwaysSpeculatableImplTrait<Empty>"},
      {TypeID::get<BytecodeOpInterface::Trait>(), "vorn::BytecodeOpInterface::Trait<Empty>"},
      {TypeID::get<InferTypeOpInterface::Trait>(), "vorn::InferTypeOpInterface::Trait<Empty>"},
      {TypeID::get<OpAsmOpInterface::Trait>(), "vorn::OpAsmOpInterface::Trait<Empty>"},
      {TypeID::get<ValueSemantics>(), "vorn::ValueSemantics<Empty>"},
      {BytecodeOpInterface::getInterfaceID(), "vorn::BytecodeOpInterface"},
      {ShapedType::getInterfaceID(), "vorn::ShapedType"},
      {FloatType::getInterfaceID(), "vorn::FloatType"},
      {DialectInlinerInterface::getInterfaceID(), "vorn::DialectInlinerInterface"},
  };
  // A key that differs from the expected text in even one character would be registered as a new
  // identity and fail to match; the streamed key names the failing row.
  for (const Row &row : rows)
    EXPECT_EQ(row.id, Registry::registerImplicitTypeID(row.key)) << row.key;
  // An interface and its trait are different identities.
  EXPECT_NE(TypeID::get<BytecodeOpInterface::Trait>(), BytecodeOpInterface::getInterfaceID());
  // The numeric template argument is part of the key, so 2 and 3 give separate identities.
  EXPECT_NE(TypeID::get<OpTrait::NOperands<2>::Impl>(), TypeID::get<OpTrait::NOperands<3>::Impl>());
}

TEST(TypeIDRegistry, ExplicitIdentitiesAreTheirObjectsAddresses) {
  // An explicit identity needs no key text: it is the address of this static object, and distinct
  // objects have distinct addresses.
  const void *object = &vorn::detail::TypeIDResolver<testir::AddOneOp, void>::id;
  EXPECT_EQ(TypeID::get<testir::AddOneOp>().getAsOpaquePointer(), object);
  EXPECT_NE(TypeID::get<testir::AddOneOp>(), TypeID::get<testir::ConstOp>());
  EXPECT_NE(TypeID::get<EmptyProperties>(), TypeID::get<testir::AddOneProperties>());
  // Types without an explicit identity get one from their qualified name.
  EXPECT_EQ(TypeID::get<oskel::APFloat>(), Registry::registerImplicitTypeID("oskel::APFloat"));
}

} // namespace
