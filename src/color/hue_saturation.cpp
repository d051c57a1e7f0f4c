// Hue and saturation.
#include "color/hue_saturation.h"

#include "color/color_curves.h"
#include "color/stored_color.h"

namespace ovra {
namespace {

// The display's color control record; false when the driver failed the read.
bool ReadColorControl(IDIAccessor* accessor, ULONG display_id, ColorControlRecord* record) {
  *record = ColorControlRecord{};
  record->display_id = display_id;
  return SUCCEEDED(accessor->GetColorSettings(record)) && record->header.status != 1;
}

}  // namespace

template <class Row>
LONG CColorAdjustment<Row>::ReadRegistryDefault(IQVLRegistry* registry) {
  LONG value = 0;
  const HRESULT hr =
      Row::kIsHue ? registry->GetHueDefault(&value) : registry->GetSaturationDefault(&value);
  return SUCCEEDED(hr) ? value : 0;
}

template <class Row>
double CColorAdjustment<Row>::ReadDefault(IQVLRegistry* registry) {
  const LONG value = ReadRegistryDefault(registry);
  if constexpr (Row::kIsHue) return static_cast<double>(value);
  return static_cast<double>(static_cast<ULONG>(value));
}

template <class Row>
CColorAdjustment<Row>::CColorAdjustment() {
  // The value itself is signed: a negative saturation default starts negative.
  ComPtr<IQVLRegistry> registry;
  if (SUCCEEDED(AcquireQVLRegistry(&registry)))
    value_ = static_cast<double>(ReadRegistryDefault(registry.Get()));
}

template <class Row>
HRESULT CColorAdjustment<Row>::Supported(ULONG display_id, VARIANT_BOOL* supported) {
  error_.Clear(kGetFailed);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ColorControlRecord record;
  if (!ReadColorControl(accessor.Get(), display_id, &record)) return error_.Add(kGetFailed);
  // Hue and saturation share one capability field in the driver's record, so both objects give the
  // same answer. Only 1 counts, and it is normalised to VARIANT_TRUE, unlike the gamut words.
  supported_ = record.hue_saturation_supported == 1 ? VARIANT_TRUE : VARIANT_FALSE;
  if (supported) *supported = supported_;
  return S_OK;
}

template <class Row>
HRESULT CColorAdjustment<Row>::Get(ULONG display_id) {
  error_.Clear(kNotSupported, kInvalidDisplayId, kGetFailed);
  twin_loaded_ = false;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  if (!IsConnectedDisplayId(display_id)) return error_.Add(kInvalidDisplayId);
  // A failed Set or an invalid put from before blocks every later load.
  if (error_.Value() != 0) return error_.Add(kGetFailed);

  ColorControlRecord control;
  if (!ReadColorControl(accessor.Get(), display_id, &control)) return error_.Add(kGetFailed);
  supported_ = control.hue_saturation_supported == 1 ? VARIANT_TRUE : VARIANT_FALSE;
  if (supported_ != VARIANT_TRUE) return error_.Add(kNotSupported);
  color_space_ = static_cast<COLORSPACE>(control.color_space.Get());
  default_ = ReadDefault(registry.Get());
  minimum_ = Row::kMinimum;
  maximum_ = Row::kMaximum;
  step_ = Row::kStep;

  ColorCurvesRecord stored{};
  twin_loaded_ = true;
  if (FAILED(registry->GetColorEx(display_id, &stored))) {
    // The hue keeps its value; the saturation decodes the zeroed record.
    if constexpr (Row::kIsHue) return error_.Add(kGetFailed);
    stored = ColorCurvesRecord{};
  }
  const double hue = DecodeHue(stored.hue);
  const double saturation = DecodeSaturation(stored.saturation.red);
  value_ = Row::kIsHue ? hue : saturation;
  twin_ = Row::kIsHue ? saturation : hue;
  return S_OK;
}

template <class Row>
HRESULT CColorAdjustment<Row>::Set(ULONG display_id) {
  error_.Clear(kNotSupported, kInvalidDisplayId, kSetFailed);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ComPtr<IQVLRegistry> registry;
  OVRA_TRY(AcquireQVLRegistry(&registry));
  if (!IsConnectedDisplayId(display_id)) return error_.Add(kInvalidDisplayId);

  // Refresh the twin and the ranges without losing the client's value.
  const double wanted = value_;
  OVRA_TRY(Get(display_id));
  OVRA_TRY(Supported(display_id, nullptr));
  value_ = wanted;
  if (supported_ != VARIANT_TRUE) return S_OK;
  // A Get that stopped early (an invalid put before, a failed read) left the
  // twin as it was: sending it could overwrite the other object's value.
  if (!twin_loaded_) return S_OK;
  if constexpr (!Row::kIsHue) {
    if (error_.Value() != 0) return S_OK;
  }

  const LONG hue = TruncateToLong(Hue());
  const LONG saturation = TruncateToLong(Saturation());
  ColorControlRecord control{};
  control.display_id = display_id;
  control.request_kind = kColorRequestHueSaturation;
  control.hue = hue > 255 ? static_cast<float>(EncodeHue(hue)) : static_cast<float>(Hue());
  control.saturation = static_cast<float>(Saturation());
  if (FAILED(accessor->SetColorSettings(&control))) return error_.Add(kSetFailed);

  StoredColor update = LoadStoredColorForUpdate(accessor.Get(), registry.Get(), display_id);
  FillChannels(update.record.saturation, saturation);
  update.record.hue = EncodeHue(hue);
  if (FAILED(registry->SetColorEx(display_id, &update.record))) error_.Add(kSetFailed);
  return S_OK;
}

template <class Row>
HRESULT CColorAdjustment<Row>::put_Value(DOUBLE value) {
  // The negated range test also refuses NaN, which fails both comparisons. Assign is used here
  // where other failures use Add, and value_ is left unchanged.
  if (!(value >= Row::kMinimum && value <= Row::kMaximum)) return error_.Assign(kInvalidValue);
  value_ = value;
  return S_OK;
}

// The member bodies live in this source file, so both rows must be instantiated here for other
// sources to link; a new row needs its own line.
template class CColorAdjustment<HueBehaviour>;
template class CColorAdjustment<SaturationBehaviour>;

}  // namespace ovra
