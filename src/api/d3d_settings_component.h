// The 3D Settings Component: the external component through which the server
// reaches the driver's 3D settings. Values are read after Refresh and committed
// by Apply; enable values are D3D_AIL_SETTINGS (0 enable, 1 disable), passed
// through unchanged.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

inline constexpr CLSID CLSID_D3DSettings = MakeGuid("{17145609-51B3-4DE6-A384-F049646F85AB}");

struct ID3DSettings : IDispatch {
  static constexpr IID kIid = MakeGuid("{1CFA7B57-CB23-4BC5-B091-636DE2653470}");
  static constexpr std::string_view kName = "ID3DSettings";
  using Base = IDispatch;

  // Brings the component's values up to date.
  virtual HRESULT Refresh() = 0;
  // Commits the value put before it.
  virtual HRESULT Apply() = 0;
  virtual HRESULT get_Enable(LONG* enable) = 0;
  virtual HRESULT put_Enable(LONG enable) = 0;
  virtual HRESULT get_EnableDefault(LONG* enable_default) = 0;
  // VARIANT_FALSE when the feature is not available.
  virtual HRESULT get_Supported(VARIANT_BOOL* supported) = 0;

 protected:
  ~ID3DSettings() = default;
};

}  // namespace ovra
