// IOvraUtilities: array helpers for scripting clients that cannot index a
// SAFEARRAY themselves (the list of Display.GetConnectedDisplays).
#pragma once

#include <string_view>

#include "api/connected_displays.h"
#include "com/dispatch_map.h"

namespace ovra {

// clang-format off
#define OVRA_IOVRAUTILITIES_MEMBERS(MEMBER)                                                        \
  /* Counts and indexes the array's last dimension. E_FAIL for an index past the end; S_OK and     \
   * no element for an array that does not hold objects. */                                        \
  MEMBER(Method, GetElementFromSafeArrayAt, (ULONG index, SAFEARRAY* safe_array,                   \
                                             IConnectedDisplays** connected_display),              \
         1, "GetElementFromSafeArrayAt", Arg("index"),                                             \
         Arg("safeArray").Array(VT_DISPATCH, "IConnectedDisplays"), Arg("connectedDisplay"))       \
  /* E_INVALIDARG (and no count) for a null array. */                                              \
  MEMBER(Method, GetCount, (SAFEARRAY* safe_array, ULONG* count), 2, "GetCount",                   \
         Arg("safeArray").Array(VT_DISPATCH, "IConnectedDisplays"), Arg("count"))
// clang-format on

struct IOvraUtilities : IDispatch {
  static constexpr IID kIid = MakeGuid("{C85AD3F6-7154-4722-A94B-96C42735B011}");
  static constexpr std::string_view kName = "IOvraUtilities";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_IOVRAUTILITIES_MEMBERS)

 protected:
  ~IOvraUtilities() = default;
};

}  // namespace ovra
