// Dual facades: the vtable of a dual interface over an object reached only by Invoke.
#include <gtest/gtest.h>

#include "com/dispatch_rows.h"
#include "sample_object.h"

namespace ovra {
namespace {

// Answers IDispatch only, so every facade call must go through Invoke.
class CLateBoundOnly : public ComObject<CLateBoundOnly, IDispatch> {
 public:
  static constexpr bool kLocksServer = false;
  explicit CLateBoundOnly(IDispatch* target) : target_(target) {}
  HRESULT GetTypeInfoCount(UINT* count) override { return target_->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return target_->GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return target_->GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excep_info, UINT* arg_err) override {
    // Counted before forwarding, so calls that fail in the target are included.
    ++invokes;
    return target_->Invoke(dispid, riid, lcid, flags, params, result, excep_info, arg_err);
  }
  int invokes = 0;

 private:
  ComPtr<IDispatch> target_;
};

class DualFacadeTest : public ::testing::Test {
 protected:
  // Builds a chain in which a call on facade_ goes to late_ and from there to sample_. The middle
  // object does not offer ISample, which leaves the facade no direct way to the sample's vtable.
  void SetUp() override {
    sample_ = MakeComObject<CSample>();
    late_ = MakeComObject<CLateBoundOnly>(static_cast<IDispatch*>(sample_.Get()));
    ASSERT_EQ(DualFacadeOf<ISample>::Create(late_.Get(), facade_.PutVoid()), S_OK);
  }

  ComPtr<CSample> sample_;
  ComPtr<CLateBoundOnly> late_;
  ComPtr<ISample> facade_;
};

TEST_F(DualFacadeTest, PropertiesAndMethodsGoThroughInvoke) {
  ASSERT_EQ(facade_->put_Level(42), S_OK);
  ULONG level = 0;
  ASSERT_EQ(facade_->get_Level(&level), S_OK);
  EXPECT_EQ(level, 42u);
  ASSERT_EQ(facade_->put_Mode(SAMPLE_MODE_AUTO), S_OK);
  // Starts with a value other than the expected one, so the check fails if the get writes nothing.
  SAMPLE_MODE mode = SAMPLE_MODE_OFF;
  ASSERT_EQ(facade_->get_Mode(&mode), S_OK);
  EXPECT_EQ(mode, SAMPLE_MODE_AUTO);
  VARIANT_BOOL supported = VARIANT_FALSE;
  ASSERT_EQ(facade_->get_Supported(0x1000, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
  LONG scaled = 0;
  ASSERT_EQ(facade_->Scale(1.5, &scaled), S_OK);
  EXPECT_EQ(scaled, 15);
  // Two calls each for Level and Mode, one for Supported and one for Scale make 6. Creating the
  // facade in SetUp must not have invoked anything.
  EXPECT_EQ(late_->invokes, 6);
}

TEST_F(DualFacadeTest, StringsAndArraysBelongToTheCaller) {
  BSTR name = nullptr;
  ASSERT_EQ(facade_->get_Name(&name), S_OK);
  EXPECT_EQ(Utf8FromBstr(name), "sample");
  // The string was handed over by the get, so the caller frees it.
  SysFreeString(name);

  SAFEARRAY* bytes = nullptr;
  ASSERT_EQ(facade_->Fill(3, &bytes), S_OK);
  ASSERT_NE(bytes, nullptr);
  ULONG total = 0;
  // Sum only borrows its [in] array; the test still owns it and destroys it below.
  ASSERT_EQ(facade_->Sum(bytes, &total), S_OK);
  EXPECT_EQ(total, 6u);  // 1 + 2 + 3
  SafeArrayDestroy(bytes);

  SAFEARRAY* values = SafeArrayCreateVector(VT_UI4, 0, 2);
  for (LONG i = 0; i < 2; ++i) {
    ULONG v = 10 + static_cast<ULONG>(i);
    SafeArrayPutElement(values, &i, &v);
  }
  // Passes the address of the pointer, so the result must be read through values after the call.
  // The elements 10 and 11 are doubled, and element 1 becomes 22.
  ASSERT_EQ(facade_->Double(&values), S_OK);  // [in, out]
  LONG one = 1;
  ULONG v = 0;
  SafeArrayGetElement(values, &one, &v);
  EXPECT_EQ(v, 22u);
  SafeArrayDestroy(values);
}

TEST_F(DualFacadeTest, ObjectsAndFailuresCross) {
  auto child = MakeComObject<CSample>();
  ASSERT_EQ(facade_->put_Child(child.Get()), S_OK);
  ComPtr<ISample> got;
  ASSERT_EQ(facade_->get_Child(got.Put()), S_OK);
  // The object that comes back may be reached through another interface pointer than the one put
  // in. COM promises a stable pointer only for IUnknown, so identity is compared through that.
  ComPtr<IUnknown> got_identity, child_identity;
  got->QueryInterface(IUnknown::kIid, got_identity.PutVoid());
  child->QueryInterface(IUnknown::kIid, child_identity.PutVoid());
  EXPECT_EQ(got_identity.Get(), child_identity.Get());
  EXPECT_EQ(facade_->Fail(), E_POINTER);
  EXPECT_EQ(facade_->get_Level(nullptr), E_POINTER);
}

TEST_F(DualFacadeTest, IdentityIsTheTargetsAndReleaseFreesTheFacade) {
  ComPtr<IUnknown> identity;
  // Asking for IUnknown leads past the facade to the target, so both count as one object. Asking
  // for ISample below returns the facade itself.
  ASSERT_EQ(facade_->QueryInterface(IUnknown::kIid, identity.PutVoid()), S_OK);
  ComPtr<IUnknown> target_identity;
  late_->QueryInterface(IUnknown::kIid, target_identity.PutVoid());
  EXPECT_EQ(identity.Get(), target_identity.Get());
  ComPtr<ISample> again;
  EXPECT_EQ(facade_->QueryInterface(ISample::kIid, again.PutVoid()), S_OK);
  EXPECT_EQ(again.Get(), facade_.Get());
  // Taken while both identity pointers are still held; they stay held to the end, so they do not
  // affect the difference.
  ULONG before = late_->ReferenceCount();
  // again and facade_ are two references to one facade. Only when the second goes is the facade
  // destroyed, giving up its single reference to late_.
  again.Reset();
  facade_.Reset();
  EXPECT_EQ(late_->ReferenceCount(), before - 1);
}

TEST(DualFacadeRegistryTest, FacadesAreFoundByIid) {
  // Registers the facade before the lookup, which finds it by interface id and returns the address
  // of its Create function. IDispatch has no facade of its own and gives null.
  DualFacadeOf<ISample>::Register();
  EXPECT_EQ(FindDualFacade(ISample::kIid), &DualFacadeOf<ISample>::Create);
  EXPECT_EQ(FindDualFacade(IDispatch::kIid), nullptr);
}

}  // namespace
}  // namespace ovra
