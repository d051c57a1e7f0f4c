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
struct IApplicationOptimalMode : IDispatch {
  static constexpr IID kIid = MakeGuid("{21F5A3AD-C707-4C95-ADB1-53B3F4D0D446}");
  static constexpr std::string_view kName = "IApplicationOptimalMode";
  using Base = IDispatch;
  using Codes = D3D_ERROR_CODES;

  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_ENABLE(D3D_AIL_SETTINGS* enable) = 0;
  virtual HRESULT put_ENABLE(D3D_AIL_SETTINGS enable) = 0;
  virtual HRESULT get_Default(D3D_AIL_SETTINGS* enable_default) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;

 protected:
  ~IApplicationOptimalMode() = default;
};

struct ID3D : IDispatch {
  static constexpr IID kIid = MakeGuid("{E4AA7EA9-212D-42AB-9392-EC79AC034594}");
  static constexpr std::string_view kName = "ID3D";
  using Base = IDispatch;
  using Codes = D3D_ERROR_CODES;

  virtual HRESULT Get() = 0;
  virtual HRESULT Set() = 0;
  virtual HRESULT get_ApplicationOptimalMode(IApplicationOptimalMode** mode) = 0;
  virtual HRESULT put_ApplicationOptimalMode(IApplicationOptimalMode* mode) = 0;
  // The child's Error; E_POINTER while there is no child.
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~ID3D() = default;
};

}  // namespace ovra
