// A sample automation class for the stub and proxy tests: two dual interfaces
// with properties, children, arrays, records, by-reference arguments and a
// failing method, and a count of live instances to see releases arrive.
#pragma once

#include <atomic>

#include "com/dispatch_rows.h"
#include "com/object.h"
#include "com/recordinfo.h"
#include "rpc_test_support.h"

namespace ovra {

// clang-format off
#define OVRA_IREMOTESAMPLE_MEMBERS(MEMBER)                                                         \
  MEMBER(PropGet, get_Level, (ULONG* value), 1, "Level")                                           \
  MEMBER(PropPut, put_Level, (ULONG value), 1, "Level", Arg("Level"))                              \
  MEMBER(PropGet, get_Name, (BSTR* value), 2, "Name")                                              \
  MEMBER(PropGet, get_Child, (IRemoteSample** value), 3, "Child")                                  \
  MEMBER(Method, Fill, (ULONG count, SAFEARRAY** bytes), 4, "Fill", Arg("Count"),                  \
         Arg("Bytes").Array(VT_UI1))                                                               \
  MEMBER(Method, Double, (SAFEARRAY** values), 5, "Double", Arg("Values").Array(VT_UI4).InOut())   \
  MEMBER(Method, Fail, (), 6, "Fail")                                                              \
  MEMBER(Method, GetPoint, (VARIANT* point), 7, "GetPoint", Arg("Point"))                          \
  MEMBER(Method, Grid, (SAFEARRAY** grid), 8, "Grid", Arg("Grid").Array(VT_I4))                    \
  MEMBER(Method, Shout, (BSTR* text), 9, "Shout", Arg("Text").InOut())                             \
  MEMBER(Method, LevelOf, (IRemoteSample* other, ULONG* level), 10, "LevelOf", Arg("Other"),       \
         Arg("Level"))                                                                             \
  MEMBER(Method, Unsendable, (VARIANT* value), 11, "Unsendable", Arg("Value"))
// clang-format on

struct IRemoteSample : IDispatch {
  static constexpr IID kIid = MakeGuid("{8D2F41A0-6C3B-4E7A-9B51-0E2C7D9A4B01}");
  static constexpr std::string_view kName = "IRemoteSample";
  using Base = IDispatch;
  // The member list is expanded here and again in OVRA_DISPATCH_MAP below, so a name, id or
  // signature is changed in the list alone; CRemoteSample then has to override what was added.
  OVRA_DECLARE_MEMBERS(OVRA_IREMOTESAMPLE_MEMBERS)

 protected:
  ~IRemoteSample() = default;
};

// clang-format off
#define OVRA_ISAMPLEEXTRA_MEMBERS(MEMBER)                                                          \
  MEMBER(PropGet, get_Extra, (ULONG* value), 1, "Extra")
// clang-format on

struct ISampleExtra : IDispatch {
  static constexpr IID kIid = MakeGuid("{8D2F41A0-6C3B-4E7A-9B51-0E2C7D9A4B02}");
  static constexpr std::string_view kName = "ISampleExtra";
  using Base = IDispatch;
  OVRA_DECLARE_MEMBERS(OVRA_ISAMPLEEXTRA_MEMBERS)

