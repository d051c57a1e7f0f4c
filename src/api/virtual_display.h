// IVirtualDisplay: asks the driver for a display without a panel behind it,
// optionally described by a client's EDID, and removes it again.
#pragma once

#include <string_view>

#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(VIRTUAL_DISPLAY_FEATURES, LONG, CUSTOM_RESOLUTION_SUPPORT = 1,
          DYNAMIC_VIRTUAL_DISPLAY_SUPPORT = 2, CURSOR_INFO_SUPPORT = 4, PLATFORM_INFO_SUPPORT = 8,
          BLOCK_CALL_SUPPORT = 16);

// Values of Error; every operation assigns the whole value.
inline constexpr ULONG kVirtualDisplaySucceeded = 0;
inline constexpr ULONG kVirtualDisplayEdidTooLarge = 1;
inline constexpr ULONG kVirtualDisplayDriverFailed = 2;

struct IVirtualDisplay : IDispatch {
  static constexpr IID kIid = MakeGuid("{B617152A-BAE4-4E33-BDC4-8EB03C4ED817}");
  static constexpr std::string_view kName = "IVirtualDisplay";
  using Base = IDispatch;

  // The new display's ID; 0 when Error says the add failed.
  virtual HRESULT Add(ULONG* display_id) = 0;
  virtual HRESULT Remove(ULONG display_id) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  // Put keeps a copy of the EDID bytes (at most 512), get returns one.
  virtual HRESULT get_EdidData(SAFEARRAY** edid) = 0;
  virtual HRESULT put_EdidData(SAFEARRAY* edid) = 0;
  virtual HRESULT get_VirtualDisplaySupportedFeatures(ULONG* features) = 0;

 protected:
  ~IVirtualDisplay() = default;
};

}  // namespace ovra
