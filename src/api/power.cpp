// The dispatch maps of the power root, power feature and power plan interfaces, and their piece of the type library.
#include "api/power.h"

#include "api/library_piece.h"

namespace ovra {

// Late-bound calls to the power objects are resolved through these tables, which give each member
// its dispatch ID, name and argument names. A client starts at IPower, reads PowerFeatures (3) to
// reach IPowerFeatures, reads GraphicsPState (6) there and then sets Level (5) on that object.
// Features with identical members share one family map, while the three with extra members have
// maps of their own. The piece function at the end publishes the interfaces and enumerations in
// the type library.
OVRA_FAMILY_DISPATCH_MAP(IPowerFeature,
    Method<&Interface::Get>(1, "Get", Arg("ePowerState")),
    Method<&Interface::Set>(2, "Set", Arg("ePowerState")),
    Method<&Interface::Supported>(3, "Supported", Arg("ePowerState"), Arg("pSupported")),
    PropGet<&Interface::get_ENABLE>(4, "ENABLE"),
    PropPut<&Interface::put_ENABLE>(4, "ENABLE", Arg("ENABLE")),
    ErrorGet<&Interface::get_Error>(5));

// The family rows name their members through Interface, so one list serves these seven interfaces.
// An interface belongs here only if its members and IDs match the family exactly; one extra
// property, such as Level, calls for a map of its own.
OVRA_DISPATCH_MAP_INSTANCES(ISmart2dDisplayTechnology, IRapidMemoryManagement,
                            IAutomaticDisplayBrightness, IPanelSelfRefresh, IGraphicsRenderStandby,
                            IDynamicFrameRateControl, ISunlightReadAbility)

OVRA_DISPATCH_MAP(IGraphicsPState,
    Method<&IGraphicsPState::Get>(1, "Get", Arg("ePowerState")),
    Method<&IGraphicsPState::Set>(2, "Set", Arg("ePowerPower")),
    Method<&IGraphicsPState::Supported>(3, "Supported", Arg("ePowerState"), Arg("pSupported")),
    PropGet<&IGraphicsPState::get_ENABLE>(4, "ENABLE"),
    PropPut<&IGraphicsPState::put_ENABLE>(4, "ENABLE", Arg("ENABLE")),
    PropGet<&IGraphicsPState::get_Level>(5, "Level"),
    PropPut<&IGraphicsPState::put_Level>(5, "Level", Arg("Level")),
    PropGet<&IGraphicsPState::get_MaxLevel>(6, "MaxLevel"),
    ErrorGet<&IGraphicsPState::get_Error>(7),
    PropGet<&IGraphicsPState::get_MinLevel>(8, "MinLevel"));

// IDs 1 to 5 match the family map, and the level properties follow Error. IGraphicsPState orders
// them differently: Level is 6 here but 5 there, and Error is 5 here but 7 there. Code that holds
// a numeric ID must therefore know which of the two interfaces it is calling.
OVRA_DISPATCH_MAP(IDisplayPowerSavingTechnology,
    Method<&IDisplayPowerSavingTechnology::Get>(1, "Get", Arg("ePowerState")),
    Method<&IDisplayPowerSavingTechnology::Set>(2, "Set", Arg("ePowerState")),
    Method<&IDisplayPowerSavingTechnology::Supported>(3, "Supported", Arg("ePowerState"),
                                                       Arg("pSupported")),
    PropGet<&IDisplayPowerSavingTechnology::get_ENABLE>(4, "ENABLE"),
    PropPut<&IDisplayPowerSavingTechnology::put_ENABLE>(4, "ENABLE", Arg("ENABLE")),
    ErrorGet<&IDisplayPowerSavingTechnology::get_Error>(5),
    PropGet<&IDisplayPowerSavingTechnology::get_Level>(6, "Level"),
    PropPut<&IDisplayPowerSavingTechnology::put_Level>(6, "Level", Arg("Level")),
    PropGet<&IDisplayPowerSavingTechnology::get_MaxLevel>(7, "MaxLevel"),
    PropGet<&IDisplayPowerSavingTechnology::get_MinLevel>(8, "MinLevel"));

// The IDs have gaps: 5, 6 and 9 have no row, and Error is 10 rather than the family's 5. Closing
// the gaps would break clients that have stored the numbers. The list property states its element
// type, VT_UI4, because a SAFEARRAY pointer in C++ does not reveal what the array holds.
OVRA_DISPATCH_MAP(IDisplayRefreshRateSwitching,
    Method<&IDisplayRefreshRateSwitching::Get>(1, "Get", Arg("ePowerState")),
    Method<&IDisplayRefreshRateSwitching::Set>(2, "Set", Arg("ePowerState")),
    Method<&IDisplayRefreshRateSwitching::Supported>(3, "Supported", Arg("ePowerState"),
                                                      Arg("pSupported")),
    PropGet<&IDisplayRefreshRateSwitching::get_ENABLE>(4, "ENABLE"),
    PropPut<&IDisplayRefreshRateSwitching::put_ENABLE>(4, "ENABLE", Arg("ENABLE")),
    PropGet<&IDisplayRefreshRateSwitching::get_DisplayRefreshRateList>(
        7, "DisplayRefreshRateList", Arg("DisplayRefreshRateList").Array(VT_UI4)),
    PropGet<&IDisplayRefreshRateSwitching::get_RefreshRate>(8, "RefreshRate"),
    PropPut<&IDisplayRefreshRateSwitching::put_RefreshRate>(8, "RefreshRate", Arg("RefreshRate")),
    ErrorGet<&IDisplayRefreshRateSwitching::get_Error>(10));

// IDs 5 to 14 are the ten feature objects, each with a get row and a put row under the same ID;
// the invoke flags of the IDispatch call tell reading from assigning. Both rows must keep the same
// ID and name, or a script would see two different members. A new feature cannot simply take 15,
// since SetControl and GetControl already hold 15 and 16.
OVRA_DISPATCH_MAP(IPowerFeatures,
    Method<&IPowerFeatures::Get>(1, "Get", Arg("ePowerState")),
    Method<&IPowerFeatures::Set>(2, "Set", Arg("ePowerState")),
    Method<&IPowerFeatures::SupportedFeatures>(3, "SupportedFeatures", Arg("ePowerState"),
                                               Arg("pSupportedFeatures")),
    ErrorGet<&IPowerFeatures::get_Error>(4),
    PropGet<&IPowerFeatures::get_Smart2dDisplayTechnology>(5, "Smart2dDisplayTechnology"),
    PropPut<&IPowerFeatures::put_Smart2dDisplayTechnology>(5, "Smart2dDisplayTechnology",
                                                           Arg("Smart2dDisplayTechnology")),
    PropGet<&IPowerFeatures::get_GraphicsPState>(6, "GraphicsPState"),
    PropPut<&IPowerFeatures::put_GraphicsPState>(6, "GraphicsPState", Arg("GraphicsPState")),
    PropGet<&IPowerFeatures::get_RapidMemoryManagement>(7, "RapidMemoryManagement"),
    PropPut<&IPowerFeatures::put_RapidMemoryManagement>(7, "RapidMemoryManagement",
                                                        Arg("RapidMemoryManagement")),
    PropGet<&IPowerFeatures::get_DisplayPowerSavingTechnology>(8, "DisplayPowerSavingTechnology"),
    PropPut<&IPowerFeatures::put_DisplayPowerSavingTechnology>(8, "DisplayPowerSavingTechnology",
                                                               Arg("DisplayPowerSavingTechnology")),
    PropGet<&IPowerFeatures::get_AutomaticDisplayBrightness>(9, "AutomaticDisplayBrightness"),
    PropPut<&IPowerFeatures::put_AutomaticDisplayBrightness>(9, "AutomaticDisplayBrightness",
                                                             Arg("AutomaticDisplayBrightness")),
    PropGet<&IPowerFeatures::get_PanelSelfRefresh>(10, "PanelSelfRefresh"),
    PropPut<&IPowerFeatures::put_PanelSelfRefresh>(10, "PanelSelfRefresh", Arg("PanelSelfRefresh")),
    PropGet<&IPowerFeatures::get_DisplayRefreshRateSwitching>(11, "DisplayRefreshRateSwitching"),
    PropPut<&IPowerFeatures::put_DisplayRefreshRateSwitching>(11, "DisplayRefreshRateSwitching",
                                                              Arg("DisplayRefreshRateSwitching")),
    PropGet<&IPowerFeatures::get_GraphicsRenderStandby>(12, "GraphicsRenderStandby"),
    PropPut<&IPowerFeatures::put_GraphicsRenderStandby>(12, "GraphicsRenderStandby",
                                                        Arg("GraphicsRenderStandby")),
    PropGet<&IPowerFeatures::get_DynamicFrameRateControl>(13, "DynamicFrameRateControl"),
    PropPut<&IPowerFeatures::put_DynamicFrameRateControl>(13, "DynamicFrameRateControl",
                                                          Arg("DynamicFrameRateControl")),
    PropGet<&IPowerFeatures::get_SunlightReadAbility>(14, "SunlightReadAbility"),
    PropPut<&IPowerFeatures::put_SunlightReadAbility>(14, "SunlightReadAbility",
                                                      Arg("SunlightReadAbility")),
    Method<&IPowerFeatures::SetControl>(15, "SetControl", Arg("dwFeature")),
    Method<&IPowerFeatures::GetControl>(16, "GetControl", Arg("pFeature")));

// A plan has no Supported method, so ID 3 is the Value property here, while in the feature maps 3
// is a method with two arguments.
OVRA_DISPATCH_MAP(IPowerPlan,
    Method<&IPowerPlan::Get>(1, "Get", Arg("ePowerState")),
    Method<&IPowerPlan::Set>(2, "Set", Arg("ePowerState")),
    PropGet<&IPowerPlan::get_Value>(3, "Value"),
    PropPut<&IPowerPlan::put_Value>(3, "Value", Arg("Value")),
    ErrorGet<&IPowerPlan::get_Error>(4));

// PowerFeatures and PowerPlan can be read and assigned, and lead to the child objects.
// IsConnectedStandbyEnabled and CurrentSystemPowerState have only a get row, so this map offers no
// way to assign them.
OVRA_DISPATCH_MAP(IPower,
    Method<&IPower::Get>(1, "Get", Arg("ePowerState")),
    Method<&IPower::Set>(2, "Set", Arg("ePowerState")),
    PropGet<&IPower::get_PowerFeatures>(3, "PowerFeatures"),
    PropPut<&IPower::put_PowerFeatures>(3, "PowerFeatures", Arg("PowerFeatures")),
    PropGet<&IPower::get_IsConnectedStandbyEnabled>(4, "IsConnectedStandbyEnabled"),
    PropGet<&IPower::get_CurrentSystemPowerState>(5, "CurrentSystemPowerState"),
    PropGet<&IPower::get_PowerPlan>(6, "PowerPlan"),
    PropPut<&IPower::put_PowerPlan>(6, "PowerPlan", Arg("PowerPlan")),
    ErrorGet<&IPower::get_Error>(7));

// Call this once for a given library: entries are appended with no check for duplicates, so a
// second call would list each type twice.
void AddPowerPiece(TypeLibrary& library) {
  // The thirteen entries are the root, the feature collection, the plan and the ten features.
  // IPowerFeature itself is not listed, so a new family member has to be named here as well as in
  // the instances list above; the map alone does not put it in the type library. The features
  // follow the order of their property IDs in IPowerFeatures, 5 to 14.
  AddInterfaces<IPower, IPowerFeatures, IPowerPlan, ISmart2dDisplayTechnology, IGraphicsPState,
                IRapidMemoryManagement, IDisplayPowerSavingTechnology, IAutomaticDisplayBrightness,
                IPanelSelfRefresh, IDisplayRefreshRateSwitching, IGraphicsRenderStandby,
                IDynamicFrameRateControl, ISunlightReadAbility>(library);
  // The last ten are the error codes of the single features, in the same order as the interfaces
  // above.
  AddEnumerations<OVRA_POWER_STATE_DATA, OVRA_POWER_FEATURES, POWER_ERROR_CODES,
                  POWER_FEATURE_ERROR_CODES, POWER_FEATURE_CONTROL, OVRA_POWER_PLAN_DATA,
                  POWER_PLAN_ERROR_CODES, SMART2DDISPLAYTECHNOLOGY_ERROR_CODES,
                  GRAPHICSPSTATE_ERROR_CODES, RAPIDMEMORYMANAGEMENT_ERROR_CODES,
                  DISPLAYPOWERSAVINGTECHNOLOGY_ERROR_CODES, AUTOMATICDISPLAYBRIGHTNESS_ERROR_CODES,
                  PANELSELFREFRESH_ERROR_CODES, DISPLAYREFRESHRATESWITCHING_ERROR_CODES,
                  GRAPHICSRENDERSTANDBY_ERROR_CODES, DYNAMICFRAMERATECONTROL_ERROR_CODES,
                  SUNLIGHTREADABILITY_ERROR_CODES>(library);
}

}  // namespace ovra
