// The dispatch maps of the power root, the power features (their shapes, the
// container's rows from the family table) and the power plan, and their piece
// of the type library.
#include "api/power.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_FAMILY_DISPATCH_MAP(IPowerFeature, Method<&Interface::Get>(1, "Get", Arg("ePowerState")),
                         Method<&Interface::Set>(2, "Set", Arg("ePowerState")),
                         Method<&Interface::Supported>(3, "Supported", Arg("ePowerState"),
                                                       Arg("pSupported")),
                         PropGet<&Interface::get_ENABLE>(4, "ENABLE"),
                         PropPut<&Interface::put_ENABLE>(4, "ENABLE", Arg("ENABLE")),
                         ErrorGet<&Interface::get_Error>(5));

OVRA_FAMILY_DISPATCH_MAP(IPowerLevelFeature, Method<&Interface::Get>(1, "Get", Arg("ePowerState")),
                         Method<&Interface::Set>(2, "Set", Arg("ePowerPower")),
                         Method<&Interface::Supported>(3, "Supported", Arg("ePowerState"),
                                                       Arg("pSupported")),
                         PropGet<&Interface::get_ENABLE>(4, "ENABLE"),
                         PropPut<&Interface::put_ENABLE>(4, "ENABLE", Arg("ENABLE")),
                         PropGet<&Interface::get_Level>(5, "Level"),
                         PropPut<&Interface::put_Level>(5, "Level", Arg("Level")),
                         PropGet<&Interface::get_MaxLevel>(6, "MaxLevel"),
                         ErrorGet<&Interface::get_Error>(7),
                         PropGet<&Interface::get_MinLevel>(8, "MinLevel"));

OVRA_FAMILY_DISPATCH_MAP(
    IPowerLevelFeatureErrorFirst, Method<&Interface::Get>(1, "Get", Arg("ePowerState")),
    Method<&Interface::Set>(2, "Set", Arg("ePowerState")),
    Method<&Interface::Supported>(3, "Supported", Arg("ePowerState"), Arg("pSupported")),
    PropGet<&Interface::get_ENABLE>(4, "ENABLE"),
    PropPut<&Interface::put_ENABLE>(4, "ENABLE", Arg("ENABLE")), ErrorGet<&Interface::get_Error>(5),
    PropGet<&Interface::get_Level>(6, "Level"),
    PropPut<&Interface::put_Level>(6, "Level", Arg("Level")),
    PropGet<&Interface::get_MaxLevel>(7, "MaxLevel"),
    PropGet<&Interface::get_MinLevel>(8, "MinLevel"));

OVRA_FAMILY_DISPATCH_MAP(
    IPowerRefreshRateFeature, Method<&Interface::Get>(1, "Get", Arg("ePowerState")),
    Method<&Interface::Set>(2, "Set", Arg("ePowerState")),
    Method<&Interface::Supported>(3, "Supported", Arg("ePowerState"), Arg("pSupported")),
    PropGet<&Interface::get_ENABLE>(4, "ENABLE"),
    PropPut<&Interface::put_ENABLE>(4, "ENABLE", Arg("ENABLE")),
    PropGet<&Interface::get_DisplayRefreshRateList>(7, "DisplayRefreshRateList",
                                                    Arg("DisplayRefreshRateList").Array(VT_UI4)),
    PropGet<&Interface::get_RefreshRate>(8, "RefreshRate"),
    PropPut<&Interface::put_RefreshRate>(8, "RefreshRate", Arg("RefreshRate")),
    ErrorGet<&Interface::get_Error>(10));

// Every member's binding, once, in this unit.
#define OVRA_POWER_FEATURE_BINDING(Shape, Interface, ...) \
  template const InterfaceBinding& BindingOf<Interface>();
OVRA_POWER_FEATURE_TABLE(OVRA_POWER_FEATURE_BINDING)
#undef OVRA_POWER_FEATURE_BINDING

// The container's property of each row.
#define OVRA_POWER_FEATURE_PROPERTY_ROWS(Shape, Interface, Iid, Codes, Dispid, Property, Getter, \
                                         Putter, ...)                                            \
  PropGet<&IPowerFeatures::Getter>(Dispid, #Property),                                           \
      PropPut<&IPowerFeatures::Putter>(Dispid, #Property, Arg(#Property)),
OVRA_DISPATCH_MAP(IPowerFeatures, Method<&IPowerFeatures::Get>(1, "Get", Arg("ePowerState")),
                  Method<&IPowerFeatures::Set>(2, "Set", Arg("ePowerState")),
                  Method<&IPowerFeatures::SupportedFeatures>(3, "SupportedFeatures",
                                                             Arg("ePowerState"),
                                                             Arg("pSupportedFeatures")),
                  ErrorGet<&IPowerFeatures::get_Error>(4),
                  OVRA_POWER_FEATURE_TABLE(OVRA_POWER_FEATURE_PROPERTY_ROWS)
                      Method<&IPowerFeatures::SetControl>(15, "SetControl", Arg("dwFeature")),
                  Method<&IPowerFeatures::GetControl>(16, "GetControl", Arg("pFeature")));
#undef OVRA_POWER_FEATURE_PROPERTY_ROWS

OVRA_DISPATCH_MAP(IPowerPlan, Method<&IPowerPlan::Get>(1, "Get", Arg("ePowerState")),
                  Method<&IPowerPlan::Set>(2, "Set", Arg("ePowerState")),
                  PropGet<&IPowerPlan::get_Value>(3, "Value"),
                  PropPut<&IPowerPlan::put_Value>(3, "Value", Arg("Value")),
                  ErrorGet<&IPowerPlan::get_Error>(4));

OVRA_DISPATCH_MAP(IPower, Method<&IPower::Get>(1, "Get", Arg("ePowerState")),
                  Method<&IPower::Set>(2, "Set", Arg("ePowerState")),
                  PropGet<&IPower::get_PowerFeatures>(3, "PowerFeatures"),
                  PropPut<&IPower::put_PowerFeatures>(3, "PowerFeatures", Arg("PowerFeatures")),
                  PropGet<&IPower::get_IsConnectedStandbyEnabled>(4, "IsConnectedStandbyEnabled"),
                  PropGet<&IPower::get_CurrentSystemPowerState>(5, "CurrentSystemPowerState"),
                  PropGet<&IPower::get_PowerPlan>(6, "PowerPlan"),
                  PropPut<&IPower::put_PowerPlan>(6, "PowerPlan", Arg("PowerPlan")),
                  ErrorGet<&IPower::get_Error>(7));

void AddPowerPiece(TypeLibrary& library) {
  AddInterfaces<IPower, IPowerFeatures, IPowerPlan>(library);
  ForEachFamilyRow<PowerFeatureTable>(
      [&]<class Row>() { AddInterfaces<typename Row::Interface>(library); });
  AddEnumerations<OVRA_POWER_STATE_DATA, OVRA_POWER_FEATURES, POWER_ERROR_CODES,
                  POWER_FEATURE_ERROR_CODES, POWER_FEATURE_CONTROL, OVRA_POWER_PLAN_DATA,
                  POWER_PLAN_ERROR_CODES>(library);
  ForEachFamilyRow<PowerFeatureTable>(
      [&]<class Row>() { AddEnumerations<typename Row::Interface::Codes>(library); });
}

}  // namespace ovra
