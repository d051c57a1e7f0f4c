// Test fakes: an IDispatch and a plain IUnknown that only count references.
// They live on the test's stack; the count shows who added or released one.
#pragma once

#include <gtest/gtest.h>

#include "com/dispatch.h"

namespace ovra::fakes {

class CountingDispatch final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IUnknown::kIid || iid == IDispatch::kIid) {
      AddRef();
      *out = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    EXPECT_GT(refs_, 0u) << "released more often than referenced";
    return --refs_;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return Unexpected("GetTypeInfoCount"); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Unexpected("GetTypeInfo"); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return Unexpected("GetIDsOfNames");
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return Unexpected("Invoke");
  }

  ULONG refs() const { return refs_; }

 private:
  static HRESULT Unexpected(const char* method) {
    ADD_FAILURE() << "unexpected call of " << method;
    return E_NOTIMPL;
  }

  ULONG refs_ = 1;  // the test's own reference
};

// Answers IUnknown only, so a conversion to VT_DISPATCH must fail.
class CountingUnknown final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IUnknown::kIid) {
      AddRef();
      *out = static_cast<IUnknown*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    EXPECT_GT(refs_, 0u) << "released more often than referenced";
    return --refs_;
  }

  ULONG refs() const { return refs_; }

 private:
  ULONG refs_ = 1;
};

}  // namespace ovra::fakes
