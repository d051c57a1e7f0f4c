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

// A property get of a batch: of `object`, or, with object null, of the object
// the get at index `from` of the same batch returned.
struct BatchGet {
  IDispatch* object = nullptr;
  std::size_t from = 0;
  DISPID dispid = DISPID_UNKNOWN;
};

// The flags of a batch's gets: those of a statement's member read.
inline constexpr WORD kBatchGetFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

struct BatchGetResult {
  HRESULT hr = E_ABORT;  // E_ABORT: not run, a get before it failed
  Variant value;
};

enum class BatchGetMode {
  kStopAtFailure,  // as statements that each need the one before to succeed
  kEach,           // every get runs, whatever the others gave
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
  // Runs the gets in order, as one unit where the objects allow (one frame to
  // the server). A failure of the unit itself (the server gone) is returned;
  // a get's own failure is its hr. This one calls Invoke once per get.
  virtual HRESULT GetAll(std::span<const BatchGet> gets, BatchGetMode mode,
                         std::vector<BatchGetResult>* results);
};

// GetAll's one-by-one form, for objects that are not remote.
HRESULT GetOneByOne(std::span<const BatchGet> gets, BatchGetMode mode,
                    std::vector<BatchGetResult>* results);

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
