// The saved form of VCP values; see vcp_values.h.
#include "components/kit/vcp_values.h"

namespace ovra::kit {

JsonValue SaveVcpValues(const DdcMonitorState& monitor) {
  JsonValue features = JsonValue::MakeArray();
  for (const auto& [code, feature] : monitor.features) {
    JsonValue f = JsonValue::MakeObject();
    f.Add("code", JsonValue::Integer(code));
    f.Add("current", JsonValue::Integer(feature.current));
    features.AsArray().push_back(std::move(f));
  }
  return features;
}

bool LoadVcpValues(const JsonValue& saved, DdcMonitorState& monitor) {
  if (!saved.IsArray()) return false;
  bool whole = true;
  for (const JsonValue& f : saved.AsArray()) {
    const JsonValue* code_value = f.Find("code");
    const JsonValue* current_value = f.Find("current");
    const auto code = code_value ? code_value->AsInteger() : std::nullopt;
    const auto current = current_value ? current_value->AsInteger() : std::nullopt;
    if (!code || !current || *code < 0 || *code > 0xFF || *current < 0 || *current > 0xFFFF) {
      whole = false;
      continue;
    }
    const auto it = monitor.features.find(static_cast<BYTE>(*code));
    if (it != monitor.features.end() && *current <= it->second.maximum)
      it->second.current = static_cast<std::uint16_t>(*current);
  }
  return whole;
}

}  // namespace ovra::kit
