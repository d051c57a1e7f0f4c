// A small dual interface and its object, shared by the dispatch map and facade tests.
#pragma once

#include "com/dispatch_rows.h"
#include "com/object.h"

namespace ovra {

OVRA_ENUM(SAMPLE_MODE, LONG, SAMPLE_MODE_OFF = 0, SAMPLE_MODE_ON = 1, SAMPLE_MODE_AUTO = 2);

// clang-format off
#define OVRA_ISAMPLE_MEMBERS(MEMBER)                                                               \
  MEMBER(PropGet, get_Level, (ULONG* value), 1, "Level")                                           \
  MEMBER(PropPut, put_Level, (ULONG value), 1, "Level", Arg("Level"))                              \
  MEMBER(PropGet, get_Mode, (SAMPLE_MODE* value), 2, "Mode")                                       \
  MEMBER(PropPut, put_Mode, (SAMPLE_MODE value), 2, "Mode", Arg("Mode"))                           \
  MEMBER(PropGet, get_Enabled, (VARIANT_BOOL* value), 3, "Enabled")                                \
  MEMBER(PropGet, get_Supported, (ULONG display_id, VARIANT_BOOL* value), 4, "Supported",          \
         Arg("DisplayID"))                                                                         \
  MEMBER(PropGet, get_Name, (BSTR* value), 5, "Name")                                              \
  MEMBER(PropGet, get_Child, (ISample** value), 6, "Child")                                        \
  MEMBER(PropPutRef, put_Child, (ISample* value), 6, "Child", Arg("Child"))                        \
  MEMBER(Method, Sum, (SAFEARRAY* bytes, ULONG* total), 7, "Sum", Arg("Bytes").Array(VT_UI1),      \
         Arg("Total"))                                                                             \
  MEMBER(Method, Fill, (ULONG count, SAFEARRAY** bytes), 8, "Fill", Arg("Count"),                  \
         Arg("Bytes").Array(VT_UI1))                                                               \
  MEMBER(Method, Double, (SAFEARRAY** values), 9, "Double", Arg("Values").Array(VT_UI4).InOut())   \
  MEMBER(Method, Scale, (double factor, LONG* value), 10, "Scale", Arg("Factor"), Arg("Value"))    \
  MEMBER(Method, Fail, (), 11, "Fail")
// clang-format on

struct ISample : IDispatch {
  static constexpr IID kIid = MakeGuid("{6A1B7C52-0D0E-4C55-9E35-7E60E2D10001}");
  static constexpr std::string_view kName = "ISample";
  using Base = IDispatch;
  OVRA_DECLARE_MEMBERS(OVRA_ISAMPLE_MEMBERS)

 protected:
  ~ISample() = default;
};

OVRA_DISPATCH_MAP(ISample, OVRA_DISPATCH_ROWS(OVRA_ISAMPLE_MEMBERS));

class CSample : public ComObject<CSample, DispatchImpl<ISample>> {
 public:
  static constexpr bool kLocksServer = false;
  // The comma expression stores first and then yields S_OK as the return value. The pointer is
  // written without a check, so the caller must pass valid storage; the other getters below that
  // write through value expect the same.
  HRESULT get_Level(ULONG* value) override { return *value = level_, S_OK; }
  HRESULT put_Level(ULONG value) override { return level_ = value, S_OK; }
  HRESULT get_Mode(SAMPLE_MODE* value) override { return *value = mode_, S_OK; }
  HRESULT put_Mode(SAMPLE_MODE value) override { return mode_ = value, S_OK; }
  HRESULT get_Enabled(VARIANT_BOOL* value) override { return *value = VARIANT_TRUE, S_OK; }
  // The answer depends on the argument, so a caller can tell whether it arrived intact: 0x1000
  // gives VARIANT_TRUE, 0x1001 gives VARIANT_FALSE.
  HRESULT get_Supported(ULONG display_id, VARIANT_BOOL* value) override {
    *value = display_id == 0x1000 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_Name(BSTR* value) override {
    *value = BstrFromUtf8("sample");
    return S_OK;
  }
  HRESULT get_Child(ISample** value) override { return child_.CopyTo(value); }
  HRESULT put_Child(ISample* value) override {
    child_ = ComPtr<ISample>(value);
    return S_OK;
  }
  HRESULT Sum(SAFEARRAY* bytes, ULONG* total) override {
    BYTE* data = nullptr;
    // On failure total stays unwritten, and no lock is held that would need undoing.
    if (FAILED(SafeArrayAccessData(bytes, reinterpret_cast<void**>(&data)))) return E_FAIL;
    *total = 0;
    // The elements are read as single bytes, so the array must be VT_UI1: {1, 2, 3} gives 6, and
    // an empty array gives 0.
    for (ULONG i = 0; i < SafeArrayElementCount(bytes); ++i) *total += data[i];
    SafeArrayUnaccessData(bytes);
    return S_OK;
  }
  // Builds a new zero-based array for the caller to destroy. A count of 3 gives {1, 2, 3}; the
  // cast wraps at 256, so element 255 holds 0.
  HRESULT Fill(ULONG count, SAFEARRAY** bytes) override {
    *bytes = SafeArrayCreateVector(VT_UI1, 0, count);
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
      BYTE b = static_cast<BYTE>(i + 1);
      SafeArrayPutElement(*bytes, &i, &b);
    }
    return S_OK;
  }
  // Doubles the elements in place without replacing the array, so {1, 2} becomes {2, 4}. Elements
  // pass through a ULONG and indices start at 0, which requires a zero-based array of 32-bit
  // elements.
  HRESULT Double(SAFEARRAY** values) override {
    for (LONG i = 0; i < static_cast<LONG>(SafeArrayElementCount(*values)); ++i) {
      ULONG v = 0;
      SafeArrayGetElement(*values, &i, &v);
      v *= 2;
      SafeArrayPutElement(*values, &i, &v);
    }
    return S_OK;
  }
  // The cast truncates toward zero: 1.25 gives 12 and -1.25 gives -12. The product must fit in a
  // LONG.
  HRESULT Scale(double factor, LONG* value) override {
    *value = static_cast<LONG>(factor * 10);
    return S_OK;
  }
  HRESULT Fail() override { return E_POINTER; }

 private:
  ULONG level_ = 0;
  SAMPLE_MODE mode_ = SAMPLE_MODE_OFF;
  ComPtr<ISample> child_;
};

}  // namespace ovra
