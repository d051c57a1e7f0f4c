// A DDC/CI monitor written as JSON: a machine profile's "ddcMonitor" entry,
// or a description file of its own that a driver component puts behind a bus.
// Its capabilities come as text or from a capabilitiesFile; features without
// a list are brightness and contrast at 50 of 100.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "components/kit/ddc_monitor.h"
#include "components/kit/json_fields.h"

namespace ovra::kit {

// The entry at `path` of a document being checked (its capabilitiesFile
// relative to the checker's directory); nothing when the checker failed.
std::optional<DdcMonitorState> ReadDdcMonitorState(Checker& checker, const JsonValue& value,
                                                   const std::string& path);

// A whole text that is one such entry; nothing, with `error` set, when it is not.
std::optional<DdcMonitorState> ParseDdcMonitor(std::string_view text,
                                               const std::filesystem::path& directory,
                                               std::string& error);

}  // namespace ovra::kit
