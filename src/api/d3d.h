// ID3D, the 3D root, and IApplicationOptimalMode, the driver-wide application
// optimal mode reached through the 3D Settings Component.
#pragma once

#include <string_view>

#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(D3D_AIL_SETTINGS, LONG, D3D_AIL_ENABLE = 0, D3D_AIL_DISABLE = 1);

OVRA_ENUM(D3D_ERROR_CODES, ULONG, D3D_SUCCESS = 0, D3D_GET_FAILED = 1, D3D_SET_FAILED = 2,
          D3D_AIL_NOT_SUPPORTED = 4, D3D_APPLICALTION_OPTIMAL_MODE_SET_FAILED = 8,
          D3D_APPLICALTION_OPTIMAL_MODE_GET_FAILED = 16);

// Failures of the component's Refresh, Apply and support query become Error
// codes; any other component failure ends the call with the component's code
// (E_POINTER when it cannot be created).
// clang-format off
#define OVRA_IAPPLICATIONOPTIMALMODE_MEMBERS(MEMBER)                                               \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(PropGet, get_ENABLE, (D3D_AIL_SETTINGS* enable), 3, "ENABLE")                             \
  MEMBER(PropPut, put_ENABLE, (D3D_AIL_SETTINGS enable), 3, "ENABLE", Arg("ENABLE"))               \
  MEMBER(PropGet, get_Default, (D3D_AIL_SETTINGS* enable_default), 4, "Default")                   \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 5)                                                   \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 6, "Supported")
// clang-format on

struct IApplicationOptimalMode : IDispatch {
  static constexpr IID kIid = MakeGuid("{21F5A3AD-C707-4C95-ADB1-53B3F4D0D446}");
  static constexpr std::string_view kName = "IApplicationOptimalMode";
  using Base = IDispatch;
  using Codes = D3D_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IAPPLICATIONOPTIMALMODE_MEMBERS)

 protected:
  ~IApplicationOptimalMode() = default;
};

// clang-format off
#define OVRA_ID3D_MEMBERS(MEMBER)                                                                  \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(PropGet, get_ApplicationOptimalMode, (IApplicationOptimalMode** mode), 3,                 \
         "ApplicationOptimalMode")                                                                 \
  MEMBER(PropPut, put_ApplicationOptimalMode, (IApplicationOptimalMode* mode), 3,                  \
         "ApplicationOptimalMode", Arg("ApplicationOptimalMode"))                                  \
  /* The child's Error; E_POINTER while there is no child. */                                      \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 9)
// clang-format on

struct ID3D : IDispatch {
  static constexpr IID kIid = MakeGuid("{E4AA7EA9-212D-42AB-9392-EC79AC034594}");
  static constexpr std::string_view kName = "ID3D";
  using Base = IDispatch;
  using Codes = D3D_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_ID3D_MEMBERS)

 protected:
  ~ID3D() = default;
};

}  // namespace ovra
