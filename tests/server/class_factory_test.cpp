// Class objects: the standard and singleton factory rules, the class table, and
// the server-held lock that keeps the server alive while its objects come and go.
#include "server/class_factory.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "com/server_process.h"
#include "server/class_table.h"
#include "server/status_window.h"
#include "test_objects.h"

namespace ovra {
namespace {

using testing_support::CountingOuter;
using testing_support::CreateTestThing;
using testing_support::g_creator_calls;
using testing_support::g_creator_result;
using testing_support::g_things_destroyed;
using testing_support::ITestThing;

// The lookup result is dereferenced directly, so the name must be one the class table holds.
const ClassInfo& Row(std::string_view name) { return *FindClassInfo(name); }

// Gives one standard class (Display) and one singleton class (DIAccessor) the same test creator.
// The tests use the other classes as ones without a creator. Creators and the server's reference
// count outlive a single test, so both are put back or checked around each one.
class ClassFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetTestThings();
    // The tests compare absolute counts, so a lock left over from before would shift them. A fatal
    // failure here also keeps the test body from running.
    ASSERT_EQ(ServerProcessReferenceCount(), 0u) << "a previous test left the server locked";
    ASSERT_EQ(RegisterClassCreator(Row("Display").clsid, &CreateTestThing), S_OK);
    ASSERT_EQ(RegisterClassCreator(Row("DIAccessor").clsid, &CreateTestThing), S_OK);
  }
  // Runs after the test body's local pointers are gone, so any count still held here is a leaked
  // lock and not an object waiting for its release.
  void TearDown() override {
    UnregisterClassCreator(Row("Display").clsid);
    UnregisterClassCreator(Row("DIAccessor").clsid);
    EXPECT_EQ(ServerProcessReferenceCount(), 0u);
  }
};

TEST_F(ClassFactoryTest, EveryClassGetsAFactoryOfItsKind) {
  const std::set<std::string_view> singletons = {"DIAccessor", "QVLRegistry", "InstanceProvider"};
  ASSERT_EQ(ServerClasses().size(), kClassList.size());
  for (const ClassInfo& info : ServerClasses()) {
    SCOPED_TRACE(std::string(info.name));
    EXPECT_EQ(info.factory == FactoryKind::kSingleton, singletons.count(info.name) == 1);
    ComPtr<IClassFactory> factory = CreateClassFactory(info);
    ASSERT_TRUE(factory);
    CountingOuter outer;
    void* out = nullptr;
    HRESULT aggregated = factory->CreateInstance(&outer, IUnknown::kIid, &out);
    // The two kinds check in a different order. A singleton factory refuses an outer object before
    // it looks for a creator, so even QVLRegistry, which has none, answers CLASS_E_NOAGGREGATION.
    // A standard factory allows aggregation and so gets as far as the missing creator. Display has
    // a creator and fits neither branch.
    if (info.factory == FactoryKind::kSingleton) {
      EXPECT_EQ(aggregated, CLASS_E_NOAGGREGATION);
    } else if (info.name != "Display") {
      EXPECT_EQ(aggregated, CLASS_E_CLASSNOTAVAILABLE);
    }
    // Only a successful aggregation leaves a pointer here. It is released while the outer object
    // of this round still exists.
    if (out != nullptr) static_cast<IUnknown*>(out)->Release();
  }
}

