// The dispatch maps of the video scaling and gamut interfaces and their piece
// of the type library.
#include "api/library_piece.h"
#include "api/video_gamut.h"
#include "api/video_scaling.h"

namespace ovra {

OVRA_DISPATCH_MAP(
    IVideoScaling, Method<&IVideoScaling::Get>(1, "Get"), Method<&IVideoScaling::Set>(2, "Set"),
    PropGet<&IVideoScaling::get_ENABLE>(3, "ENABLE"),
    PropPut<&IVideoScaling::put_ENABLE>(3, "ENABLE", Arg("ENABLE")),
    PropGet<&IVideoScaling::get_Default>(4, "Default"),
    PropGet<&IVideoScaling::get_VerticalCropValue>(5, "VerticalCropValue"),
    PropPut<&IVideoScaling::put_VerticalCropValue>(5, "VerticalCropValue", Arg("Value")),
    PropGet<&IVideoScaling::get_VerticalCropDefaultLevel>(6, "VerticalCropDefaultLevel"),
    PropGet<&IVideoScaling::get_VerticalCropMinimum>(7, "VerticalCropMinimum"),
    PropGet<&IVideoScaling::get_VerticalCropMaximum>(8, "VerticalCropMaximum"),
    PropGet<&IVideoScaling::get_VerticalCropStep>(9, "VerticalCropStep"),
    PropGet<&IVideoScaling::get_UniformScaleRegionValue>(10, "UniformScaleRegionValue"),
    PropPut<&IVideoScaling::put_UniformScaleRegionValue>(10, "UniformScaleRegionValue",
                                                         Arg("Value")),
    PropGet<&IVideoScaling::get_UniformScaleRegionDefaultLevel>(11,
                                                                "UniformScaleRegionDefaultLevel"),
    PropGet<&IVideoScaling::get_UniformScaleRegionMinimum>(12, "UniformScaleRegionMinimum"),
    PropGet<&IVideoScaling::get_UniformScaleRegionMaximum>(13, "UniformScaleRegionMaximum"),
    PropGet<&IVideoScaling::get_UniformScaleRegionStep>(14, "UniformScaleRegionStep"),
    PropGet<&IVideoScaling::get_HorizontalStretchFactorValue>(15, "HorizontalStretchFactorValue"),
    PropPut<&IVideoScaling::put_HorizontalStretchFactorValue>(15, "HorizontalStretchFactorValue",
                                                              Arg("Value")),
    PropGet<&IVideoScaling::get_HorizontalStretchFactorDefaultLevel>(
        16, "HorizontalStretchFactorDefaultLevel"),
    PropGet<&IVideoScaling::get_HorizontalStretchFactorMinimum>(17,
                                                                "HorizontalStretchFactorMinimum"),
    PropGet<&IVideoScaling::get_HorizontalStretchFactorMaximum>(18,
                                                                "HorizontalStretchFactorMaximum"),
    PropGet<&IVideoScaling::get_HorizontalStretchFactorStep>(19, "HorizontalStretchFactorStep"),
    ErrorGet<&IVideoScaling::get_Error>(20),
    PropGet<&IVideoScaling::get_Supported>(21, "Supported"));

OVRA_DISPATCH_MAP(IVideoGamut, Method<&IVideoGamut::Get>(1, "Get"),
                  Method<&IVideoGamut::Set>(2, "Set"),
                  PropGet<&IVideoGamut::get_GamutCompression>(3, "GamutCompression"),
                  PropPut<&IVideoGamut::put_GamutCompression>(3, "GamutCompression",
                                                              Arg("GamutCompression")),
                  ErrorGet<&IVideoGamut::get_Error>(4),
                  PropGet<&IVideoGamut::get_SupportedFeatures>(5, "SupportedFeatures"));

OVRA_DISPATCH_MAP(IGamutCompression, Method<&IGamutCompression::Get>(1, "Get"),
                  Method<&IGamutCompression::Set>(2, "Set"),
                  PropGet<&IGamutCompression::get_FeatureSettings>(3, "FeatureSettings"),
                  PropPut<&IGamutCompression::put_FeatureSettings>(3, "FeatureSettings",
                                                                   Arg("FeatureSettings")),
                  PropGet<&IGamutCompression::get_DefaultFeatureSettings>(4,
                                                                          "DefaultFeatureSettings"),
                  ErrorGet<&IGamutCompression::get_Error>(6),
                  PropGet<&IGamutCompression::get_Supported>(7, "Supported"));

void AddVideoScalingAndGamutPiece(TypeLibrary& library) {
  AddInterfaces<IVideoScaling, IVideoGamut, IGamutCompression>(library);
  AddEnumerations<VIDEO_SCALING_ERROR_CODES, GAMUT_COMPRESSION_SETTINGS, VIDEO_GAMUT_ERROR_CODES>(
      library);
}

}  // namespace ovra
