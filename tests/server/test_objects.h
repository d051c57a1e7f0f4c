// Small objects the server tests create through the class factories: they count
// their destructions, and a creator can be told to fail.
#pragma once

#include <atomic>

#include "com/object.h"

namespace ovra::testing_support {

struct ITestThing : IUnknown {
  static constexpr IID kIid = MakeGuid("{7E570001-0000-4000-8000-000000000001}");
  using Base = IUnknown;
  virtual int Value() = 0;

 protected:
  ~ITestThing() = default;
};

inline std::atomic<int> g_things_destroyed{0};
inline std::atomic<int> g_creator_calls{0};
inline std::atomic<HRESULT> g_creator_result{S_OK};

class CTestThing : public ComObject<CTestThing, ITestThing> {
 public:
  ~CTestThing() override { g_things_destroyed.fetch_add(1); }
  int Value() override { return 42; }
};

inline HRESULT CreateTestThing(IUnknown* outer, REFIID iid, void** out) {
  g_creator_calls.fetch_add(1);
  if (FAILED(g_creator_result.load())) {
    *out = nullptr;
    return g_creator_result.load();
  }
  return CreateComInstance<CTestThing>(outer, iid, out);
}

inline void ResetTestThings() {
  g_things_destroyed = 0;
  g_creator_calls = 0;
  g_creator_result = S_OK;
}

// An outer object for aggregation that counts the references it is given.
class CountingOuter final : public IUnknown {
 public:
  virtual ~CountingOuter() = default;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IUnknown::kIid) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

}  // namespace ovra::testing_support
