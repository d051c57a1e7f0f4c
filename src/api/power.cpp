// The dispatch maps of the power root, the power features (their shapes, the
// container's rows from the family table) and the power plan, and their piece
// of the type library.
#include "api/power.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_FAMILY_DISPATCH_MAP(IPowerFeature, OVRA_DISPATCH_ROWS(OVRA_IPOWERFEATURE_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IPowerLevelFeature, OVRA_DISPATCH_ROWS(OVRA_IPOWERLEVELFEATURE_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IPowerLevelFeatureErrorFirst,
                         OVRA_DISPATCH_ROWS(OVRA_IPOWERLEVELFEATUREERRORFIRST_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IPowerRefreshRateFeature,
                         OVRA_DISPATCH_ROWS(OVRA_IPOWERREFRESHRATEFEATURE_MEMBERS));

// Every member's binding, once, in this unit.
#define OVRA_POWER_FEATURE_BINDING(Shape, Interface, ...) OVRA_DISPATCH_MAP_INSTANCE(Interface);
OVRA_POWER_FEATURE_TABLE(OVRA_POWER_FEATURE_BINDING)
#undef OVRA_POWER_FEATURE_BINDING

// The container's property of each row.
#define OVRA_POWER_FEATURE_PROPERTY_ROWS(Shape, Interface, Iid, Codes, Dispid, Property, Getter, \
                                         Putter, ...)                                            \
  PropGet<&IPowerFeatures::Getter>(Dispid, #Property),                                           \
      PropPut<&IPowerFeatures::Putter>(Dispid, #Property, Arg(#Property)),
OVRA_DISPATCH_MAP(IPowerFeatures, OVRA_DISPATCH_ROWS(OVRA_IPOWERFEATURES_MEMBERS)
                                      OVRA_POWER_FEATURE_TABLE(OVRA_POWER_FEATURE_PROPERTY_ROWS)
                                          OVRA_DISPATCH_ROWS(OVRA_IPOWERFEATURES_CONTROL_MEMBERS));
#undef OVRA_POWER_FEATURE_PROPERTY_ROWS

OVRA_DISPATCH_MAP(IPowerPlan, OVRA_DISPATCH_ROWS(OVRA_IPOWERPLAN_MEMBERS));

OVRA_DISPATCH_MAP(IPower, OVRA_DISPATCH_ROWS(OVRA_IPOWER_MEMBERS));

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
