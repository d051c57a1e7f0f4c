// The power root, the features container and the ten features as clients see
// them: interfaces, enumerations and class rows stay as pinned.
#include "power/type_library_pin.h"

namespace ovra::testing {
namespace {

// Each list names one kind of library entry: interfaces, enumerations, then classes. The lists are
// sets, so their order here does not matter; the dump follows the library's own order. A listed
// name the library lacks gives a "missing" line in the dump, so a misspelt or removed entry shows
// up as a difference instead of being skipped.
TEST(PowerTypeLibraryTest, FamilyIsAsPinned) {
  const PinnedNames names{
      {"IPower", "IPowerFeatures", "IPowerPlan", "ISmart2dDisplayTechnology", "IGraphicsPState",
       "IRapidMemoryManagement", "IDisplayPowerSavingTechnology", "IAutomaticDisplayBrightness",
       "IPanelSelfRefresh", "IDisplayRefreshRateSwitching", "IGraphicsRenderStandby",
       "IDynamicFrameRateControl", "ISunlightReadAbility"},
      {"OVRA_POWER_STATE_DATA", "OVRA_POWER_FEATURES", "POWER_ERROR_CODES",
       "POWER_FEATURE_ERROR_CODES", "POWER_FEATURE_CONTROL", "OVRA_POWER_PLAN_DATA",
       "POWER_PLAN_ERROR_CODES", "SMART2DDISPLAYTECHNOLOGY_ERROR_CODES",
       "GRAPHICSPSTATE_ERROR_CODES", "RAPIDMEMORYMANAGEMENT_ERROR_CODES",
       "DISPLAYPOWERSAVINGTECHNOLOGY_ERROR_CODES", "AUTOMATICDISPLAYBRIGHTNESS_ERROR_CODES",
       "PANELSELFREFRESH_ERROR_CODES", "DISPLAYREFRESHRATESWITCHING_ERROR_CODES",
       "GRAPHICSRENDERSTANDBY_ERROR_CODES", "DYNAMICFRAMERATECONTROL_ERROR_CODES",
       "SUNLIGHTREADABILITY_ERROR_CODES"},
      {"Power", "PowerConservation", "PowerPlan", "Smart2dDisplayTechnology", "GraphicsPState",
       "RapidMemoryManagement", "DisplayPowerSavingTechnology", "AutomaticDisplayBrightness",
       "PanelSelfRefresh", "DisplayRefreshRateSwitching", "GraphicsRenderStandby",
       "DynamicFrameRateControl", "SunlightReadAbility"}};
  // A new entry of this family is not covered until its name is added above and the pin file is
  // rewritten with OVRA_WRITE_PINS=1.
  ExpectTypeLibraryPart(names, PinBeside("power_type_library.pin"));
}

}  // namespace
}  // namespace ovra::testing
