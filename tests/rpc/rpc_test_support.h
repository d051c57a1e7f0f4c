// Fakes shared by the rpc tests: an object that counts its references, a
// reference mapper over a plain table, and a small type library of records.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/recordinfo.h"
#include "com/safearray.h"
#include "com/typeinfo.h"
#include "rpc/variant_codec.h"

namespace ovra::rpc::testing {

// An IDispatch that lives on the stack and only counts references.
class CountingObject : public IDispatch {
 public:
  virtual ~CountingObject() = default;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Success is limited to these two interfaces. For any other the caller is left with the null
    // stored above, and no reference is counted.
    if (iid == IUnknown::kIid || iid == IDispatch::kIid) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is unsigned, so a Release at 0 wraps to the largest ULONG. The expectation records
    // the failure first, and the call still returns.
    EXPECT_GT(refs_, 0u) << "released more often than referenced";
    return --refs_;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  ULONG refs() const { return refs_; }

 private:
  // Starts at 0 rather than 1, so a test whose references balance finds refs() at 0 again. Release
  // never deletes the object.
  ULONG refs_ = 0;
};

// References are handed out in order from 1; importing an unknown one fails
// as a stub table would.
class TableMapper : public ObjectReferenceMapper {
 public:
  HRESULT ExportObject(IUnknown* object, REFIID, ObjectRef* ref) override {
    ++exports;
    // Looks the object up by pointer first, so a repeated export yields the same reference: a
    // first object gets 1, a second gets 2, and the first again gets 1.
    for (const auto& [id, known] : objects_) {
      if (known == object) {
        *ref = id;
        return S_OK;
      }
    }
    *ref = next_++;
    // Stores the pointer without AddRef, so the object must outlive its use here, and its count
    // shows only references taken by others.
    objects_[*ref] = object;
    return S_OK;
  }
  HRESULT ImportObject(ObjectRef ref, REFIID iid, void** object) override {
    ++imports;
    auto it = objects_.find(ref);
    if (it == objects_.end()) return CO_E_OBJNOTCONNECTED;
    // The reference the caller receives is the one QueryInterface takes.
    return it->second->QueryInterface(iid, object);
  }

  int exports = 0;
  int imports = 0;

 private:
  std::map<ObjectRef, IUnknown*> objects_;
  ObjectRef next_ = 1;
};

// The described fields end at byte 18. The pad fills bytes 18 to 23, which makes the size 24, a
// multiple of the DOUBLE's alignment, and it has no entry in the field table.
struct TestPoint {
  LONG x;
  LONG y;
  DOUBLE weight;
  VARIANT_BOOL visible;
  BYTE pad[6];
};

struct TestLabel {
  LONG id;
  BSTR text;
};

// A record whose only pointer field is an array of records.
struct TestBag {
  LONG id;
  SAFEARRAY* points;  // SAFEARRAY(TestPoint)
};

inline constexpr GUID kTestPointGuid = MakeGuid("{5B1D2E40-7A31-4C8E-9F20-0C5E1B6A7D01}");
inline constexpr GUID kTestLabelGuid = MakeGuid("{5B1D2E40-7A31-4C8E-9F20-0C5E1B6A7D02}");
inline constexpr GUID kTestBagGuid = MakeGuid("{5B1D2E40-7A31-4C8E-9F20-0C5E1B6A7D03}");

inline const TypeLibrary& RegisterTestRecords() {
  static const FieldDescription point_fields[] = {
      {"x", 0, {VT_I4, {}}},
      {"y", 4, {VT_I4, {}}},
      {"weight", 8, {VT_R8, {}}},
      {"visible", 16, {VT_BOOL, {}}},
  };
  // The text is at 8, not 4, because a 64-bit pointer after the 4-byte id is aligned to 8. These
  // literals must follow the struct if it changes.
  static const FieldDescription label_fields[] = {
      {"id", 0, {VT_I4, {}}},
      {"text", 8, {VT_BSTR, {}}},
  };
  static const FieldDescription bag_fields[] = {
      {"id", 0, {VT_I4, {}}},
      {"points", 8, {static_cast<VARTYPE>(VT_ARRAY | VT_RECORD), "TestPoint"}},
  };
  static const RecordDescription bag{"TestBag", kTestBagGuid, sizeof(TestBag), bag_fields};
  static const RecordDescription point{"TestPoint", kTestPointGuid, sizeof(TestPoint),
                                       point_fields};
  static const RecordDescription label{"TestLabel", kTestLabelGuid, sizeof(TestLabel),
                                       label_fields};
  static const TypeLibrary library = [] {
    TypeLibrary l;
    l.name = "RpcTestLib";
    l.libid = MakeGuid("{5B1D2E40-7A31-4C8E-9F20-0C5E1B6A7D00}");
    l.records = {&point, &label, &bag};
    return l;
  }();
  // The comma expression makes the registration part of a static initializer, so it runs once
  // however often this function is called.
  static const bool registered = (RegisterTypeLibrary(&library), true);
  (void)registered;
  return library;
}

}  // namespace ovra::rpc::testing
