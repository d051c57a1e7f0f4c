// Color curves: loading the stored curves into the value objects, validating
// and storing them, and the gamma ramp built from them.
#include "color/color_curves.h"

#include <cmath>
#include <limits>

#include "color/stored_color.h"

namespace ovra {

// Moves brightness, contrast and gamma between the stored record of a display and three child
// objects, and turns them into the driver's gamma ramp. CColorCurves::Get creates the children and
// fills them from the record. Set works only once they exist: it lays their values over a freshly
// loaded record, checks them group by group, stores the record and then sends the ramp. Values out
// of bounds end Set with S_OK and a bit in error_, so callers must read Error as well as the
// result. TruncateToLong is the shared step from client doubles to whole numbers.
LONG TruncateToLong(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMin = std::numeric_limits<LONG>::min();
  constexpr double kMax = std::numeric_limits<LONG>::max();
  // Saturates before the cast, because converting an out-of-range double to LONG is undefined
  // behavior.
  if (value <= kMin) return std::numeric_limits<LONG>::min();
  if (value >= kMax) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(value);
}

namespace {

void BuildChannel(LONG gamma, LONG brightness, LONG contrast, GammaChannel& channel) {
  // Gamma is in hundredths: 220 gives an exponent of about 0.45. It must not be 0, which Set
  // ensures through its bounds.
  const double exponent = 100.0 / static_cast<double>(gamma);
  const double t = static_cast<double>(TruncateToLong(static_cast<double>(contrast) - 50.0));
  // Contrast 50 is neutral with slope 1. Below it the slope falls gently, 40 giving 0.8; above it
  // the slope rises faster, 100 giving 5.
  const double slope = t <= 0 ? 1.0 - std::fabs(t) / 50.0 : t * 4.0 / 50.0 + 1.0;
  for (std::size_t j = 0; j < kRelativeGammaPoints; ++j) {
    const double base = (static_cast<double>(j) * slope + static_cast<double>(brightness)) / 255.0;
    // Scales to 16 bits and rounds by adding 0.5. With gamma 100, brightness 0 and contrast 50,
    // entry 128 becomes 128 * 256 = 32768. A negative base is cut to 0 first, since pow gives NaN
    // for it with a fractional exponent.
    double v = base < 0 ? 0.0 : std::pow(base, exponent) * 255.0 * 256.0 + 0.5;
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(v >= 0.0)) v = 0.0;
    // At contrast 100 entry 52 already reaches 260 * 256 = 66560, which would not fit the 16-bit
    // entry.
    if (v > 65535.0) v = 65535.0;
    channel[j] = static_cast<std::uint16_t>(v);
  }
}

}  // namespace

void BuildGammaRamp(const ColorCurvesRecord& curves, GammaRampRecord& ramp) {
  BuildChannel(curves.gamma.red, curves.brightness.red, curves.contrast.red, ramp.red);
  BuildChannel(curves.gamma.green, curves.brightness.green, curves.contrast.green, ramp.green);
  BuildChannel(curves.gamma.blue, curves.brightness.blue, curves.contrast.blue, ramp.blue);
}

template <class Derived, class Row>
ChannelValues<Derived, Row>::ChannelValues() {
  ComPtr<IQVLRegistry> registry;
  // A constructor has no result to report, so a registry that can't be acquired or read leaves the
  // row's own starting value.
  LONG initial = Row::kInitialWhenUnread;
  if (SUCCEEDED(AcquireQVLRegistry(&registry))) {
    LONG value = 0;
    if (SUCCEEDED((registry.Get()->*Row::kRegistryDefault)(&value))) initial = value;
  }
  red_ = green_ = blue_ = initial;
}

template <class Derived, class Row>
HRESULT ChannelValues<Derived, Row>::get_Default(DOUBLE* value) {
  if (!value) return E_POINTER;
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  LONG stored = 0;
  *value = SUCCEEDED((registry.Get()->*Row::kRegistryDefault)(&stored))
               ? static_cast<double>(stored)
               : Range().fallback_default;
  return S_OK;
}

// The constructor and get_Default are defined in this source file, so each row used elsewhere is
// instantiated here.
template class ChannelValues<CDisplayBrightness, BrightnessValues>;
template class ChannelValues<CDisplayContrast, ContrastValues>;
template class ChannelValues<CDisplayGamma, GammaValues>;

