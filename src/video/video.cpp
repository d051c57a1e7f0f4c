// The video root.
#include "video/video.h"

namespace ovra {

// Fans the video root's Get and Set out to the color, quality, scaling and gamut containers and
// combines what they report. UpdateMasks stores each container's support in a member mask.
// get_SupportedFeatures ORs the four masks together, while Get uses them to pass over a container
// that supports nothing. get_Error folds the containers' errors into one mask, with a separate
// code for each container.
HRESULT CVideo::UpdateMasks() {
  IVideoColor* color = color_.Existing();
  IVideoQuality* quality = quality_.Existing();
  IVideoScaling* scaling = scaling_.Existing();
  IVideoGamut* gamut = gamut_.Existing();
  if (!color || !quality || !scaling || !gamut) return E_POINTER;
  OVRA_TRY(color->get_SupportedFeatures(&color_mask_));
  OVRA_TRY(quality->get_SupportedFeatures(&quality_mask_));
  VARIANT_BOOL scaling_supported = VARIANT_FALSE;
  OVRA_TRY(scaling->get_Supported(&scaling_supported));
  // Once reported, the scaling bits stay.
  if (scaling_supported == VARIANT_TRUE) scaling_mask_ = kVideoAnyFeature | kVideoScaling;
  return gamut->get_SupportedFeatures(&gamut_mask_);
}

HRESULT CVideo::get_SupportedFeatures(ULONG* features) {
  if (!features) return E_POINTER;
  OVRA_TRY(UpdateMasks());
  *features = color_mask_ | quality_mask_ | scaling_mask_ | gamut_mask_;
  return S_OK;
}

HRESULT CVideo::Get() {
  // All four slots are ensured before UpdateMasks, which gives E_POINTER for a missing container,
  // and before the Existing() results below are used without a null test.
  OVRA_TRY(quality_.Ensure());
  OVRA_TRY(color_.Ensure());
  OVRA_TRY(scaling_.Ensure());
  OVRA_TRY(gamut_.Ensure());
  OVRA_TRY(UpdateMasks());
  if (color_mask_ != 0) OVRA_TRY(color_.Existing()->Get());
  if (quality_mask_ != 0) OVRA_TRY(quality_.Existing()->Get());
  if (scaling_mask_ != 0) OVRA_TRY(scaling_.Existing()->Get());
  if (gamut_mask_ != 0) OVRA_TRY(gamut_.Existing()->Get());
  return S_OK;
}

// No support test here: each container tests its own features.
HRESULT CVideo::Set() {
  // A container that does not exist is skipped, not created.
  if (IVideoColor* color = color_.Existing()) OVRA_TRY(color->Set());
  if (IVideoQuality* quality = quality_.Existing()) OVRA_TRY(quality->Set());
  if (IVideoScaling* scaling = scaling_.Existing()) OVRA_TRY(scaling->Set());
  if (IVideoGamut* gamut = gamut_.Existing()) OVRA_TRY(gamut->Set());
  return S_OK;
}

HRESULT CVideo::get_Error(ULONG* error) {
  if (!error) return E_POINTER;
  ErrorMask<IVideo::Codes> mask;
  FoldChildError(mask, color_, VIDEO_COLOR_ERROR);
  FoldChildError(mask, quality_, VIDEO_QUALITY_ERROR);
  FoldChildError(mask, scaling_, VIDEO_SCALING_ERROR);
  FoldChildError(mask, gamut_, VIDEO_GAMUT_ERROR);
  return mask.Report(error);
}

}  // namespace ovra
