// IOvraUtilities: array helpers for scripting clients that cannot index a
// SAFEARRAY themselves (the list of Display.GetConnectedDisplays).
#pragma once

#include <string_view>

#include "api/connected_displays.h"
#include "com/dispatch_map.h"

namespace ovra {

struct IOvraUtilities : IDispatch {
  static constexpr IID kIid = MakeGuid("{C85AD3F6-7154-4722-A94B-96C42735B011}");
  static constexpr std::string_view kName = "IOvraUtilities";
  using Base = IDispatch;

  // Counts and indexes the array's last dimension. E_FAIL for an index past
  // the end; S_OK and no element for an array that does not hold objects.
  virtual HRESULT GetElementFromSafeArrayAt(ULONG index, SAFEARRAY* safe_array,
                                            IConnectedDisplays** connected_display) = 0;
  // E_INVALIDARG (and no count) for a null array.
  virtual HRESULT GetCount(SAFEARRAY* safe_array, ULONG* count) = 0;

 protected:
  ~IOvraUtilities() = default;
};

}  // namespace ovra