TEST_F(ClassFactoryTest, UnbuiltClassIsNotAvailable) {
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("Zendor"));
  ComPtr<IUnknown> object;
  EXPECT_EQ(factory->CreateInstance(nullptr, IUnknown::kIid, object.PutVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(object);
  ComPtr<IClassFactory> singleton = CreateClassFactory(Row("QVLRegistry"));
  EXPECT_EQ(singleton->CreateInstance(nullptr, IUnknown::kIid, object.PutVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(ClassFactoryTest, RegisterClassCreatorRefusesUnknownClassesAndNull) {
  EXPECT_EQ(
      RegisterClassCreator(MakeGuid("{00000000-0000-0000-0000-0000000000AA}"), &CreateTestThing),
      E_INVALIDARG);
  // A known class with a null creator is refused as well, and the lookup after it shows that no
  // entry was stored.
  EXPECT_EQ(RegisterClassCreator(Row("Hue").clsid, nullptr), E_INVALIDARG);
  EXPECT_EQ(FindClassCreator(Row("Hue").clsid), nullptr);
  EXPECT_EQ(FindClassCreator(Row("Display").clsid), &CreateTestThing);
}

TEST_F(ClassFactoryTest, StandardFactoryMakesANewObjectPerCall) {
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("Display"));
  ComPtr<ITestThing> first;
  ComPtr<ITestThing> second;
  ASSERT_EQ(factory->CreateInstance(nullptr, ITestThing::kIid, first.PutVoid()), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, ITestThing::kIid, second.PutVoid()), S_OK);
  // Both objects are alive at this point, so different addresses really mean two objects and not a
  // reused block.
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(first->Value(), 42);
  EXPECT_EQ(ServerProcessReferenceCount(), 2u);  // one lock per live object
  first.Reset();
  second.Reset();
  EXPECT_EQ(g_things_destroyed, 2);
}

TEST_F(ClassFactoryTest, StandardFactoryNullResultPointer) {
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("Display"));
  EXPECT_EQ(factory->CreateInstance(nullptr, ITestThing::kIid, nullptr), E_POINTER);
  // The null pointer is caught before the creator runs, so no object is made that nobody could
  // receive.
  EXPECT_EQ(g_creator_calls, 0);
}

TEST_F(ClassFactoryTest, FailedQueryDestroysTheNewObject) {
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("Display"));
  // Starts as a junk non-null value, so the null seen afterwards must have been written by the
  // failing call.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::kIid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The object was created before the query failed. Nobody else holds a reference, so the
  // factory's own release has to destroy it.
  EXPECT_EQ(g_things_destroyed, 1);
}

TEST_F(ClassFactoryTest, StandardFactoryAggregates) {
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("Display"));
  CountingOuter outer;
  ComPtr<IUnknown> inner;
  // An aggregated object may be requested only as IUnknown, because the outer object needs the
  // inner one's own IUnknown to control its lifetime. Asking for ITestThing is refused.
  EXPECT_EQ(factory->CreateInstance(&outer, ITestThing::kIid, inner.PutVoid()),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(factory->CreateInstance(&outer, IUnknown::kIid, inner.PutVoid()), S_OK);
  ITestThing* thing = nullptr;
  // The raw pointer needs a manual Release below. Outer starts at one reference, so this query
  // takes it to 2 and the Release takes it back to 1.
  ASSERT_EQ(inner->QueryInterface(ITestThing::kIid, reinterpret_cast<void**>(&thing)), S_OK);
  // The interface's references go to the outer object.
  EXPECT_EQ(outer.refs, 2u);
  thing->Release();
  EXPECT_EQ(outer.refs, 1u);
  // The inner IUnknown keeps a count of its own, apart from the outer's, and dropping that one
  // destroys the object.
  inner.Reset();
  EXPECT_EQ(g_things_destroyed, 1);
}

TEST_F(ClassFactoryTest, LockServerLocksAndUnlocksTheModule) {
  // Locks nest for both factory kinds: two TRUE calls need two FALSE calls before the count is
  // back at 0.
  for (const char* name : {"Display", "DIAccessor"}) {
    ComPtr<IClassFactory> factory = CreateClassFactory(Row(name));
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(ServerProcessReferenceCount(), 2u) << name;
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(ServerProcessReferenceCount(), 0u) << name;
  }
}

