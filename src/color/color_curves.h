// CColorCurves and its value objects: brightness and contrast (one template
// over a row), gamma (the same with DoublePrecision), and the 256-step gamma
// ramp the curves send to the driver.
#pragma once

#include "api/color_curves.h"
#include "com/object.h"
#include "driver_abi/gamma_ramp.h"
#include "feature/feature_object.h"

namespace ovra {

// A double truncated toward zero into a LONG; out-of-range values saturate, NaN is 0.
LONG TruncateToLong(double value);

// Fills entries 0..255 of each channel from the record's gamma (hundredths),
// brightness and contrast; entries 256..1023 and the table type are untouched.
void BuildGammaRamp(const ColorCurvesRecord& curves, GammaRampRecord& ramp);

struct ChannelRange {
  double fallback_default;
  double minimum;
  double maximum;
  double step;
};

struct BrightnessValues {
  using Interface = IDisplayBrightness;
  static constexpr LONG kInitialWhenUnread = 0;
  static constexpr auto kRegistryDefault = &IQVLRegistry::GetBrightnessDefault;
  static constexpr ChannelRange Range(bool) { return {0.0, -60.0, 100.0, 1.0}; }
};
struct ContrastValues {
  using Interface = IDisplayContrast;
  static constexpr LONG kInitialWhenUnread = 50;
  static constexpr auto kRegistryDefault = &IQVLRegistry::GetContrastDefault;
  static constexpr ChannelRange Range(bool) { return {50.0, 40.0, 100.0, 1.0}; }
};
struct GammaValues {
  using Interface = IDisplayGamma;
  static constexpr LONG kInitialWhenUnread = 1;
  static constexpr auto kRegistryDefault = &IQVLRegistry::GetGammaDefault;
  // Without double precision the bounds are 4..50, in the same hundredths.
  static constexpr ChannelRange Range(bool double_precision) {
    return double_precision ? ChannelRange{100.0, 40.0, 500.0, 1.0}
                            : ChannelRange{1.0, 4.0, 50.0, 0.1};
  }
};

// Red, green and blue as whole numbers, with the range of the row.
template <class Derived, class Row>
class ChannelValues : public ComObject<Derived, DispatchImpl<typename Row::Interface>> {
 public:
  ChannelValues();

  HRESULT get_Red(DOUBLE* red) override { return HandOut<DOUBLE>(red_, red); }
  HRESULT put_Red(DOUBLE red) override { return Store(red_, red); }
  HRESULT get_Green(DOUBLE* green) override { return HandOut<DOUBLE>(green_, green); }
  HRESULT put_Green(DOUBLE green) override { return Store(green_, green); }
  HRESULT get_Blue(DOUBLE* blue) override { return HandOut<DOUBLE>(blue_, blue); }
  HRESULT put_Blue(DOUBLE blue) override { return Store(blue_, blue); }
  HRESULT get_Default(DOUBLE* value) override;
  HRESULT get_Minimum(DOUBLE* value) override { return HandOut(Range().minimum, value); }
  HRESULT get_Maximum(DOUBLE* value) override { return HandOut(Range().maximum, value); }
  HRESULT get_Step(DOUBLE* value) override { return HandOut(Range().step, value); }

 protected:
  ChannelRange Range() const { return Row::Range(double_precision_ != VARIANT_FALSE); }
  VARIANT_BOOL double_precision_ = VARIANT_TRUE;

 private:
  static HRESULT Store(LONG& channel, DOUBLE value) {
    channel = TruncateToLong(value);
    return S_OK;
  }
  LONG red_ = Row::kInitialWhenUnread;
  LONG green_ = Row::kInitialWhenUnread;
  LONG blue_ = Row::kInitialWhenUnread;
};

class CDisplayBrightness final : public ChannelValues<CDisplayBrightness, BrightnessValues> {};
class CDisplayContrast final : public ChannelValues<CDisplayContrast, ContrastValues> {};

class CDisplayGamma final : public ChannelValues<CDisplayGamma, GammaValues> {
 public:
  HRESULT get_DoublePrecision(VARIANT_BOOL* precision) override {
    return HandOut(double_precision_, precision);
  }
  // Any value is kept; every non-zero value counts as true.
  HRESULT put_DoublePrecision(VARIANT_BOOL precision) override {
    double_precision_ = precision;
    return S_OK;
  }
};

class CColorCurves final : public ComObject<CColorCurves, DispatchImpl<IColorCurves>> {
 public:
  HRESULT Get(ULONG display_id) override;
  HRESULT Set(ULONG display_id) override;
  HRESULT get_Brightness(IDisplayBrightness** brightness) override {
    return brightness_.Get(brightness);
  }
  HRESULT put_Brightness(IDisplayBrightness* brightness) override {
    return brightness_.Put(brightness);
  }
  HRESULT get_Contrast(IDisplayContrast** contrast) override { return contrast_.Get(contrast); }
  HRESULT put_Contrast(IDisplayContrast* contrast) override { return contrast_.Put(contrast); }
  HRESULT get_Gamma(IDisplayGamma** gamma) override { return gamma_.Get(gamma); }
  HRESULT put_Gamma(IDisplayGamma* gamma) override { return gamma_.Put(gamma); }
  HRESULT get_CustomLookUpTable(IDisplayGammaLUT** table) override { return table_.Get(table); }
  HRESULT put_CustomLookUpTable(IDisplayGammaLUT* table) override { return table_.Put(table); }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  ErrorMask<IColorCurves::Codes> error_;
  ChildSlot<IDisplayBrightness> brightness_{ClassIdOf("DisplayBrightness")};
  ChildSlot<IDisplayContrast> contrast_{ClassIdOf("DisplayContrast")};
  ChildSlot<IDisplayGamma> gamma_{ClassIdOf("DisplayGamma")};
  ChildSlot<IDisplayGammaLUT> table_{ClassIdOf("DisplayGammaLUT")};
};

}  // namespace ovra
