// The HDMI display check; see hdmi_display.h.
#include "feature/hdmi_display.h"

#include "feature/feature_object.h"

namespace ovra {

HRESULT CheckHdmiDisplay(ULONG display_id) {
  ComPtr<IInternal> internal;
  OVRA_TRY(AcquireInternal(&internal));
  OVRA_DISPLAYTYPE type = INVALID_TYPE;
  if (FAILED(internal->GetDisplayType(display_id, &type)) || type != OVRA_DISPLAYTYPE_HDMI)
    return S_FALSE;
  return S_OK;
}

}  // namespace ovra