TEST_F(ClassFactoryTest, SingletonHandsOutOneInstance) {
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("DIAccessor"));
  ComPtr<ITestThing> first;
  ComPtr<ITestThing> second;
  // The first call creates the instance and the second only queries the one already held, so the
  // creator count stays at 1.
  ASSERT_EQ(factory->CreateInstance(nullptr, ITestThing::kIid, first.PutVoid()), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, ITestThing::kIid, second.PutVoid()), S_OK);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(g_creator_calls, 1);
  first.Reset();
  second.Reset();
  // The factory keeps it.
  EXPECT_EQ(g_things_destroyed, 0);
  // The factory's reference is the last one, so the instance lives as long as its factory even
  // when no client holds it.
  factory.Reset();
  EXPECT_EQ(g_things_destroyed, 1);
}

TEST_F(ClassFactoryTest, SingletonRefusesAggregationAndNullResult) {
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("DIAccessor"));
  CountingOuter outer;
  ComPtr<IUnknown> object;
  EXPECT_EQ(factory->CreateInstance(&outer, IUnknown::kIid, object.PutVoid()),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IUnknown::kIid, nullptr), E_POINTER);
  // Neither refusal may create the instance as a side effect, so the creator has not run yet.
  EXPECT_EQ(g_creator_calls, 0);
  // Still refused once the instance exists.
  ASSERT_EQ(factory->CreateInstance(nullptr, IUnknown::kIid, object.PutVoid()), S_OK);
  ComPtr<IUnknown> again;
  EXPECT_EQ(factory->CreateInstance(&outer, IUnknown::kIid, again.PutVoid()),
            CLASS_E_NOAGGREGATION);
  EXPECT_FALSE(again);
}

// The result of the first creation is kept for the factory's lifetime. After the creator is set to
// succeed again, the second call still returns E_OUTOFMEMORY, and a creator count of 1 shows it
// was not tried again.
TEST_F(ClassFactoryTest, SingletonRemembersAFailedCreation) {
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("DIAccessor"));
  g_creator_result = E_OUTOFMEMORY;
  ComPtr<ITestThing> thing;
  EXPECT_EQ(factory->CreateInstance(nullptr, ITestThing::kIid, thing.PutVoid()), E_OUTOFMEMORY);
  g_creator_result = S_OK;
  EXPECT_EQ(factory->CreateInstance(nullptr, ITestThing::kIid, thing.PutVoid()), E_OUTOFMEMORY);
  EXPECT_EQ(g_creator_calls, 1);
  EXPECT_FALSE(thing);
}

TEST_F(ClassFactoryTest, SingletonQueryFailureKeepsTheInstance) {
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("DIAccessor"));
  void* out = nullptr;
  // The instance is created here although the query for IClassFactory fails. Only a creation
  // failure is remembered, so the next call with a supported interface gets the same instance
  // without a second creation.
  EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::kIid, &out), E_NOINTERFACE);
  ComPtr<ITestThing> thing;
  EXPECT_EQ(factory->CreateInstance(nullptr, ITestThing::kIid, thing.PutVoid()), S_OK);
  EXPECT_EQ(g_creator_calls, 1);
  EXPECT_EQ(g_things_destroyed, 0);
}

TEST_F(ClassFactoryTest, SingletonFirstCreationHappensOnce) {
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("DIAccessor"));
  constexpr int kThreads = 8;
  // Sized in full before the threads start, so each thread writes its own slot and no element
  // moves.
  std::vector<ITestThing*> results(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop changes it while earlier threads may still
    // be running.
    threads.emplace_back([&, i] {
      factory->CreateInstance(nullptr, ITestThing::kIid, reinterpret_cast<void**>(&results[i]));
    });
  }
  // Joining comes first, since the slots and the creator count are read without any lock.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(g_creator_calls, 1);
  for (ITestThing* result : results) {
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, results[0]);
    // Each successful call handed out its own reference, so each slot is released once even though
    // they all hold the same pointer.
    result->Release();
  }
}