namespace {

// The error bit of one group and its bounds, both inclusive.
struct ChannelCheck {
  CURVES_ERROR_CODES bit;
  LONG minimum;
  LONG maximum;
};

// One validation group: reads the child's channels into `channels`; false
// (with the group's bit set) when one lies outside the bounds.
template <class I>
HRESULT ReadGroup(I* child, RgbValues& channels, const ChannelCheck& check,
                  ErrorMask<CURVES_ERROR_CODES>& error, bool* valid) {
  // Drops the bit of an earlier attempt, so after this check it reflects the current values.
  error.Clear(check.bit);
  DOUBLE red = 0, green = 0, blue = 0;
  OVRA_TRY(child->get_Red(&red));
  OVRA_TRY(child->get_Green(&green));
  OVRA_TRY(child->get_Blue(&blue));
  channels.red = TruncateToLong(red);
  channels.green = TruncateToLong(green);
  channels.blue = TruncateToLong(blue);
  *valid = true;
  // The check sees truncated values: a brightness of 100.9 passes as 100. The channels are already
  // written to the record by now, so the caller must not send it when valid is false.
  for (LONG value : {channels.red.Get(), channels.green.Get(), channels.blue.Get()}) {
    if (value < check.minimum || value > check.maximum) *valid = false;
  }
  if (!*valid) error.Add(check.bit);
  return S_OK;
}

}  // namespace

HRESULT CColorCurves::Get(ULONG display_id) {
  // The children have to exist before the Existing() pointers below are used without a null check.
  OVRA_TRY(brightness_.Ensure());
  OVRA_TRY(contrast_.Ensure());
  OVRA_TRY(gamma_.Ensure());
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  if (!IsConnectedDisplayId(display_id)) return error_.Add(CURVES_INVALID_DISPLAY_ID);

  const ColorCurvesRecord record = LoadCurvesRecord(accessor.Get(), registry.Get(), display_id);
  IDisplayBrightness* brightness = brightness_.Existing();
  // A failing put ends the load at once, leaving the channels before it already updated.
  OVRA_TRY(brightness->put_Red(record.brightness.red));
  OVRA_TRY(brightness->put_Green(record.brightness.green));
  OVRA_TRY(brightness->put_Blue(record.brightness.blue));
  IDisplayContrast* contrast = contrast_.Existing();
  OVRA_TRY(contrast->put_Red(record.contrast.red));
  OVRA_TRY(contrast->put_Green(record.contrast.green));
  OVRA_TRY(contrast->put_Blue(record.contrast.blue));
  IDisplayGamma* gamma = gamma_.Existing();
  OVRA_TRY(gamma->put_Red(record.gamma.red));
  OVRA_TRY(gamma->put_Green(record.gamma.green));
  return gamma->put_Blue(record.gamma.blue);
}

HRESULT CColorCurves::Set(ULONG display_id) {
  IDisplayBrightness* brightness = brightness_.Existing();
  IDisplayContrast* contrast = contrast_.Existing();
  IDisplayGamma* gamma = gamma_.Existing();
  // Nothing to send before the three children exist.
  if (!brightness || !contrast || !gamma) return S_OK;
  error_.Clear(CURVES_SET_FAILED);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  if (!IsConnectedDisplayId(display_id)) return error_.Add(CURVES_INVALID_DISPLAY_ID);

  // Starts from the stored record, so whatever the three groups don't overwrite goes back as it
  // was loaded.
  ColorCurvesRecord record = LoadCurvesRecord(accessor.Get(), registry.Get(), display_id);
  bool valid = false;
  OVRA_TRY(ReadGroup(brightness, record.brightness, {CURVES_INVALID_BIRIGHTNESS_VALUE, -60, 100},
                     error_, &valid));
  // The first bad group stops Set before anything is sent; the later groups are not checked and
  // their bits keep their earlier state.
  if (!valid) return S_OK;
  OVRA_TRY(ReadGroup(contrast, record.contrast, {CURVES_INVALID_CONTRAST_VALUE, 40, 100}, error_,
                     &valid));
  if (!valid) return S_OK;
  VARIANT_BOOL double_precision = VARIANT_TRUE;
  OVRA_TRY(gamma->get_DoublePrecision(&double_precision));
  // The bounds follow the child's own precision switch: 40..500 with double precision, 4..50
  // without.
  const ChannelRange range = GammaValues::Range(double_precision != VARIANT_FALSE);
  OVRA_TRY(ReadGroup(gamma, record.gamma,
                     {CURVES_INVALID_GAMMA_VALUE, static_cast<LONG>(range.minimum),
                      static_cast<LONG>(range.maximum)},
                     error_, &valid));
  if (!valid) return S_OK;

  // A refused record ends here, so no ramp is sent for curves that were not stored.
  if (FAILED(accessor->SetColorEx(display_id, &record))) return error_.Add(CURVES_SET_FAILED);

  // Zeroed first because BuildGammaRamp fills just the first 256 entries of each channel.
  GammaRampRecord ramp{};
  ramp.display_id = display_id;
  ramp.table_type = kGammaTableRelative;
  BuildGammaRamp(record, ramp);
  // Only a failed call whose status byte also says so counts as a failure.
  if (accessor->SetGammaRamp(&ramp) != S_OK && ramp.header.status == 1) {
    error_.Add(CURVES_SET_FAILED);
  }
  return S_OK;
}

}  // namespace ovra
