// The process-wide reference to the 3D Settings Component.
#include "d3d/shared_d3d_settings.h"

#include "feature/feature_object.h"

namespace ovra {
namespace {

// A local static is constructed on the first call, so it doesn't depend on the initialization
// order of other files.
ComPtr<ID3DSettings>& SharedReference() {
  static ComPtr<ID3DSettings> reference;
  return reference;
}

}  // namespace

HRESULT AcquireSharedD3DSettings(ComPtr<ID3DSettings>* settings, ComponentCreation* creation) {
  if (!settings) return E_POINTER;
  ComPtr<ID3DSettings>& shared = SharedReference();
  if (creation) *creation = ComponentCreation::kExisting;
  if (!shared) {
    // A creation that reports success but delivers no object counts as a failure too.
    if (FAILED(CreateChildObject(CLSID_D3DSettings, &shared)) || !shared) {
      shared = nullptr;
      *settings = nullptr;
      return E_POINTER;
    }
    if (creation) *creation = ComponentCreation::kCreated;
  }
  *settings = shared;
  return S_OK;
}

bool SharedD3DSettingsExist() { return static_cast<bool>(SharedReference()); }

// Drops only this reference; a caller still holding its own ComPtr keeps the component alive.
void ReleaseSharedD3DSettings() { SharedReference() = nullptr; }

}  // namespace ovra
