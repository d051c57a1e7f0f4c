// CPowerFeatures ("PowerConservation"): the ten power feature objects as
// children, all of them read and written for one power source at a time, and
// the driver's feature test-control mask.
#pragma once

#include <tuple>

#include "api/power_features.h"
#include "com/object.h"
#include "feature/feature_object.h"
#include "power/power_feature.h"

namespace ovra {

// The container's slot of one feature row.
template <class Feature>
struct FeatureSlot : ChildSlot<typename Feature::Interface> {
  FeatureSlot()
      : ChildSlot<typename Feature::Interface>(ClassOfInterface(Feature::Interface::kName).clsid) {}
};

class CPowerFeatures : public ComObject<CPowerFeatures, DispatchImpl<IPowerFeatures>> {
 public:
  HRESULT Get(OVRA_POWER_STATE_DATA power_state) override;
  HRESULT Set(OVRA_POWER_STATE_DATA power_state) override;
  HRESULT SupportedFeatures(OVRA_POWER_STATE_DATA power_state, ULONG* features) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

  // get_Smart2dDisplayTechnology, put_Smart2dDisplayTechnology ... as the table lists them.
#define OVRA_POWER_FEATURE_PROPERTY(Shape, Interface, Iid, Codes, Dispid, Property, Getter, \
                                    Putter, ...)                                            \
  HRESULT Getter(Interface** feature) override { return SlotOf<Interface>().Get(feature); } \
  HRESULT Putter(Interface* feature) override { return SlotOf<Interface>().Put(feature); }
  OVRA_POWER_FEATURE_TABLE(OVRA_POWER_FEATURE_PROPERTY)
#undef OVRA_POWER_FEATURE_PROPERTY

  HRESULT SetControl(ULONG feature_control) override;
  HRESULT GetControl(ULONG* feature_control) override;

 private:
  template <class I>
  FeatureSlot<PowerRowOf<I>>& SlotOf() {
    return std::get<FeatureSlot<PowerRowOf<I>>>(slots_);
  }
  // Creates every missing child; the first failure, with the others tried.
  HRESULT EnsureChildren();
  // PowerFeatures.Set's step for one child: its switch (and level or rate)
  // into the record.
  template <class Feature>
  void ApplyChild(PowerSettingsRecord& record);

  ErrorMask<IPowerFeatures::Codes> error_;
  // In table order, the order of Get.
  FamilySlotsOf<FeatureSlot, PowerFeatureTable>::Type slots_;
};

}  // namespace ovra
