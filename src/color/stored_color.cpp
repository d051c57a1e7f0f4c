// Loading and defaulting the display's stored color record.
#include "color/stored_color.h"

namespace ovra {
namespace {

// A value out of range takes the fallback, not the nearest limit: a contrast of 120 becomes 50,
// not 100. Only LoadStoredColorForUpdate applies these limits.
constexpr LONG kContrastMin = 40, kContrastMax = 100, kContrastFallback = 50;
constexpr LONG kGammaMin = 40, kGammaMax = 500, kGammaFallback = 100;

void FillCurves(ColorCurvesRecord& record, LONG brightness, LONG contrast, LONG gamma) {
  FillChannels(record.brightness, brightness);
  FillChannels(record.contrast, contrast);
  FillChannels(record.gamma, gamma);
}

}  // namespace

ColorCurvesRecord LoadCurvesRecord(IDIAccessor* accessor, IQVLRegistry* registry,
                                   ULONG display_id) {
  ColorCurvesRecord record{};
  if (SUCCEEDED(accessor->GetColorEx(display_id, &record))) return record;
  record = ColorCurvesRecord{};
  LONG brightness = 0, contrast = 0, gamma = 0;
  const bool from_registry = SUCCEEDED(registry->GetBrightnessDefault(&brightness)) &&
                             SUCCEEDED(registry->GetContrastDefault(&contrast)) &&
                             SUCCEEDED(registry->GetGammaDefault(&gamma));
  if (!from_registry) {
    ColorDefaultsRecord defaults{};
    accessor->GetColorDefaultsNoStatus(&defaults);
    brightness = defaults.brightness;
    contrast = defaults.contrast;
    gamma = defaults.gamma;
  }
  FillCurves(record, brightness, contrast, gamma);
  return record;
}

StoredColor LoadStoredColorForUpdate(IDIAccessor* accessor, IQVLRegistry* registry,
                                     ULONG display_id) {
  StoredColor result;
  if (SUCCEEDED(registry->GetColorEx(display_id, &result.record))) {
    result.stored = true;
    return result;
  }
  result.record = ColorCurvesRecord{};
  ColorDefaultsRecord defaults{};
  accessor->GetColorDefaults(&defaults);
  LONG brightness = 0, contrast = 0, gamma = 0;
  // The first registry default that fails takes the driver's value; the
  // ones after it are not read.
  if (FAILED(registry->GetBrightnessDefault(&brightness))) {
    brightness = defaults.brightness;
  } else if (FAILED(registry->GetContrastDefault(&contrast))) {
    contrast = defaults.contrast;
  } else if (FAILED(registry->GetGammaDefault(&gamma))) {
    gamma = defaults.gamma;
  }
  if (contrast < kContrastMin || contrast > kContrastMax) contrast = kContrastFallback;
  if (gamma < kGammaMin || gamma > kGammaMax) gamma = kGammaFallback;
  FillCurves(result.record, brightness, contrast, gamma);
  return result;
}

}  // namespace ovra
