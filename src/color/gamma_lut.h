// CDisplayGammaLUT: direct access to a display's gamma table. The table lives
// in the object's own gamma ramp record; Get fills it from the driver and Set
// sends it after the driver has checked it.
#pragma once

#include "api/color_curves.h"
#include "com/object.h"
#include "driver_abi/gamma_ramp.h"
#include "feature/feature_object.h"

namespace ovra {

class CDisplayGammaLUT final : public ComObject<CDisplayGammaLUT, DispatchImpl<IDisplayGammaLUT>> {
 public:
  HRESULT Get(ULONG display_id) override;
  HRESULT Set(ULONG display_id) override;
  HRESULT get_Red(SAFEARRAY** red) override { return HandOutChannel(record_.red, red); }
  HRESULT put_Red(SAFEARRAY* red) override { return TakeChannel(red, record_.red); }
  HRESULT get_Green(SAFEARRAY** green) override { return HandOutChannel(record_.green, green); }
  HRESULT put_Green(SAFEARRAY* green) override { return TakeChannel(green, record_.green); }
  HRESULT get_Blue(SAFEARRAY** blue) override { return HandOutChannel(record_.blue, blue); }
  HRESULT put_Blue(SAFEARRAY* blue) override { return TakeChannel(blue, record_.blue); }
  HRESULT get_NumPoints(ULONG* points) override;
  // Above 1024 (a channel's capacity): GAMMALUT_INVALID_NUMPOINTS, count kept.
  HRESULT put_NumPoints(ULONG points) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT put_GammaLUTType(GAMMA_LUT_TYPE type) override;

 private:
  HRESULT HandOutChannel(const GammaChannel& channel, SAFEARRAY** out) const;
  // Copies up to NumPoints entries; an array shorter than NumPoints copies what
  // it holds and sets GAMMALUT_INVALID_NUMPOINTS.
  HRESULT TakeChannel(SAFEARRAY* values, GammaChannel& channel);
  void PrepareRecord(ULONG display_id);

  GammaRampRecord record_{};
  ErrorMask<IDisplayGammaLUT::Codes> error_;
  ULONG num_points_ = kRelativeGammaPoints;
  GAMMA_LUT_TYPE type_ = GAMMA_LUT_TYPE_RELATIVE;
};

}  // namespace ovra
