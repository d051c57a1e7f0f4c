// The dispatch maps of the desktop color interfaces, and their piece of the type library.
#include "api/display_color.h"

#include "api/display_post_processing.h"
#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IDisplayColor, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYCOLOR_MEMBERS));

OVRA_DISPATCH_MAP(IColorCurves, OVRA_DISPATCH_ROWS(OVRA_ICOLORCURVES_MEMBERS));

// The channel rows shared by brightness, contrast and gamma.
#define OVRA_COLOR_CHANNEL_ROWS(I)                                                          \
  PropGet<&I::get_Red>(1, "Red"), PropPut<&I::put_Red>(1, "Red", Arg("Red")),               \
      PropGet<&I::get_Green>(2, "Green"), PropPut<&I::put_Green>(2, "Green", Arg("Green")), \
      PropGet<&I::get_Blue>(3, "Blue"), PropPut<&I::put_Blue>(3, "Blue", Arg("Blue")),      \
      PropGet<&I::get_Default>(4, "Default"), PropGet<&I::get_Minimum>(5, "Minimum"),       \
      PropGet<&I::get_Maximum>(6, "Maximum"), PropGet<&I::get_Step>(7, "Step")

OVRA_FAMILY_DISPATCH_MAP(IColorChannels, OVRA_COLOR_CHANNEL_ROWS(Interface));
OVRA_DISPATCH_MAP_INSTANCES(IDisplayBrightness, IDisplayContrast)

OVRA_DISPATCH_MAP(IDisplayGamma, OVRA_COLOR_CHANNEL_ROWS(IDisplayGamma),
                  PropGet<&IDisplayGamma::get_DoublePrecision>(8, "DoublePrecision"),
                  PropPut<&IDisplayGamma::put_DoublePrecision>(8, "DoublePrecision",
                                                               Arg("DoublePrecision")));

#undef OVRA_COLOR_CHANNEL_ROWS

OVRA_DISPATCH_MAP(IDisplayGammaLUT, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYGAMMALUT_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IColorAdjustment, OVRA_DISPATCH_ROWS(OVRA_ICOLORADJUSTMENT_MEMBERS));
OVRA_DISPATCH_MAP_INSTANCES(IHue, ISaturation)

OVRA_DISPATCH_MAP(IWideGamut, OVRA_DISPATCH_ROWS(OVRA_IWIDEGAMUT_MEMBERS));

OVRA_DISPATCH_MAP(INarrowGamut, OVRA_DISPATCH_ROWS(OVRA_INARROWGAMUT_MEMBERS));

OVRA_DISPATCH_MAP(IxvYCC, OVRA_DISPATCH_ROWS(OVRA_IXVYCC_MEMBERS));

OVRA_DISPATCH_MAP(IYCbCr, OVRA_DISPATCH_ROWS(OVRA_IYCBCR_MEMBERS));

OVRA_DISPATCH_MAP(ICustomMatrix, OVRA_DISPATCH_ROWS(OVRA_ICUSTOMMATRIX_MEMBERS));

void AddPostProcessingPiece(TypeLibrary& library);  // display_post_processing.cpp

void AddColorPiece(TypeLibrary& library) {
  AddInterfaces<IDisplayColor, IColorCurves, IDisplayBrightness, IDisplayContrast, IDisplayGamma,
                IDisplayGammaLUT, IHue, ISaturation, IWideGamut, INarrowGamut, IxvYCC, IYCbCr,
                ICustomMatrix>(library);
  AddEnumerations<CURVES_ERROR_CODES, GAMMALUT_ERROR_CODES, GAMMA_LUT_TYPE, HUE_ERROR_CODES,
                  SATURATION_ERROR_CODES, COLORSPACE, WIDE_GAMUT_ERROR_CODES,
                  NARROW_GAMUT_ERROR_CODES, XVYCC_ERROR_CODES, YCBCR_ERROR_CODES,
                  CUSTOM_MATRIX_ERROR_CODES, TARGET_TYPE>(library);
  AddPostProcessingPiece(library);
}

}  // namespace ovra
