// The dispatch maps of the desktop color interfaces, and their piece of the type library.
#include "api/display_color.h"

#include "api/display_post_processing.h"
#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IDisplayColor, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYCOLOR_MEMBERS));

OVRA_DISPATCH_MAP(IColorCurves, OVRA_DISPATCH_ROWS(OVRA_ICOLORCURVES_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IColorChannels, OVRA_DISPATCH_ROWS(OVRA_ICOLORCHANNELS_MEMBERS));
OVRA_DISPATCH_MAP_INSTANCE(IDisplayBrightness);
OVRA_DISPATCH_MAP_INSTANCE(IDisplayContrast);

// The channels of brightness and contrast, then its own.
OVRA_DISPATCH_MAP(IDisplayGamma, OVRA_DISPATCH_ROWS(OVRA_ICOLORCHANNELS_MEMBERS)
                                     OVRA_DISPATCH_ROWS(OVRA_IDISPLAYGAMMA_MEMBERS));

OVRA_DISPATCH_MAP(IDisplayGammaLUT, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYGAMMALUT_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IColorAdjustment, OVRA_DISPATCH_ROWS(OVRA_ICOLORADJUSTMENT_MEMBERS));
OVRA_DISPATCH_MAP_INSTANCE(IHue);
OVRA_DISPATCH_MAP_INSTANCE(ISaturation);

OVRA_DISPATCH_MAP(IWideGamut, OVRA_DISPATCH_ROWS(OVRA_IWIDEGAMUT_MEMBERS));

OVRA_DISPATCH_MAP(INarrowGamut, OVRA_DISPATCH_ROWS(OVRA_INARROWGAMUT_MEMBERS));

OVRA_DISPATCH_MAP(IxvYCC, OVRA_DISPATCH_ROWS(OVRA_IXVYCC_MEMBERS));

OVRA_DISPATCH_MAP(IYCbCr, OVRA_DISPATCH_ROWS(OVRA_IYCBCR_MEMBERS));

OVRA_DISPATCH_MAP(ICustomMatrix, OVRA_DISPATCH_ROWS(OVRA_ICUSTOMMATRIX_MEMBERS));

// Signature and namespace must match the definition, or the call below fails to link.
void AddPostProcessingPiece(TypeLibrary& library);  // display_post_processing.cpp

void AddColorPiece(TypeLibrary& library) {
  // Lists the concrete interfaces only; the families IColorChannels and IColorAdjustment appear
  // through their members. An interface added above with a map must be added here too, or this
  // piece leaves it out of the library.
  AddInterfaces<IDisplayColor, IColorCurves, IDisplayBrightness, IDisplayContrast, IDisplayGamma,
                IDisplayGammaLUT, IHue, ISaturation, IWideGamut, INarrowGamut, IxvYCC, IYCbCr,
                ICustomMatrix>(library);
  AddEnumerations<CURVES_ERROR_CODES, GAMMALUT_ERROR_CODES, GAMMA_LUT_TYPE, HUE_ERROR_CODES,
                  SATURATION_ERROR_CODES, COLORSPACE, WIDE_GAMUT_ERROR_CODES,
                  NARROW_GAMUT_ERROR_CODES, XVYCC_ERROR_CODES, YCBCR_ERROR_CODES,
                  CUSTOM_MATRIX_ERROR_CODES, TARGET_TYPE>(library);
  // Post-processing is chained from here, so a caller that adds the color piece must not add that
  // one separately to the same library.
  AddPostProcessingPiece(library);
}

}  // namespace ovra