// While the status window exists, client releases never bring the lock count to
// zero, but released objects are still destroyed.
class ServerHeldLockTest : public ClassFactoryTest {
 protected:
  void SetUp() override {
    ClassFactoryTest::SetUp();
    SetServerProcessReleasedHandler([this] { ++zero_reached_; });
  }
  // The handler holds a pointer to this fixture, so it is removed before the fixture can go away.
  void TearDown() override {
    SetServerProcessReleasedHandler(nullptr);
    ClassFactoryTest::TearDown();
  }
  // Counts how many times the released handler has run since SetUp.
  int zero_reached_ = 0;
};

TEST_F(ServerHeldLockTest, PlainInstanceIsDestroyedButTheServerStaysLocked) {
  {
    // Lives in the inner block so that its destruction can be observed below. While it is active
    // it accounts for one lock.
    CSDKStatus status;
    status.Activate();
    ASSERT_TRUE(StatusWindowPresent());
    ComPtr<IClassFactory> factory = CreateClassFactory(Row("Display"));
    // Each round goes from 1 to 2 and back to 1. Repeating it shows that no round leaves a lock
    // behind or takes one too many.
    for (int round = 1; round <= 3; ++round) {
      ComPtr<ITestThing> thing;
      ASSERT_EQ(factory->CreateInstance(nullptr, ITestThing::kIid, thing.PutVoid()), S_OK);
      EXPECT_EQ(ServerProcessReferenceCount(), 2u);
      thing.Reset();
      EXPECT_EQ(g_things_destroyed, round);
      EXPECT_EQ(ServerProcessReferenceCount(), 1u);
    }
    EXPECT_EQ(zero_reached_, 0);
  }
  // The status object gives the lock back when it goes.
  EXPECT_FALSE(StatusWindowPresent());
  EXPECT_EQ(ServerProcessReferenceCount(), 0u);
  // The handler runs on the step from 1 to 0, which happens just once, when the status object
  // goes.
  EXPECT_EQ(zero_reached_, 1);
}

TEST_F(ServerHeldLockTest, AggregatedInstanceDoesNotHoldTheServer) {
  CSDKStatus status;
  status.Activate();
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("Display"));
  CountingOuter outer;
  ComPtr<IUnknown> inner;
  ASSERT_EQ(factory->CreateInstance(&outer, IUnknown::kIid, inner.PutVoid()), S_OK);
  inner.Reset();
  EXPECT_EQ(g_things_destroyed, 1);
  // The count reaches zero here while the status object is still in scope, unlike with a plain
  // instance, where it stays at 1. The handler has therefore run once.
  EXPECT_EQ(ServerProcessReferenceCount(), 0u);
  EXPECT_EQ(zero_reached_, 1);
}

TEST_F(ServerHeldLockTest, SingletonCreationHoldsTheServer) {
  CSDKStatus status;
  status.Activate();
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("DIAccessor"));
  ComPtr<ITestThing> thing;
  ASSERT_EQ(factory->CreateInstance(nullptr, ITestThing::kIid, thing.PutVoid()), S_OK);
  thing.Reset();
  factory.Reset();
  EXPECT_EQ(g_things_destroyed, 1);
  // With both the instance and its factory gone, the remaining lock is the status object's. It is
  // given back when the test body ends, so TearDown finds 0.
  EXPECT_EQ(ServerProcessReferenceCount(), 1u);
  EXPECT_EQ(zero_reached_, 0);
}

TEST_F(ServerHeldLockTest, WithoutTheStatusWindowTheLastReleaseUnlocks) {
  ComPtr<IClassFactory> factory = CreateClassFactory(Row("Display"));
  ComPtr<ITestThing> thing;
  ASSERT_EQ(factory->CreateInstance(nullptr, ITestThing::kIid, thing.PutVoid()), S_OK);
  thing.Reset();
  // No status object exists, so the instance's lock was the only one and its release goes straight
  // from 1 to 0.
  EXPECT_EQ(ServerProcessReferenceCount(), 0u);
  EXPECT_EQ(zero_reached_, 1);
}

}  // namespace
}  // namespace ovra
