// The display-type check of the objects that serve HDMI displays only.
#pragma once

#include "com/hresult.h"
#include "com/types.h"

namespace ovra {

// S_OK for an HDMI display; S_FALSE when the display identity service cannot
// tell the type or names another; E_POINTER without the service.
HRESULT CheckHdmiDisplay(ULONG display_id);

}  // namespace ovra
