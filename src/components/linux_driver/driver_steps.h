// Steps every operation of the Linux driver shares: refusing a request,
// finding the connector of a display and reading its KMS state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "components/kit/operation_row.h"
#include "components/linux_driver/drm_tree.h"
#include "components/linux_driver/kms_source.h"
#include "components/linux_driver/linux_driver.h"
#include "driver_abi/driver_header.h"

namespace ovra::linux_driver {

using kit::Refuse;

// Not supported, with the reason in the log.
HRESULT NotSupported(LinuxDriver::State& state, DriverHeader& header, const std::string& reason);

// The folder of a connected display, or nothing (its ID names no connector
// that is connected now).
std::optional<std::filesystem::path> ConnectedFolder(const LinuxDriver::State& state,
                                                     ULONG display_id);

// /dev/dri/cardN under the roots.
std::filesystem::path DeviceNodeOf(const LinuxDriver::State& state, unsigned card);

// The KMS view of one connector; nothing (and `problem` set) when the card
// cannot be read or does not list it.
std::optional<KmsConnector> ReadKmsConnector(LinuxDriver::State& state, const ConnectorName& name,
                                             std::string& problem);

}  // namespace ovra::linux_driver
