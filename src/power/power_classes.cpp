// The creators of the power root, power features and power plan classes.
#include "power/power_classes.h"

#include "power/power.h"
#include "power/power_features.h"

namespace ovra {

// Maps class names to functions that create the matching COM objects, handed out as a span over a
// constant table. "PowerConservation" and "PowerPlan" are also the names CPower passes to
// ClassIdOf for its child slots, so both places must keep the same spelling.
std::span<const ClassCreatorRow> PowerClassCreators() {
  // Static because the returned span only points at the rows; an automatic array would be gone
  // once the function returns.
  static constexpr ClassCreatorRow kCreators[] = {
      {"Power", &CreateComInstance<CPower>},
      {"PowerConservation", &CreateComInstance<CPowerFeatures>},
      {"PowerPlan", &CreateComInstance<CPowerPlan>},
      {"Smart2dDisplayTechnology", &CreateComInstance<CSmart2dDisplayTechnology>},
      {"GraphicsPState", &CreateComInstance<CGraphicsPState>},
      {"RapidMemoryManagement", &CreateComInstance<CRapidMemoryManagement>},
      {"DisplayPowerSavingTechnology", &CreateComInstance<CDisplayPowerSavingTechnology>},
      {"AutomaticDisplayBrightness", &CreateComInstance<CAutomaticDisplayBrightness>},
      {"PanelSelfRefresh", &CreateComInstance<CPanelSelfRefresh>},
      {"DisplayRefreshRateSwitching", &CreateComInstance<CDisplayRefreshRateSwitching>},
      {"GraphicsRenderStandby", &CreateComInstance<CGraphicsRenderStandby>},
      {"DynamicFrameRateControl", &CreateComInstance<CDynamicFrameRateControl>},
      {"SunlightReadAbility", &CreateComInstance<CSunlightReadAbility>},
  };
  return kCreators;
}

}  // namespace ovra
