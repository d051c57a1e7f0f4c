// The display identity mapping. Keeps no state: every call asks the driver
// accessor afresh, through the instance provider.
#include "services/display_identity.h"

#include <algorithm>

#include "api/internal/service_access.h"

namespace ovra {

HRESULT CInternal::GetDisplayType(ULONG display_id, OVRA_DISPLAYTYPE* type) {
  if (!type) return E_POINTER;
  switch (DisplayClassOf(display_id)) {
    case kDisplayClassAnalogue:
      *type = OVRA_DISPLAYTYPE_CRT;
      return S_OK;
    case kDisplayClassBuiltInPanel:
      *type = OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT;
      return S_OK;
    case kDisplayClassExternalDigital:
      break;
    default:
      *type = INVALID_TYPE;
      return S_OK;
  }

  ComPtr<IDIAccessor> accessor;
  if (FAILED(AcquireDIAccessor(&accessor))) return E_POINTER;
  ConnectorInfoRecord connector{};
  connector.display_id = display_id;
  // The status byte is not examined: only the call's result decides.
  if (FAILED(accessor->GetDisplayConnectorInfo(&connector))) {
    *type = OVRA_DISPLAYTYPE_DFP;
  } else if (connector.display_port.Get() != 0) {
    *type = OVRA_DISPLAYTYPE_DISPLAYPORT;
  } else if (connector.wireless.Get() != 0) {
    *type = OVRA_DISPLAYTYPE_WIRELESS_DISPLAY;
  } else if (connector.hdmi.Get() != 0) {
    *type = OVRA_DISPLAYTYPE_HDMI;
  } else {
    *type = OVRA_DISPLAYTYPE_DVI;
  }
  return S_OK;
}

HRESULT CInternal::GetDisplayStatus(ULONG display_id, OVRA_DISPLAY_STATUS* status) {
  if (!status) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  if (FAILED(AcquireDIAccessor(&accessor))) return E_POINTER;
  *status = NOT_ACTIVE;
  ConfigurationRecord configuration{};
  if (FAILED(accessor->GetDisplayConfig(&configuration))) return S_OK;
  const std::size_t count =
      std::min<std::size_t>(configuration.display_count.Get(), kMaxConfigDisplays);
  for (std::size_t i = 0; i < count; ++i) {
    const ConfigurationEntry& entry = configuration.entries[i];
    if (entry.display_id.Get() != display_id) continue;
    // A later matching entry overrides an earlier one.
    *status = entry.display_number.Get() == 1 ? ACTIVE_PRIMARY : ACTIVE_NON_PRIMARY;
  }
  return S_OK;
}

}  // namespace ovra
