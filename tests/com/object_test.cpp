// Object bases: QueryInterface tables, reference counts, aggregation and the server lock.
#include "com/object.h"

#include <gtest/gtest.h>

#include "com/dispatch.h"

namespace ovra {
namespace {

// Has its own IUnknown base, as ISecond does, so an object with both interfaces contains two
// IUnknown subobjects.
struct IFirst : IUnknown {
  static constexpr IID kIid = MakeGuid("{0B6D1D21-8E0A-4E1A-9C11-000000000001}");
  using Base = IUnknown;
  virtual int First() = 0;

 protected:
  // Protected and non-virtual: nobody can delete through the interface pointer, so lifetime goes
  // through Release.
  ~IFirst() = default;
};

struct ISecond : IUnknown {
  static constexpr IID kIid = MakeGuid("{0B6D1D21-8E0A-4E1A-9C11-000000000002}");
  using Base = IUnknown;
  virtual int Second() = 0;

 protected:
  ~ISecond() = default;
};

// Runs on across the tests and is not reset, so each test compares it with a value saved at its
// start.
int g_destroyed = 0;

class CPair : public ComObject<CPair, IFirst, ISecond> {
 public:
  ~CPair() override { ++g_destroyed; }
  int First() override { return 1; }
  int Second() override { return 2; }
};

// A minimal outer object that aggregates a CPair.
class COuter : public ComObject<COuter, IDispatch> {
 public:
  static constexpr bool kLocksServer = false;
  HRESULT Aggregate() {
    return CreateComInstance<CPair>(static_cast<IDispatch*>(this), IUnknown::kIid,
                                    inner_.PutVoid());
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  ComPtr<IUnknown> inner_;

 protected:
  // The outer object's own interfaces come first, and the inner one is asked after E_NOINTERFACE.
  // Other errors pass through, and inner_ is null until Aggregate succeeds.
  HRESULT InternalQueryInterface(REFIID iid, void** out) override {
    HRESULT hr = ComObject::InternalQueryInterface(iid, out);
    if (hr == E_NOINTERFACE && inner_) return inner_->QueryInterface(iid, out);
    return hr;
  }
};

TEST(ObjectTest, QueryInterfaceFollowsTheBaseList) {
  ComPtr<IFirst> first;
  ASSERT_EQ(CreateComInstance<CPair>(nullptr, IFirst::kIid, first.PutVoid()), S_OK);
  ComPtr<ISecond> second;
  ASSERT_EQ(first.As(&second), S_OK);
  EXPECT_EQ(second->Second(), 2);
  ComPtr<IUnknown> a, b;
  first->QueryInterface(IUnknown::kIid, a.PutVoid());
  second->QueryInterface(IUnknown::kIid, b.PutVoid());
  // COM compares objects by their IUnknown pointer, so queries through either interface must yield
  // the same address.
  EXPECT_EQ(a.Get(), b.Get()) << "one identity for every interface";
  ComPtr<IDispatch> none;
  EXPECT_EQ(first.As(&none), E_NOINTERFACE);
  EXPECT_EQ(none.Get(), nullptr);
}

TEST(ObjectTest, CreatedIUnknownIsTheObjectsIdentity) {
  ComPtr<IUnknown> created;
  ASSERT_EQ(CreateComInstance<CPair>(nullptr, IUnknown::kIid, created.PutVoid()), S_OK);
  ComPtr<ISecond> second;
  ASSERT_EQ(created.As(&second), S_OK);
  ComPtr<IUnknown> again;
  second->QueryInterface(IUnknown::kIid, again.PutVoid());
  EXPECT_EQ(created.Get(), again.Get());
}

TEST(ObjectTest, LastReleaseDestroysAndUnlocksTheServer) {
  ULONG locks = ServerProcessReferenceCount();
  int destroyed = g_destroyed;
  {
    ComPtr<IFirst> first;
    ASSERT_EQ(CreateComInstance<CPair>(nullptr, IFirst::kIid, first.PutVoid()), S_OK);
    // The living object counts as one server reference, which the release at the end of the block
    // gives back.
    EXPECT_EQ(ServerProcessReferenceCount(), locks + 1);
  }
  EXPECT_EQ(g_destroyed, destroyed + 1);
  EXPECT_EQ(ServerProcessReferenceCount(), locks);
}

TEST(ObjectTest, FailedQueryDestroysTheNewObject) {
  int destroyed = g_destroyed;
  // Starts non-null so that the check below can tell that the failed call cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateComInstance<CPair>(nullptr, IDispatch::kIid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(g_destroyed, destroyed + 1);
  EXPECT_EQ(CreateComInstance<CPair>(nullptr, IFirst::kIid, nullptr), E_POINTER);
}

TEST(ObjectTest, AggregationDelegatesToTheOuterObject) {
  auto outer = MakeComObject<COuter>();
  ASSERT_EQ(outer->Aggregate(), S_OK);
  ComPtr<IFirst> first;
  ASSERT_EQ(outer->QueryInterface(IFirst::kIid, first.PutVoid()), S_OK);
  // The inner object's interfaces answer with the outer identity.
  ComPtr<IUnknown> identity;
  first->QueryInterface(IUnknown::kIid, identity.PutVoid());
  // The expected identity is reached through the same IDispatch base that Aggregate hands to the
  // inner object.
  EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(static_cast<IDispatch*>(outer.Get())));
  ComPtr<IDispatch> dispatch;
  // CPair has no IDispatch, so success here means the query went to the outer object.
  EXPECT_EQ(first->QueryInterface(IDispatch::kIid, dispatch.PutVoid()), S_OK);
}

TEST(ObjectTest, AggregationOnlyForIUnknown) {
  auto outer = MakeComObject<COuter>();
  void* out = nullptr;
  // An outer object must receive the inner IUnknown first, so asking for IFirst directly is
  // refused.
  EXPECT_EQ(CreateComInstance<CPair>(static_cast<IDispatch*>(outer.Get()), IFirst::kIid, &out),
            CLASS_E_NOAGGREGATION);
}

}  // namespace
}  // namespace ovra
