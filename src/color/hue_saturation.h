// CHue and CSaturation: one implementation over a row. Each sends its value
// with its twin's through the driver's color control, and keeps both in the
// display's stored color record so they survive and read back.
#pragma once

#include "api/color_features.h"
#include "com/object.h"
#include "driver_abi/color_control.h"
#include "feature/feature_object.h"

namespace ovra {

struct HueBehaviour {
  using Interface = IHue;
  static constexpr bool kIsHue = true;
  static constexpr double kMinimum = 0, kMaximum = 360, kStep = 1;
};
struct SaturationBehaviour {
  using Interface = ISaturation;
  static constexpr bool kIsHue = false;
  static constexpr double kMinimum = -100, kMaximum = 100, kStep = 1;
};

template <class Row>
class CColorAdjustment final
    : public ComObject<CColorAdjustment<Row>, DispatchImpl<typename Row::Interface>> {
 public:
  using Codes = typename Row::Interface::Codes;

  CColorAdjustment();

  HRESULT Get(ULONG display_id) override;
  HRESULT Set(ULONG display_id) override;
  HRESULT Supported(ULONG display_id, VARIANT_BOOL* supported) override;
  HRESULT get_COLORSPACE(COLORSPACE* color_space) override {
    return HandOut(color_space_, color_space);
  }
  HRESULT get_Value(DOUBLE* value) override { return HandOut(value_, value); }
  HRESULT put_Value(DOUBLE value) override;
  HRESULT get_Default(DOUBLE* value) override { return HandOut(default_, value); }
  HRESULT get_Minimum(DOUBLE* value) override { return HandOut(minimum_, value); }
  HRESULT get_Maximum(DOUBLE* value) override { return HandOut(maximum_, value); }
  HRESULT get_Step(DOUBLE* value) override { return HandOut(step_, value); }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  // The codes share their values across the twins.
  static constexpr Codes kNotSupported = static_cast<Codes>(1);
  static constexpr Codes kInvalidDisplayId = static_cast<Codes>(2);
  static constexpr Codes kGetFailed = static_cast<Codes>(4);
  static constexpr Codes kSetFailed = static_cast<Codes>(8);
  static constexpr Codes kInvalidValue = static_cast<Codes>(16);

  // This object's default from the settings registry; 0 when it cannot be read.
  static LONG ReadRegistryDefault(IQVLRegistry* registry);
  // The Default property: the saturation's reading is taken as unsigned.
  static double ReadDefault(IQVLRegistry* registry);
  double Hue() const { return Row::kIsHue ? value_ : twin_; }
  double Saturation() const { return Row::kIsHue ? twin_ : value_; }

  VARIANT_BOOL supported_ = VARIANT_FALSE;
  ErrorMask<Codes> error_;
  COLORSPACE color_space_ = RGB;
  double value_ = 0;
  double default_ = 0, minimum_ = 0, maximum_ = 0, step_ = 0;
  double twin_ = 0;
  // Whether the last Get reached the stored record, so the twin is fresh
  // (for the hue, also when the record could not be read: the twin is then
  // the one it had).
  bool twin_loaded_ = false;
};

using CHue = CColorAdjustment<HueBehaviour>;
using CSaturation = CColorAdjustment<SaturationBehaviour>;

}  // namespace ovra