 protected:
  ~ISampleExtra() = default;
};

OVRA_DISPATCH_MAP(IRemoteSample, OVRA_DISPATCH_ROWS(OVRA_IREMOTESAMPLE_MEMBERS));

OVRA_DISPATCH_MAP(ISampleExtra, OVRA_DISPATCH_ROWS(OVRA_ISAMPLEEXTRA_MEMBERS));

inline constexpr CLSID kRemoteSampleClsid = MakeGuid("{8D2F41A0-6C3B-4E7A-9B51-0E2C7D9A4B10}");

class CRemoteSample
    : public ComObject<CRemoteSample, DispatchImpl<IRemoteSample>, DispatchImpl<ISampleExtra>> {
 public:
  static constexpr bool kLocksServer = false;
  // One count for the whole process, children made by get_Child included. It is atomic because
  // instances can come and go on the server's thread while a test reads it on its own.
  static std::atomic<int>& Live() {
    static std::atomic<int> live{0};
    return live;
  }

  CRemoteSample() { ++Live(); }
  ~CRemoteSample() override { --Live(); }

  HRESULT get_Level(ULONG* value) override { return *value = level_, S_OK; }
  HRESULT put_Level(ULONG value) override { return level_ = value, S_OK; }
  // The last character is two bytes in UTF-8 but one UTF-16 unit, so the name has 9 bytes and 8
  // units, and code that mixes up the two lengths shows. The caller owns the string.
  HRESULT get_Name(BSTR* value) override {
    *value = BstrFromUtf8("sample \xC3\xA9");
    return S_OK;
  }
  HRESULT get_Child(IRemoteSample** value) override {
    // Made on first request, not in the constructor, which would otherwise build children without
    // end. Later calls hand out the same child, with a new reference for the caller.
    if (!child_) child_ = MakeComObject<CRemoteSample>();
    return ComPtr<IRemoteSample>(child_.Get()).CopyTo(value);
  }
  HRESULT Fill(ULONG count, SAFEARRAY** bytes) override {
    *bytes = SafeArrayCreateVector(VT_UI1, 0, count);
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
      // Values start at 1 and wrap at 256: a count of 3 gives 1, 2, 3, and index 255 stores 0.
      BYTE b = static_cast<BYTE>(i + 1);
      SafeArrayPutElement(*bytes, &i, &b);
    }
    return S_OK;
  }
  // Works in place, so the caller keeps its array: {1, 5} becomes {2, 10}. Indexes run from 0, so
  // the array needs a lower bound of 0, and a product past 32 bits wraps.
  HRESULT Double(SAFEARRAY** values) override {
    for (LONG i = 0; i < static_cast<LONG>(SafeArrayElementCount(*values)); ++i) {
      ULONG v = 0;
      SafeArrayGetElement(*values, &i, &v);
      v *= 2;
      SafeArrayPutElement(*values, &i, &v);
    }
    return S_OK;
  }
  HRESULT Fail() override { return E_POINTER; }
  HRESULT GetPoint(VARIANT* point) override {
    const RecordDescription* description = FindRecordDescription(rpc::testing::kTestPointGuid);
    if (!description) return E_FAIL;
    ComPtr<IRecordInfo> info;
    HRESULT hr = CreateRecordInfo(*description, info.Put());
    if (FAILED(hr)) return hr;
    auto* record = static_cast<rpc::testing::TestPoint*>(info->RecordCreate());
    record->x = 3;
    record->y = -4;
    record->weight = 0.5;
    record->visible = VARIANT_TRUE;
    VariantInit(point);
    point->vt = VT_RECORD;
    point->record.pvRecord = record;
    // Detach moves this method's reference into the variant, which needs the record info to
    // destroy the record when it is cleared.
    point->record.pRecInfo = info.Detach();
    return S_OK;
  }
  HRESULT Grid(SAFEARRAY** grid) override {
    // Each bound is a count, then a lower bound: the first index runs 1 to 3, the second -1 to 0.
    // Cells hold i * 10 + j, so (1, -1) is 9 and (3, 0) is 30, and swapped indexes or a lost lower
    // bound show.
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, -1}};
    *grid = SafeArrayCreate(VT_I4, 2, bounds);
    for (LONG j = -1; j <= 0; ++j) {
      for (LONG i = 1; i <= 3; ++i) {
        LONG indices[2] = {i, j};
        LONG value = i * 10 + j;
        SafeArrayPutElement(*grid, indices, &value);
      }
    }
    return S_OK;
  }
  HRESULT Shout(BSTR* text) override {
    std::string changed = Utf8FromBstr(*text) + "!";
    // `changed` has its own copy of the text, so the old string can go; the caller's pointer has
    // to be replaced before returning, or it would point at freed memory.
    SysFreeString(*text);
    *text = BstrFromUtf8(changed);
    return S_OK;
  }
  HRESULT LevelOf(IRemoteSample* other, ULONG* level) override {
    if (!other) return E_POINTER;
    return other->get_Level(level);
  }
  // An array holding the child and then a date, which cannot cross.
  HRESULT Unsendable(VARIANT* value) override {
    SAFEARRAY* items = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    IRemoteSample* child = nullptr;
    get_Child(&child);
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = child;
    LONG index = 0;
    SafeArrayPutElement(items, &index, &item);
    // The array took its own copy with its own reference, so this gives back the one from
    // get_Child and leaves `item` empty for the date.
    VariantClear(&item);
    item.vt = VT_DATE;
    item.dblVal = 45000.0;
    index = 1;
    SafeArrayPutElement(items, &index, &item);
    VariantInit(value);
    value->vt = VT_ARRAY | VT_VARIANT;
    value->parray = items;
    return S_OK;
  }
  // Extra has dispatch id 1, as Level has on IRemoteSample, so 77 shows that a call reached this
  // interface; a new object's level is 0.
  HRESULT get_Extra(ULONG* value) override { return *value = 77, S_OK; }

 private:
  ULONG level_ = 0;
  ComPtr<CRemoteSample> child_;
};

// The test library: the sample interfaces and the test records.
inline const TypeLibrary& RegisterRemoteSampleLibrary() {
  rpc::testing::RegisterTestRecords();
  static const TypeLibrary library = [] {
    TypeLibrary l;
    l.name = "RemoteSampleLib";
    l.libid = MakeGuid("{8D2F41A0-6C3B-4E7A-9B51-0E2C7D9A4B00}");
    l.interfaces = {&DescribeInterface<IRemoteSample>(), &DescribeInterface<ISampleExtra>()};
    return l;
  }();
  // Registration is part of a static's initialisation, so it runs once however often tests call
  // this function. The pointer stays good because `library` is static too.
  static const bool registered = (RegisterTypeLibrary(&library), true);
  (void)registered;
  return library;
}

}  // namespace ovra
