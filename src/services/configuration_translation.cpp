// Configuration record translation in both directions and the mode code tables.
#include "services/configuration_translation.h"

#include <algorithm>

namespace ovra {

// Builds the server's record from a successful driver reply. All three entries are filled whatever
// the type says, so a reader must take the number of valid ones from display_count and must also
// cap it at three. The reply's header is not copied; the new record keeps its initial one.
ConfigurationRecord TranslateDriverConfiguration(const DriverConfigurationRecord& driver) {
  ConfigurationRecord record{};
  const ULONG type = driver.configuration_type;
  record.configuration_type = type;
  record.display_count = DisplayCountForType(type);
  for (std::size_t i = 0; i < kMaxConfigDisplays; ++i) {
    const DriverConfigurationEntry& from = driver.entries[i];
    ConfigurationEntry& to = record.entries[i];
    const ULONG position = static_cast<ULONG>(i);
    to.source_index = SourceIndexFor(type, position);
    to.display_id = from.display_id.Get();
    // Display numbers count from 1: entries 0, 1 and 2 become displays 1, 2 and 3.
    to.display_number = position + 1;
    to.mode_request = 1;
    to.width = from.width.Get();
    to.height = from.height.Get();
    to.color_depth = from.color_depth.Get();
    to.refresh_rate = from.refresh_rate.Get();
    // The casts here and below keep the low 16 bits, so a driver value of 65537 would arrive as 1.
    to.rotation = static_cast<USHORT>(driver.rotation[i].Get());
    to.scaling = static_cast<USHORT>(driver.scaling[i].Get());
    to.custom_scaling_x = static_cast<USHORT>(driver.custom_scaling_x[i].Get());
    to.custom_scaling_y = static_cast<USHORT>(driver.custom_scaling_y[i].Get());
    to.pass_through1 = from.pass_through1.Get();
    to.pass_through2 = from.pass_through2.Get();
    to.pass_through3 = from.pass_through3.Get();
    // Only the value 1 means interlaced; 0, 2 or anything else reads as progressive. The write
    // direction tests the other way round, so an unknown scan type is sent as 1 and would read
    // back as interlaced.
    to.scan_type = from.interlaced.Get() == 1 ? kScanTypeInterlaced : kScanTypeProgressive;
    to.left = from.left.Get();
    to.right = from.right.Get();
    to.top = from.top.Get();
    to.bottom = from.bottom.Get();
  }
  record.collage = driver.collage;
  return record;
}

void MarkConfigurationReadFailed(const DriverConfigurationRecord& reply,
                                 ConfigurationRecord* record) {
  // The header is copied first, since it would otherwise overwrite the status set on the next
  // line. The entries keep what the caller had in them.
  record->header = reply.header;
  record->header.status = 1;
  record->result_code = reply.header.result_code.Get();
}

// Starts from an empty wire record, so fields that are not sent and entries past the count keep
// their initial values.
DriverConfigurationRecord TranslateConfigurationForDriver(const ConfigurationRecord& record) {
  DriverConfigurationRecord driver{};
  driver.configuration_type = record.configuration_type.Get();
  // A four-display type read back from the driver still has only three entries here.
  const std::size_t count = std::min<std::size_t>(record.display_count.Get(), kMaxConfigDisplays);
  // The count was capped because display_count can exceed the array: 4 copies three entries, while
  // 1 copies the first and leaves the other two empty.
  for (std::size_t i = 0; i < count; ++i) {
    const ConfigurationEntry& from = record.entries[i];
    DriverConfigurationEntry& to = driver.entries[i];
    to.display_id = from.display_id.Get();
    to.pass_through1 = from.pass_through1.Get();
    to.pass_through2 = from.pass_through2.Get();
    to.pass_through3 = from.pass_through3.Get();
    to.width = from.width.Get();
    to.height = from.height.Get();
    to.refresh_rate = from.refresh_rate.Get();
    to.color_depth = from.color_depth.Get();
    to.interlaced = static_cast<USHORT>(from.scan_type.Get() != kScanTypeProgressive ? 1 : 0);
    to.left = from.left.Get();
    to.right = from.right.Get();
    to.top = from.top.Get();
    to.bottom = from.bottom.Get();
    driver.rotation[i] = from.rotation.Get();
    driver.scaling[i] = from.scaling.Get();
    driver.custom_scaling_x[i] = from.custom_scaling_x.Get();
    driver.custom_scaling_y[i] = from.custom_scaling_y.Get();
  }
  driver.collage = record.collage;
  return driver;
}

}  // namespace ovra
