// Steps every operation of the Linux driver shares: refusing a request and
// finding the connector of a display.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "components/linux_driver/linux_driver.h"
#include "driver_abi/driver_header.h"

namespace ovra::linux_driver {

// Status byte 1 and the driver error code.
HRESULT Refuse(DriverHeader& header, ULONG driver_error, HRESULT result = E_FAIL);

// Not supported, with the reason in the log.
HRESULT NotSupported(LinuxDriver::State& state, DriverHeader& header, const std::string& reason);

// The folder of a connected display, or nothing (its ID names no connector
// that is connected now).
std::optional<std::filesystem::path> ConnectedFolder(const LinuxDriver::State& state, ULONG display_id);

}  // namespace ovra::linux_driver
