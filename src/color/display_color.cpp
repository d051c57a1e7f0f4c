// The display color container's fan-out.
#include "color/display_color.h"

namespace ovra {
namespace {

// The wide and narrow gamut report the driver's supported word as it stands
// (1 from this driver), hue and saturation VARIANT_TRUE: any non-zero answer
// counts, so the container reaches the gamut objects whichever form the
// driver uses.
template <class I>
HRESULT AskAndRun(I* child, ULONG display_id, VARIANT_BOOL* cached, bool set) {
  if (!child) return S_OK;
  VARIANT_BOOL answer = VARIANT_FALSE;
  OVRA_TRY(child->Supported(display_id, &answer));
  *cached = answer;
  if (answer == VARIANT_FALSE) return S_OK;
  return set ? child->Set(display_id) : child->Get(display_id);
}

}  // namespace

HRESULT CDisplayColor::FanOutSupported(ULONG display_id, Step step) {
  const bool set = step == Step::kSet;
  OVRA_TRY(AskAndRun(hue_.Existing(), display_id, &hue_supported_, set));
  OVRA_TRY(AskAndRun(saturation_.Existing(), display_id, &saturation_supported_, set));
  OVRA_TRY(AskAndRun(wide_gamut_.Existing(), display_id, &wide_gamut_supported_, set));
  return AskAndRun(narrow_gamut_.Existing(), display_id, &narrow_gamut_supported_, set);
}

HRESULT CDisplayColor::Get(ULONG display_id) {
  // Every child but the custom matrix, which the client loads itself.
  OVRA_TRY(curves_.Ensure());
  OVRA_TRY(xvycc_.Ensure());
  OVRA_TRY(ycbcr_.Ensure());
  OVRA_TRY(narrow_gamut_.Ensure());
  OVRA_TRY(wide_gamut_.Ensure());
  OVRA_TRY(hue_.Ensure());
  OVRA_TRY(saturation_.Ensure());
  OVRA_TRY(curves_.Existing()->Get(display_id));
  OVRA_TRY(FanOutSupported(display_id, Step::kGet));
  OVRA_TRY(xvycc_.Existing()->Get(display_id));
  return ycbcr_.Existing()->Get(display_id);
}

HRESULT CDisplayColor::Set(ULONG display_id) {
  // The curves and the custom matrix are set by the client directly.
  OVRA_TRY(FanOutSupported(display_id, Step::kSet));
  if (IxvYCC* xvycc = xvycc_.Existing()) OVRA_TRY(xvycc->Set(display_id));
  if (IYCbCr* ycbcr = ycbcr_.Existing()) OVRA_TRY(ycbcr->Set(display_id));
  return S_OK;
}

}  // namespace ovra
