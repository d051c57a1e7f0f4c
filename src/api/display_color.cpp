// The dispatch maps of the desktop color interfaces, and their piece of the type library.
#include "api/display_color.h"

#include "api/display_post_processing.h"
#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IDisplayColor, Method<&IDisplayColor::Get>(1, "Get", Arg("DisplayID")),
                  Method<&IDisplayColor::Set>(2, "Set", Arg("DisplayID")),
                  // Always 0 (the children keep their own masks): no enumeration.
                  PropGet<&IDisplayColor::get_Error>(3, "Error"),
                  PropGet<&IDisplayColor::get_Curves>(4, "Curves"),
                  PropPut<&IDisplayColor::put_Curves>(4, "Curves", Arg("Curves")),
                  PropGet<&IDisplayColor::get_xvYCC>(5, "xvYCC"),
                  PropPut<&IDisplayColor::put_xvYCC>(5, "xvYCC", Arg("xvYCC")),
                  PropGet<&IDisplayColor::get_YCbCr>(6, "YCbCr"),
                  PropPut<&IDisplayColor::put_YCbCr>(6, "YCbCr", Arg("YCbCr")),
                  PropGet<&IDisplayColor::get_CustomMatrix>(7, "CustomMatrix"),
                  PropPut<&IDisplayColor::put_CustomMatrix>(7, "CustomMatrix", Arg("CustomMatrix")),
                  PropGet<&IDisplayColor::get_NarrowGamut>(8, "NarrowGamut"),
                  PropPut<&IDisplayColor::put_NarrowGamut>(8, "NarrowGamut", Arg("NarrowGamut")),
                  PropGet<&IDisplayColor::get_WideGamut>(9, "WideGamut"),
                  PropPut<&IDisplayColor::put_WideGamut>(9, "WideGamut", Arg("WideGamut")),
                  PropGet<&IDisplayColor::get_Hue>(10, "Hue"),
                  PropPut<&IDisplayColor::put_Hue>(10, "Hue", Arg("Hue")),
                  PropGet<&IDisplayColor::get_Saturation>(11, "Saturation"),
                  PropPut<&IDisplayColor::put_Saturation>(11, "Saturation", Arg("Saturation")));

OVRA_DISPATCH_MAP(IColorCurves, Method<&IColorCurves::Get>(1, "Get", Arg("DisplayID")),
                  Method<&IColorCurves::Set>(2, "Set", Arg("DisplayID")),
                  PropGet<&IColorCurves::get_Brightness>(3, "Brightness"),
                  PropPut<&IColorCurves::put_Brightness>(3, "Brightness", Arg("Brightness")),
                  PropGet<&IColorCurves::get_Contrast>(4, "Contrast"),
                  PropPut<&IColorCurves::put_Contrast>(4, "Contrast", Arg("Contrast")),
                  PropGet<&IColorCurves::get_Gamma>(5, "Gamma"),
                  PropPut<&IColorCurves::put_Gamma>(5, "Gamma", Arg("Gamma")),
                  PropGet<&IColorCurves::get_CustomLookUpTable>(6, "CustomLookUpTable"),
                  PropPut<&IColorCurves::put_CustomLookUpTable>(6, "CustomLookUpTable",
                                                                Arg("CustomLookUpTable")),
                  ErrorGet<&IColorCurves::get_Error>(7));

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

OVRA_DISPATCH_MAP(IDisplayGammaLUT, Method<&IDisplayGammaLUT::Get>(1, "Get", Arg("DisplayID")),
                  Method<&IDisplayGammaLUT::Set>(2, "Set", Arg("DisplayID")),
                  PropGet<&IDisplayGammaLUT::get_Red>(3, "Red", Arg("Red").Array(VT_UI2)),
                  PropPut<&IDisplayGammaLUT::put_Red>(3, "Red", Arg("Red").Array(VT_UI2)),
                  PropGet<&IDisplayGammaLUT::get_Green>(4, "Green", Arg("Green").Array(VT_UI2)),
                  PropPut<&IDisplayGammaLUT::put_Green>(4, "Green", Arg("Green").Array(VT_UI2)),
                  PropGet<&IDisplayGammaLUT::get_Blue>(5, "Blue", Arg("Blue").Array(VT_UI2)),
                  PropPut<&IDisplayGammaLUT::put_Blue>(5, "Blue", Arg("Blue").Array(VT_UI2)),
                  PropGet<&IDisplayGammaLUT::get_NumPoints>(6, "NumPoints"),
                  PropPut<&IDisplayGammaLUT::put_NumPoints>(6, "NumPoints", Arg("NumPoints")),
                  ErrorGet<&IDisplayGammaLUT::get_Error>(7),
                  PropPut<&IDisplayGammaLUT::put_GammaLUTType>(8, "GammaLUTType",
                                                               Arg("GammaLUTType")));

OVRA_FAMILY_DISPATCH_MAP(
    IColorAdjustment, Method<&Interface::Get>(1, "Get", Arg("DisplayID")),
    Method<&Interface::Set>(2, "Set", Arg("DisplayID")),
    Method<&Interface::Supported>(3, "Supported", Arg("DisplayID"), Arg("Supported")),
    PropGet<&Interface::get_COLORSPACE>(4, "COLORSPACE"),
    PropGet<&Interface::get_Value>(5, "Value"),
    PropPut<&Interface::put_Value>(5, "Value", Arg("Value")),
    PropGet<&Interface::get_Default>(6, "Default"), PropGet<&Interface::get_Minimum>(7, "Minimum"),
    PropGet<&Interface::get_Maximum>(8, "Maximum"), PropGet<&Interface::get_Step>(9, "Step"),
    ErrorGet<&Interface::get_Error>(10));
