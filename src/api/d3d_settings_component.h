// The 3D Settings Component: the external component through which the server
// reaches the driver's 3D settings. Values are read after Refresh and committed
// by Apply; enable values are D3D_AIL_SETTINGS (0 enable, 1 disable), passed
// through unchanged.
#pragma once

#include <string_view>

#include "com/dispatch.h"
#include "com/interface_members.h"

namespace ovra {

inline constexpr CLSID CLSID_D3DSettings = MakeGuid("{17145609-51B3-4DE6-A384-F049646F85AB}");

// clang-format off
#define OVRA_ID3DSETTINGS_MEMBERS(MEMBER)                                                          \
  /* Brings the component's values up to date. */                                                  \
  MEMBER(Method, Refresh, (), 1, "Refresh")                                                        \
  /* Commits the value put before it. */                                                           \
  MEMBER(Method, Apply, (), 2, "Apply")                                                            \
  MEMBER(PropGet, get_Enable, (LONG* enable), 3, "Enable")                                         \
  MEMBER(PropPut, put_Enable, (LONG enable), 3, "Enable", Arg("Enable"))                           \
  MEMBER(PropGet, get_EnableDefault, (LONG* enable_default), 4, "EnableDefault")                   \
  /* VARIANT_FALSE when the feature is not available. */                                           \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 5, "Supported")
// clang-format on

struct ID3DSettings : IDispatch {
  static constexpr IID kIid = MakeGuid("{1CFA7B57-CB23-4BC5-B091-636DE2653470}");
  static constexpr std::string_view kName = "ID3DSettings";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_ID3DSETTINGS_MEMBERS)

 protected:
  ~ID3DSettings() = default;
};

}  // namespace ovra
