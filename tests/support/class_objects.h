// Class objects a test registers in its own process, so the objects under test
// reach their children, services and components through their normal creation
// paths; revoked again when the registrations object dies.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "com/class_registry.h"
#include "com/object.h"

namespace ovra::testing {

using Creator = std::function<HRESULT(IUnknown* outer, REFIID iid, void** out)>;

class ClassObjects {
 public:
  ClassObjects() = default;
  ClassObjects(const ClassObjects&) = delete;
  ClassObjects& operator=(const ClassObjects&) = delete;
  ~ClassObjects() { RevokeAll(); }

  // Registers (or replaces) the class object of a CLSID.
  void Register(const CLSID& clsid, Creator creator) {
    Revoke(clsid);
    auto factory = MakeComObject<Factory>(std::move(creator));
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(clsid, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    cookies_[FormatGuid(clsid)] = cookie;
  }
  void Revoke(const CLSID& clsid) {
    auto it = cookies_.find(FormatGuid(clsid));
    if (it == cookies_.end()) return;
    CoRevokeClassObject(it->second);
    cookies_.erase(it);
  }
  void RevokeAll() {
    for (const auto& [name, cookie] : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
  }

 private:
  class Factory final : public ComObject<Factory, IClassFactory> {
   public:
    static constexpr bool kLocksServer = false;
    explicit Factory(Creator creator) : creator_(std::move(creator)) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
      return creator_(outer, iid, out);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

   private:
    Creator creator_;
  };

  std::map<std::string, DWORD> cookies_;
};

}  // namespace ovra::testing
