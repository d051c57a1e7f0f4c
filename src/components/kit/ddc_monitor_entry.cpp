// The "ddcMonitor" entry of a profile or a device description; see ddc_monitor_entry.h.
#include "components/kit/ddc_monitor_entry.h"

namespace ovra::kit {
namespace {

constexpr VcpFeature kDefaultVcpFeature{100, 50, 50};
constexpr BYTE kDefaultVcpCodes[] = {0x10, 0x12};  // brightness, contrast

}  // namespace

std::optional<DdcMonitorState> ReadDdcMonitorState(Checker& checker, const JsonValue& value,
                                                   const std::string& path) {
  Fields f(checker, value, path);
  DdcMonitorState monitor;
  auto text = f.String("capabilities", false);
  auto file = f.String("capabilitiesFile", false);
  if (text.has_value() == file.has_value()) {
    checker.Fail(path, &value, "expected exactly one of capabilities and capabilitiesFile");
    return std::nullopt;
  }
  if (file) {
    std::filesystem::path where(*file);
    if (where.is_relative()) where = checker.directory() / where;
    // Read as the profile itself is: a regular file of bounded size, without blocking.
    JsonFileText read = ReadJsonFile(where);
    if (!read.text) {
      checker.Fail(f.PathOf("capabilitiesFile"), f.Get("capabilitiesFile"),
                   "cannot read " + where.string() + ": " + read.error);
      return std::nullopt;
    }
    text = std::move(read.text);
  }
  if (text->empty() || text->size() > 0xFFFF) {
    checker.Fail(path, &value, "the capability string must hold 1 to 65535 characters");
    return std::nullopt;
  }
  monitor.capabilities = *text;
  f.ReadInto("transferDelayMs", monitor.transfer_delay_ms, 0, 1000);
  if (const JsonValue* features = f.Array("features", false)) {
    for (std::size_t i = 0; i < features->AsArray().size() && !checker.failed(); ++i) {
      Fields v(checker, features->AsArray()[i], Index(f.PathOf("features"), i));
      auto code = v.Require<BYTE>("code", 0, 0xFF);
      VcpFeature feature;
      v.ReadInto("maximum", feature.maximum, 0, kU16Max);
      v.ReadInto("current", feature.current, 0, kU16Max);
      feature.factory = feature.current;
      v.ReadInto("factory", feature.factory, 0, kU16Max);
      v.Finish();
      if (!code) return std::nullopt;
      if (feature.current > feature.maximum || feature.factory > feature.maximum) {
        checker.Fail(Index(f.PathOf("features"), i), &features->AsArray()[i],
                     "current and factory values must not exceed the maximum");
        return std::nullopt;
      }
      monitor.features[*code] = feature;
    }
  } else {
    for (BYTE code : kDefaultVcpCodes) monitor.features[code] = kDefaultVcpFeature;
  }
  f.Finish();
  if (checker.failed()) return std::nullopt;
  return monitor;
}

std::optional<DdcMonitorState> ParseDdcMonitor(std::string_view text,
                                               const std::filesystem::path& directory,
                                               std::string& error) {
  JsonParseResult parsed = ParseJson(text);
  if (!parsed.value) {
    error = parsed.error;
    return std::nullopt;
  }
  Checker checker(directory);
  auto monitor = ReadDdcMonitorState(checker, *parsed.value, "");
  if (!monitor) error = checker.error();
  return monitor;
}

}  // namespace ovra::kit
