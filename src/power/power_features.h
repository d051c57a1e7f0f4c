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

// A child slot of the container for one feature row.
template <class Feature>
struct FeatureSlot : ChildSlot<typename Feature::Interface> {
  FeatureSlot() : ChildSlot<typename Feature::Interface>(Feature::kClassId) {}
};

class CPowerFeatures : public ComObject<CPowerFeatures, DispatchImpl<IPowerFeatures>> {
 public:
  HRESULT Get(OVRA_POWER_STATE_DATA power_state) override;
  HRESULT Set(OVRA_POWER_STATE_DATA power_state) override;
  HRESULT SupportedFeatures(OVRA_POWER_STATE_DATA power_state, ULONG* features) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

#define OVRA_FEATURE_PROPERTY(Name)                                                  \
  HRESULT get_##Name(I##Name** feature) override {                                   \
    return std::get<FeatureSlot<Name##Feature>>(slots_).Get(feature);                \
  }                                                                                  \
  HRESULT put_##Name(I##Name* feature) override {                                    \
    return std::get<FeatureSlot<Name##Feature>>(slots_).Put(feature);                \
  }
  OVRA_FEATURE_PROPERTY(Smart2dDisplayTechnology)
  OVRA_FEATURE_PROPERTY(GraphicsPState)
  OVRA_FEATURE_PROPERTY(RapidMemoryManagement)
  OVRA_FEATURE_PROPERTY(DisplayPowerSavingTechnology)
  OVRA_FEATURE_PROPERTY(AutomaticDisplayBrightness)
  OVRA_FEATURE_PROPERTY(PanelSelfRefresh)
  OVRA_FEATURE_PROPERTY(DisplayRefreshRateSwitching)
  OVRA_FEATURE_PROPERTY(GraphicsRenderStandby)
  OVRA_FEATURE_PROPERTY(DynamicFrameRateControl)
  OVRA_FEATURE_PROPERTY(SunlightReadAbility)
#undef OVRA_FEATURE_PROPERTY

  HRESULT SetControl(ULONG feature_control) override;
  HRESULT GetControl(ULONG* feature_control) override;

 private:
  // Creates every missing child; the first failure, with the others tried.
  HRESULT EnsureChildren();
  // PowerFeatures.Set's step for one child: its switch (and level or rate)
  // into the record.
  template <class Feature>
  void ApplyChild(PowerSettingsRecord& record);

  ErrorMask<IPowerFeatures::Codes> error_;
  // In the order of Get.
  std::tuple<FeatureSlot<Smart2dDisplayTechnologyFeature>, FeatureSlot<GraphicsPStateFeature>,
             FeatureSlot<RapidMemoryManagementFeature>,
             FeatureSlot<DisplayPowerSavingTechnologyFeature>,
             FeatureSlot<AutomaticDisplayBrightnessFeature>, FeatureSlot<PanelSelfRefreshFeature>,
             FeatureSlot<DisplayRefreshRateSwitchingFeature>,
             FeatureSlot<GraphicsRenderStandbyFeature>, FeatureSlot<DynamicFrameRateControlFeature>,
             FeatureSlot<SunlightReadAbilityFeature>>
      slots_;
};

}  // namespace ovra
