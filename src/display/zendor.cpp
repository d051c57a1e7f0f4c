// The root object.
#include "display/zendor.h"

namespace ovra {

HRESULT CZendor::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == IZendor::kIid ? S_OK : S_FALSE;
}

}  // namespace ovra
