// The gamma lookup table object.
#include "color/gamma_lut.h"

#include <algorithm>
#include <vector>

#include "color/color_arrays.h"

namespace ovra {

// Moves a gamma table between the client, the object's single ramp record and the driver. Clients
// choose a type and a point count, then read or write the channels, which touches the record
// alone; Get and Set exchange the whole record with the driver. Both stamp the type and display
// into it first through this method, which also resets the status, because a 1 left from an
// earlier call would make the next one look failed. Driver failures are reported through the error
// bits.
void CDisplayGammaLUT::PrepareRecord(ULONG display_id) {
  record_.table_type = static_cast<ULONG>(type_);
  record_.display_id = display_id;
  record_.header.status = 0;
}

HRESULT CDisplayGammaLUT::Get(ULONG display_id) {
  error_.Clear(GAMMALUT_GET_FAILED, GAMMALUT_INVALID_DISPLAYID);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (!IsConnectedDisplayId(display_id)) return error_.Add(GAMMALUT_INVALID_DISPLAYID);
  PrepareRecord(display_id);
  if (accessor->GetGammaRamp(&record_) != S_OK || record_.header.status == 1) {
    error_.Add(GAMMALUT_GET_FAILED);
  }
  return S_OK;
}

HRESULT CDisplayGammaLUT::Set(ULONG display_id) {
  error_.Clear(GAMMALUT_SET_FAILED, GAMMALUT_INVALID_CURVE, GAMMALUT_INVALID_DISPLAYID,
               GAMMALUT_INVALID_GAMMA_TYPE);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (!IsConnectedDisplayId(display_id)) return error_.Add(GAMMALUT_INVALID_DISPLAYID);
  const bool relative = type_ == GAMMA_LUT_TYPE_RELATIVE;
  if ((num_points_ == kAbsoluteGammaPoints && relative) ||
      (num_points_ == kRelativeGammaPoints && !relative)) {
    return error_.Add(GAMMALUT_INVALID_GAMMA_TYPE);
  }
  PrepareRecord(display_id);
  // The driver checks the table first and may adjust it in place.
  if (FAILED(accessor->GetGammaRampExtended(&record_))) {
    return error_.Add(GAMMALUT_INVALID_CURVE);
  }
  if (accessor->SetGammaRamp(&record_) != S_OK || record_.header.status == 1) {
    error_.Add(GAMMALUT_SET_FAILED);
  }
  return S_OK;
}

HRESULT CDisplayGammaLUT::HandOutChannel(const GammaChannel& channel, SAFEARRAY** out) const {
  if (!out) return E_POINTER;
  // With no points the call succeeds and leaves *out as the caller had it.
  if (num_points_ == 0) return S_OK;
  std::vector<std::uint16_t> values(num_points_);
  for (ULONG i = 0; i < num_points_; ++i) values[i] = channel[i];
  return MakeVector<std::uint16_t>(VT_UI2, values, out);
}

// Works on a converted 16-bit copy, so the client's array is left alone and may hold another
// element type. A failed conversion returns before the channel changes.
HRESULT CDisplayGammaLUT::TakeChannel(SAFEARRAY* values, GammaChannel& channel) {
  OwnedSafeArray copy;
  OVRA_TRY(CopyArrayAs(values, VT_UI2, &copy));
  const ULONG given = VectorLength(copy.get());
  // With 256 points, an array of 300 copies 256 entries and drops the rest without an error. An
  // array of 100 copies 100, leaves entries 100 to 255 as they were and sets the error bit below.
  const ULONG count = std::min(given, num_points_);
  if (count > 0) {
    ArrayDataAccess data(copy.get());
    OVRA_TRY(data.status());
    for (ULONG i = 0; i < count; ++i) channel[i] = data.As<std::uint16_t>()[i];
  }
  if (given < num_points_) error_.Add(GAMMALUT_INVALID_NUMPOINTS);
  return S_OK;
}

HRESULT CDisplayGammaLUT::get_NumPoints(ULONG* points) {
  if (!points) return E_POINTER;
  // Reading has a side effect: the count is reset from the current type, replacing whatever
  // put_NumPoints stored. It also realigns the count after a type change, which Set requires.
  num_points_ = type_ == GAMMA_LUT_TYPE_ABSOLUTE ? kAbsoluteGammaPoints : kRelativeGammaPoints;
  *points = num_points_;
  return S_OK;
}

HRESULT CDisplayGammaLUT::put_NumPoints(ULONG points) {
  error_.Clear(GAMMALUT_INVALID_NUMPOINTS);
  if (points > kGammaRampCapacity) return error_.Add(GAMMALUT_INVALID_NUMPOINTS);
  // The bound above keeps the channel loops inside a channel's capacity, since they index by this
  // count.
  num_points_ = points;
  return S_OK;
}

HRESULT CDisplayGammaLUT::put_GammaLUTType(GAMMA_LUT_TYPE type) {
  error_.Clear(GAMMALUT_INVALID_GAMMA_TYPE);
  switch (type) {
    case GAMMA_LUT_TYPE_RELATIVE:
      type_ = type;
      return S_OK;
    case GAMMA_LUT_TYPE_ABSOLUTE: {
      ComPtr<IQVLRegistry> registry;
      OVRA_TRY(AcquireQVLRegistry(&registry));
      LONG bits = 0;
      // The absolute type needs a gamma depth of exactly 10 bits in the registry settings. A
      // failed read is treated like a wrong depth, and the earlier type stays in force.
      if (FAILED(registry->GetNumGammaBits(&bits)) || bits != 10) {
        return error_.Add(GAMMALUT_ABSOLUTE_GAMMA_NOT_ENABLED);
      }
      type_ = type;
      return S_OK;
    }
    default:
      return error_.Add(GAMMALUT_INVALID_GAMMA_TYPE);
  }
}

}  // namespace ovra
