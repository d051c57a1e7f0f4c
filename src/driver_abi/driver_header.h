// The 24-byte header that begins most driver records, and the driver error
// codes the simulated driver and the feature records report in it.
#pragma once

#include <cstddef>

#include "com/le.h"

namespace ovra {

// +0 status (non-zero: the driver failed the request for this input),
// +4 result code, +8 driver error code, the rest zero.
struct DriverHeader {
  LeU8 status;
  Reserved<3> reserved0;
  LeI32 result_code;
  LeU32 driver_error_code;
  Reserved<12> reserved1;
};
OVRA_RECORD_SIZE(DriverHeader, 24);
OVRA_RECORD_OFFSET(DriverHeader, status, 0);
OVRA_RECORD_OFFSET(DriverHeader, result_code, 4);
OVRA_RECORD_OFFSET(DriverHeader, driver_error_code, 8);

inline constexpr std::size_t kDriverHeaderSize = sizeof(DriverHeader);

// Generic driver error codes. Feature records add their own (21 and up) in
// their headers; these low values are never used by a feature.
enum DriverErrorCode : ULONG {
  kDriverErrorNone = 0,
  kDriverErrorInvalidParameter = 1,  // a field of the request is out of range
  kDriverErrorInvalidDisplay = 2,    // the display ID names no connected display
  kDriverErrorNotSupported = 3,      // the operation or request kind is not offered
  kDriverErrorNotFound = 4,          // a named setting that was never stored
  kDriverErrorStorageFailed = 5,     // the setting could not be made persistent
};

}  // namespace ovra
