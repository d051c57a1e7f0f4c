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

// clang-format off
#define OVRA_IVIRTUALDISPLAY_MEMBERS(MEMBER)                                                       \
  /* The new display's ID; 0 when Error says the add failed. */                                    \
  MEMBER(Method, Add, (ULONG* display_id), 1, "Add", Arg("DisplayID"))                             \
  MEMBER(Method, Remove, (ULONG display_id), 2, "Remove", Arg("DisplayID"))                        \
  /* A plain failure value (2) the type library has no enumeration for. */                         \
  MEMBER(PropGet, get_Error, (ULONG* error), 3, "Error")                                           \
  /* Put keeps a copy of the EDID bytes (at most 512), get returns one. */                         \
  MEMBER(PropGet, get_EdidData, (SAFEARRAY** edid), 4, "EdidData", Arg("EdidData").Array(VT_UI1))  \
  MEMBER(PropPut, put_EdidData, (SAFEARRAY* edid), 4, "EdidData", Arg("EdidData").Array(VT_UI1))   \
  MEMBER(PropGet, get_VirtualDisplaySupportedFeatures, (ULONG* features), 5,                       \
         "VirtualDisplaySupportedFeatures")
// clang-format on

struct IVirtualDisplay : IDispatch {
  static constexpr IID kIid = MakeGuid("{B617152A-BAE4-4E33-BDC4-8EB03C4ED817}");
  static constexpr std::string_view kName = "IVirtualDisplay";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_IVIRTUALDISPLAY_MEMBERS)

 protected:
  ~IVirtualDisplay() = default;
};

}  // namespace ovra
