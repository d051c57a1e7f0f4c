// COvraUtilities: counts and indexes the connected-display arrays for scripting
// clients. No state and no Error property.
#pragma once

#include "api/utilities.h"
#include "com/object.h"

namespace ovra {

class COvraUtilities : public ComObject<COvraUtilities, DispatchImpl<IOvraUtilities>> {
 public:
  HRESULT GetElementFromSafeArrayAt(ULONG index, SAFEARRAY* safe_array,
                                    IConnectedDisplays** connected_display) override;
  HRESULT GetCount(SAFEARRAY* safe_array, ULONG* count) override;
};

}  // namespace ovra
