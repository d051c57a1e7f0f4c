// Thread-local storage of the last error code.
#include "platform/last_error.h"

namespace ovra {

namespace {
thread_local DWORD last_error = 0;
}  // namespace

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD code) { last_error = code; }

}  // namespace ovra
