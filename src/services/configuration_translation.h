// Translation between the driver's 440-byte configuration record (operation 95)
// and the server's 368-byte ConfigurationRecord, and the code tables between the
// type library's mode enumerations and the codes the records carry
// (driver_abi/mode_codes.h).
#pragma once

#include "driver_abi/display_config_driver.h"
#include "driver_abi/mode_codes.h"

namespace ovra {

// A successful read: every field of the three entries, numbered 1..3, each
// marked as carrying a mode; displayCount from the type.
ConfigurationRecord TranslateDriverConfiguration(const DriverConfigurationRecord& driver);

// A failed read: the reply's header, then status 1 and the reply's result code.
// Nothing else of `record` is touched.
void MarkConfigurationReadFailed(const DriverConfigurationRecord& reply,
                                 ConfigurationRecord* record);

// The wire record for a write: the type, the collage block and the first
// displayCount entries (at most three); source index, display number and mode
// request are not sent. Any scan type other than progressive goes out as interlaced.
DriverConfigurationRecord TranslateConfigurationForDriver(const ConfigurationRecord& record);

}  // namespace ovra
