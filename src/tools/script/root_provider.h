// Where a script session gets its objects: the root (`Zendor` for ovractl) and
// the instances that `new ClassName` creates.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "com/dispatch.h"
#include "com/variant.h"

namespace ovra::script {

// A call of a batch on `object`, or, with object null, on the object the call
// at index `from` of the same batch returned: a property get (the default), a
// method call with arguments, or a property put.
struct BatchCall {
  IDispatch* object = nullptr;
  std::size_t from = 0;
  DISPID dispid = DISPID_UNKNOWN;
  WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  // By value, in DISPPARAMS order (the last argument first); for a put the
  // value assigned is first and is named DISPID_PROPERTYPUT.
  std::span<const VARIANT> args;
};

// The flags of a batch's gets: those of a statement's member read.
inline constexpr WORD kBatchGetFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

inline bool IsPut(WORD flags) {
  return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
}

struct BatchCallResult {
  HRESULT hr = E_ABORT;  // E_ABORT: not run, a call before it failed
  Variant value;
  UINT arg_err = 0;  // the failing argument (DISPPARAMS index) of a type mismatch or overflow
};

enum class BatchCallMode {
  kStopAtFailure,  // as statements that each need the one before to succeed
  kEach,           // every call runs, whatever the others gave
};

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
  // Runs the calls in order, as one unit where the objects allow (one frame
  // to the server). A failure of the unit itself (the server gone) is
  // returned; a call's own failure is its hr. This one calls Invoke once per call.
  virtual HRESULT CallAll(std::span<const BatchCall> calls, BatchCallMode mode,
                          std::vector<BatchCallResult>* results);
};

// CallAll's one-by-one form, for objects that are not remote.
HRESULT CallOneByOne(std::span<const BatchCall> calls, BatchCallMode mode,
                     std::vector<BatchCallResult>* results);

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
