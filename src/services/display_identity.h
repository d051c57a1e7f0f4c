// CInternal: the display identity mapping. Derives a display's connector type
// from its display ID's class bits (and, for external digital displays, from the
// connector information) and its activity status from the current configuration.
#pragma once

#include "api/internal/internal.h"
#include "com/internal_dispatch.h"
#include "com/object.h"

namespace ovra {

// Bits 16-23 of a display ID.
constexpr ULONG DisplayClassOf(ULONG display_id) { return (display_id >> 16) & 0xFF; }

inline constexpr ULONG kDisplayClassAnalogue = 1;
inline constexpr ULONG kDisplayClassExternalDigital = 3;
inline constexpr ULONG kDisplayClassBuiltInPanel = 4;

class CInternal : public ComObject<CInternal, InternalDispatchImpl<IInternal>> {
 public:
  HRESULT GetDisplayStatus(ULONG display_id, OVRA_DISPLAY_STATUS* status) override;
  HRESULT GetDisplayType(ULONG display_id, OVRA_DISPLAYTYPE* type) override;
};

}  // namespace ovra
