// The calling thread's last error code, as the window, notification and device
// functions report it when they return FALSE or a null handle.
#pragma once

#include "com/types.h"

namespace ovra {

DWORD GetLastError();
void SetLastError(DWORD code);

}  // namespace ovra