OVRA_DISPATCH_MAP_INSTANCES(IHue, ISaturation)

OVRA_DISPATCH_MAP(
    IWideGamut, Method<&IWideGamut::Get>(1, "Get", Arg("DisplayID")),
    Method<&IWideGamut::Set>(2, "Set", Arg("DisplayID")),
    Method<&IWideGamut::Supported>(3, "Supported", Arg("DisplayID"), Arg("Supported")),
    PropGet<&IWideGamut::get_ExpansionLevel>(4, "ExpansionLevel"),
    PropPut<&IWideGamut::put_ExpansionLevel>(4, "ExpansionLevel", Arg("ExpansionLevel")),
    PropGet<&IWideGamut::get_UseCustomMatrix>(5, "UseCustomMatrix"),
    PropPut<&IWideGamut::put_UseCustomMatrix>(5, "UseCustomMatrix", Arg("UseCustomMatrix")),
    ErrorGet<&IWideGamut::get_Error>(6),
    PropPut<&IWideGamut::put_CustomMatrix>(7, "CustomMatrix", Arg("CustomMatrix").Array(VT_R4)));

OVRA_DISPATCH_MAP(INarrowGamut,
                  Method<&INarrowGamut::Supported>(1, "Supported", Arg("DisplayID"),
                                                   Arg("Supported")),
                  Method<&INarrowGamut::Get>(2, "Get", Arg("DisplayID")),
                  Method<&INarrowGamut::Set>(3, "Set", Arg("DisplayID")),
                  ErrorGet<&INarrowGamut::get_Error>(4),
                  PropGet<&INarrowGamut::get_ENABLE>(5, "ENABLE"),
                  PropPut<&INarrowGamut::put_ENABLE>(5, "ENABLE", Arg("ENABLE")));

OVRA_DISPATCH_MAP(
    IxvYCC, Method<&IxvYCC::Get>(1, "Get", Arg("DisplayID")),
    Method<&IxvYCC::Set>(2, "Set", Arg("DisplayID")), PropGet<&IxvYCC::get_ENABLE>(3, "ENABLE"),
    PropPut<&IxvYCC::put_ENABLE>(3, "ENABLE", Arg("ENABLE")), ErrorGet<&IxvYCC::get_Error>(4),
    PropGet<&IxvYCC::get_Supported>(5, "Supported", Arg("DisplayID"), Arg("Supported")),
    PropGet<&IxvYCC::get_HDMI_GBD_Data>(6, "HDMI_GBD_Data", Arg("HDMI_GBD_Data").Array(VT_UI1)),
    PropPut<&IxvYCC::put_HDMI_GBD_Data>(6, "HDMI_GBD_Data", Arg("HDMI_GBD_Data").Array(VT_UI1)),
    PropGet<&IxvYCC::get_HDMI_GBD_Data_MaxSize>(7, "HDMI_GBD_Data_MaxSize"));

OVRA_DISPATCH_MAP(
    IYCbCr, Method<&IYCbCr::Get>(1, "Get", Arg("DisplayID")),
    Method<&IYCbCr::Set>(2, "Set", Arg("DisplayID")), PropGet<&IYCbCr::get_ENABLE>(3, "ENABLE"),
    PropPut<&IYCbCr::put_ENABLE>(3, "ENABLE", Arg("ENABLE")), ErrorGet<&IYCbCr::get_Error>(4),
    PropGet<&IYCbCr::get_Supported>(5, "Supported", Arg("DisplayID"), Arg("Supported")));

OVRA_DISPATCH_MAP(
    ICustomMatrix, Method<&ICustomMatrix::Get>(1, "Get", Arg("DisplayID")),
    Method<&ICustomMatrix::Set>(2, "Set", Arg("DisplayID")),
    Method<&ICustomMatrix::Supported>(3, "Supported", Arg("ulDisplayID"), Arg("Supported")),
    PropGet<&ICustomMatrix::get_ENABLE>(4, "ENABLE"),
    PropPut<&ICustomMatrix::put_ENABLE>(4, "ENABLE", Arg("ENABLE")),
    PropGet<&ICustomMatrix::get_Target>(5, "Target"),
    PropPut<&ICustomMatrix::put_Target>(5, "Target", Arg("Target")),
    PropGet<&ICustomMatrix::get_Matrix601>(6, "Matrix601", Arg("Matrix601").Array(VT_R4)),
    PropPut<&ICustomMatrix::put_Matrix601>(6, "Matrix601", Arg("Matrix601").Array(VT_R4)),
    PropGet<&ICustomMatrix::get_Matrix709>(7, "Matrix709", Arg("Matrix709").Array(VT_R4)),
    PropPut<&ICustomMatrix::put_Matrix709>(7, "Matrix709", Arg("Matrix709").Array(VT_R4)),
    ErrorGet<&ICustomMatrix::get_Error>(8));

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
