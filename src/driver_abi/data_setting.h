// Named data setting (up to 2048 bytes) of driver operation 120; also carries
// the per-display stored color records ("<display ID>ColorEx", selector 9).
#pragma once

#include <string>

#include "driver_abi/driver_setting.h"

namespace ovra {

inline constexpr std::size_t kDataSettingCapacity = 2048;
inline constexpr ULONG kDataSettingSelectorColor = 9;
inline constexpr char kColorExSuffix[] = "ColorEx";

struct DataSettingRecord {
  DriverHeader header;
  LeU32 selector;
  LeUtf16Text<kSettingNameCapacity> name;
  ByteField<kDataSettingCapacity> data;
  LeU32 data_length;  // bytes of `data` in use
};
OVRA_RECORD_SIZE(DataSettingRecord, 2600);
OVRA_RECORD_OFFSET(DataSettingRecord, selector, 24);
OVRA_RECORD_OFFSET(DataSettingRecord, name, 28);
OVRA_RECORD_OFFSET(DataSettingRecord, data, 548);
OVRA_RECORD_OFFSET(DataSettingRecord, data_length, 2596);

// The name of a display's stored color record: the display ID as a signed
// decimal number followed by "ColorEx" (4097 gives "4097ColorEx").
inline std::u16string ColorExSettingName(ULONG display_id) {
  const std::string text = std::to_string(static_cast<LONG>(display_id)) + kColorExSuffix;
  return std::u16string(text.begin(), text.end());
}

}  // namespace ovra
