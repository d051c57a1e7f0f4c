// Where a script session gets its objects: the root (`Zendor` for ovractl) and
// the instances that `new ClassName` creates.
#pragma once

#include <string>
#include <string_view>

#include "com/dispatch.h"

namespace ovra::script {

class RootProvider {
 public:
  virtual ~RootProvider() = default;
  // The name under which statements may refer to the root itself ("Zendor").
  virtual std::string_view RootName() const = 0;
  // The interface the root's class declares ("IZendor"), so the root is not
  // asked for its type; empty when unknown, and then it is asked.
  virtual std::string_view RootInterface() const { return {}; }
  // A new reference to the session's root object; called once, on first use.
  virtual HRESULT CreateRoot(IDispatch** root) = 0;
  // A new instance of the class registered under clsid.
  virtual HRESULT CreateInstance(REFCLSID clsid, IDispatch** object) = 0;
  // What the client library said about the last failed creation, or empty.
  virtual std::string LastFailure() const { return {}; }
};

// Creates the objects through local-server activation:
// CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch), the
// root being the registered class Zendor.
class LocalServerRootProvider : public RootProvider {
 public:
  std::string_view RootName() const override;
  std::string_view RootInterface() const override;
  HRESULT CreateRoot(IDispatch** root) override;
  HRESULT CreateInstance(REFCLSID clsid, IDispatch** object) override;
};

}  // namespace ovra::script
