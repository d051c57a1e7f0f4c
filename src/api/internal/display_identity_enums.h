// The type library's display type and display status enumerations, which the
// display identity mapping reports.
#pragma once

#include "com/enumeration.h"

namespace ovra {

OVRA_ENUM(OVRA_DISPLAYTYPE, LONG, INVALID_TYPE = 0, OVRA_DISPLAYTYPE_CRT = 4096,
          OVRA_DISPLAYTYPE_DFP = 8192, OVRA_DISPLAYTYPE_Built_In_Display = 12288,
          OVRA_DISPLAYTYPE_DVI = 8193, OVRA_DISPLAYTYPE_DISPLAYPORT = 8194,
          OVRA_DISPLAYTYPE_HDMI = 8196, OVRA_DISPLAYTYPE_WIRELESS_DISPLAY = 8200,
          OVRA_DISPLAYTYPE_LFP = 12289, OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT = 12290);

OVRA_ENUM(OVRA_DISPLAY_STATUS, LONG, NOT_ACTIVE = 4096, ACTIVE = 8192, ACTIVE_PRIMARY = 8193,
          ACTIVE_NON_PRIMARY = 8194);

}  // namespace ovra
