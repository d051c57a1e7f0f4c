// The 3D root and the application optimal mode.
#include "d3d/d3d.h"

#include "d3d/shared_d3d_settings.h"

namespace ovra {

// ---- CApplicationOptimalMode --------------------------------------------------------

CApplicationOptimalMode::~CApplicationOptimalMode() { ReleaseSharedD3DSettings(); }

// Adds codes without clearing any; a failure of the value reads ends the call.
HRESULT CApplicationOptimalMode::Get() {
  ComPtr<ID3DSettings> settings;
  OVRA_TRY(AcquireSharedD3DSettings(&settings));
  if (FAILED(settings->Refresh())) return error_.Add(D3D_APPLICALTION_OPTIMAL_MODE_GET_FAILED);
  VARIANT_BOOL supported = VARIANT_FALSE;
  if (FAILED(settings->get_Supported(&supported)) || supported == VARIANT_FALSE) {
    return error_.Add(D3D_AIL_NOT_SUPPORTED);
  }
  LONG value = 0;
  OVRA_TRY(settings->get_Enable(&value));
  enable_ = static_cast<D3D_AIL_SETTINGS>(value);
  OVRA_TRY(settings->get_EnableDefault(&value));
  default_ = static_cast<D3D_AIL_SETTINGS>(value);
  return S_OK;
}

// A failed Apply replaces every earlier code with the set failure.
HRESULT CApplicationOptimalMode::Set() {
  ComPtr<ID3DSettings> settings;
  ComponentCreation creation;
  OVRA_TRY(AcquireSharedD3DSettings(&settings, &creation));
  if (creation == ComponentCreation::kCreated) OVRA_TRY(settings->Refresh());
  VARIANT_BOOL supported = VARIANT_FALSE;
  if (FAILED(settings->get_Supported(&supported)) || supported == VARIANT_FALSE) {
    return error_.Add(D3D_AIL_NOT_SUPPORTED);
  }
  OVRA_TRY(settings->put_Enable(static_cast<LONG>(enable_)));
  if (FAILED(settings->Apply())) return error_.Assign(D3D_APPLICALTION_OPTIMAL_MODE_SET_FAILED);
  return S_OK;
}

// The component's own answer; a failed refresh or query replaces Error with
// the not-supported code and leaves the answer unwritten.
HRESULT CApplicationOptimalMode::get_Supported(VARIANT_BOOL* supported) {
  if (!supported) return E_POINTER;
  ComPtr<ID3DSettings> settings;
  OVRA_TRY(AcquireSharedD3DSettings(&settings));
  if (FAILED(settings->Refresh())) return error_.Assign(D3D_AIL_NOT_SUPPORTED);
  if (FAILED(settings->get_Supported(supported))) return error_.Assign(D3D_AIL_NOT_SUPPORTED);
  return S_OK;
}

// ---- CD3D ---------------------------------------------------------------------------

HRESULT CD3D::Get() {
  if (FAILED(mode_.Ensure())) return S_OK;
  return mode_.Existing()->Get();
}

HRESULT CD3D::Set() {
  if (FAILED(mode_.Ensure())) return set_failure_.Add(D3D_SET_FAILED);
  const HRESULT hr = mode_.Existing()->Set();
  if (FAILED(hr)) set_failure_.Add(D3D_SET_FAILED);
  return hr;
}

// The child's mask together with this object's own set failure, so a Set that
// found no child is seen too. E_POINTER when there is neither.
HRESULT CD3D::get_Error(ULONG* error) {
  if (!error) return E_POINTER;
  IApplicationOptimalMode* mode = mode_.Existing();
  if (!mode && set_failure_.Value() == 0) return E_POINTER;
  *error = ChildError(mode) | set_failure_.Value();
  return S_OK;
}

}  // namespace ovra
