// The dispatch maps of the video color interfaces and their piece of the type library.
#include "api/video_color.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IVideoColor, Method<&IVideoColor::Get>(1, "Get"),
                  Method<&IVideoColor::Set>(2, "Set"), ErrorGet<&IVideoColor::get_Error>(3),
                  PropGet<&IVideoColor::get_SupportedFeatures>(4, "SupportedFeatures"),
                  PropGet<&IVideoColor::get_StandardColorCorrection>(5, "StandardColorCorrection"),
                  PropPut<&IVideoColor::put_StandardColorCorrection>(
                      5, "StandardColorCorrection", Arg("StandardColorCorrection")),
                  PropGet<&IVideoColor::get_TotalColorCorrection>(6, "TotalColorCorrection"),
                  PropPut<&IVideoColor::put_TotalColorCorrection>(6, "TotalColorCorrection",
                                                                  Arg("TotalColorCorrection")),
                  PropGet<&IVideoColor::get_InputRange>(7, "InputRange"),
                  PropPut<&IVideoColor::put_InputRange>(7, "InputRange", Arg("InputRange")));

OVRA_DISPATCH_MAP(
    IStandardColorCorrection, PropGet<&IStandardColorCorrection::get_Supported>(1, "Supported"),
    ErrorGet<&IStandardColorCorrection::get_Error>(2),
    Method<&IStandardColorCorrection::Get>(3, "Get"),
    Method<&IStandardColorCorrection::Set>(4, "Set"),
    PropGet<&IStandardColorCorrection::get_DefaultFeatureSettings>(5, "DefaultFeatureSettings"),
    PropGet<&IStandardColorCorrection::get_FeatureSettings>(6, "FeatureSettings"),
    PropPut<&IStandardColorCorrection::put_FeatureSettings>(6, "FeatureSettings",
                                                            Arg("FeatureSettings")),
    PropGet<&IStandardColorCorrection::get_BrightnessValue>(7, "BrightnessValue"),
    PropPut<&IStandardColorCorrection::put_BrightnessValue>(7, "BrightnessValue", Arg("Value")),
    PropGet<&IStandardColorCorrection::get_BrightnessDefaultLevel>(8, "BrightnessDefaultLevel"),
    PropGet<&IStandardColorCorrection::get_BrightnessMinimum>(9, "BrightnessMinimum"),
    PropGet<&IStandardColorCorrection::get_BrightnessMaximum>(10, "BrightnessMaximum"),
    PropGet<&IStandardColorCorrection::get_BrightnessStep>(11, "BrightnessStep"),
    PropGet<&IStandardColorCorrection::get_ContrastValue>(12, "ContrastValue"),
    PropPut<&IStandardColorCorrection::put_ContrastValue>(12, "ContrastValue", Arg("Value")),
    PropGet<&IStandardColorCorrection::get_ContrastDefaultLevel>(13, "ContrastDefaultLevel"),
    PropGet<&IStandardColorCorrection::get_ContrastMinimum>(14, "ContrastMinimum"),
    PropGet<&IStandardColorCorrection::get_ContrastMaximum>(15, "ContrastMaximum"),
    PropGet<&IStandardColorCorrection::get_ContrastStep>(16, "ContrastStep"),
    PropGet<&IStandardColorCorrection::get_HueValue>(17, "HueValue"),
    PropPut<&IStandardColorCorrection::put_HueValue>(17, "HueValue", Arg("Value")),
    PropGet<&IStandardColorCorrection::get_HueDefaultLevel>(18, "HueDefaultLevel"),
    PropGet<&IStandardColorCorrection::get_HueMinimum>(19, "HueMinimum"),
    PropGet<&IStandardColorCorrection::get_HueMaximum>(20, "HueMaximum"),
    PropGet<&IStandardColorCorrection::get_HueStep>(21, "HueStep"),
    PropGet<&IStandardColorCorrection::get_SaturationValue>(22, "SaturationValue"),
    PropPut<&IStandardColorCorrection::put_SaturationValue>(22, "SaturationValue", Arg("Value")),
    PropGet<&IStandardColorCorrection::get_SaturationDefaultLevel>(23, "SaturationDefaultLevel"),
    PropGet<&IStandardColorCorrection::get_SaturationMinimum>(24, "SaturationMinimum"),
    PropGet<&IStandardColorCorrection::get_SaturationMaximum>(25, "SaturationMaximum"),
    PropGet<&IStandardColorCorrection::get_SaturationStep>(26, "SaturationStep"));

OVRA_DISPATCH_MAP(
    ITotalColorCorrection, PropGet<&ITotalColorCorrection::get_Supported>(1, "Supported"),
    ErrorGet<&ITotalColorCorrection::get_Error>(2), Method<&ITotalColorCorrection::Get>(3, "Get"),
    Method<&ITotalColorCorrection::Set>(4, "Set"),
    PropGet<&ITotalColorCorrection::get_ENABLE>(5, "ENABLE"),
    PropPut<&ITotalColorCorrection::put_ENABLE>(5, "ENABLE", Arg("ENABLE")),
    PropGet<&ITotalColorCorrection::get_Default>(6, "Default"),
    PropGet<&ITotalColorCorrection::get_RedValue>(7, "RedValue"),
    PropPut<&ITotalColorCorrection::put_RedValue>(7, "RedValue", Arg("Value")),
    PropGet<&ITotalColorCorrection::get_RedDefaultLevel>(8, "RedDefaultLevel"),
    PropGet<&ITotalColorCorrection::get_RedMinimum>(9, "RedMinimum"),
    PropGet<&ITotalColorCorrection::get_RedMaximum>(10, "RedMaximum"),
    PropGet<&ITotalColorCorrection::get_RedStep>(11, "RedStep"),
    PropGet<&ITotalColorCorrection::get_GreenValue>(12, "GreenValue"),
    PropPut<&ITotalColorCorrection::put_GreenValue>(12, "GreenValue", Arg("Value")),
    PropGet<&ITotalColorCorrection::get_GreenDefaultLevel>(13, "GreenDefaultLevel"),
    PropGet<&ITotalColorCorrection::get_GreenMinimum>(14, "GreenMinimum"),
    PropGet<&ITotalColorCorrection::get_GreenMaximum>(15, "GreenMaximum"),
    PropGet<&ITotalColorCorrection::get_GreenStep>(16, "GreenStep"),
    PropGet<&ITotalColorCorrection::get_BlueValue>(17, "BlueValue"),
    PropPut<&ITotalColorCorrection::put_BlueValue>(17, "BlueValue", Arg("Value")),
    PropGet<&ITotalColorCorrection::get_BlueDefaultLevel>(18, "BlueDefaultLevel"),
    PropGet<&ITotalColorCorrection::get_BlueMinimum>(19, "BlueMinimum"),
    PropGet<&ITotalColorCorrection::get_BlueMaximum>(20, "BlueMaximum"),
    PropGet<&ITotalColorCorrection::get_BlueStep>(21, "BlueStep"),
    PropGet<&ITotalColorCorrection::get_CyanValue>(22, "CyanValue"),
    PropPut<&ITotalColorCorrection::put_CyanValue>(22, "CyanValue", Arg("Value")),
    PropGet<&ITotalColorCorrection::get_CyanDefaultLevel>(23, "CyanDefaultLevel"),
    PropGet<&ITotalColorCorrection::get_CyanMinimum>(24, "CyanMinimum"),
    PropGet<&ITotalColorCorrection::get_CyanMaximum>(25, "CyanMaximum"),
    PropGet<&ITotalColorCorrection::get_CyanStep>(26, "CyanStep"),
    PropGet<&ITotalColorCorrection::get_MagentaValue>(27, "MagentaValue"),
    PropPut<&ITotalColorCorrection::put_MagentaValue>(27, "MagentaValue", Arg("Value")),
    PropGet<&ITotalColorCorrection::get_MagentaDefaultLevel>(28, "MagentaDefaultLevel"),
    PropGet<&ITotalColorCorrection::get_MagentaMinimum>(29, "MagentaMinimum"),
    PropGet<&ITotalColorCorrection::get_MagentaMaximum>(30, "MagentaMaximum"),
    PropGet<&ITotalColorCorrection::get_MagentaStep>(31, "MagentaStep"),
    PropGet<&ITotalColorCorrection::get_YellowValue>(32, "YellowValue"),
    PropPut<&ITotalColorCorrection::put_YellowValue>(32, "YellowValue", Arg("Value")),
    PropGet<&ITotalColorCorrection::get_YellowDefaultLevel>(33, "YellowDefaultLevel"),
    PropGet<&ITotalColorCorrection::get_YellowMinimum>(34, "YellowMinimum"),
    PropGet<&ITotalColorCorrection::get_YellowMaximum>(35, "YellowMaximum"),
    PropGet<&ITotalColorCorrection::get_YellowStep>(36, "YellowStep"));

OVRA_DISPATCH_MAP(IInputRange, PropGet<&IInputRange::get_Supported>(1, "Supported"),
                  ErrorGet<&IInputRange::get_Error>(2), Method<&IInputRange::Get>(3, "Get"),
                  Method<&IInputRange::Set>(4, "Set"),
                  PropGet<&IInputRange::get_FeatureSettings>(5, "FeatureSettings"),
                  PropPut<&IInputRange::put_FeatureSettings>(5, "FeatureSettings",
                                                             Arg("FeatureSettings")),
                  PropGet<&IInputRange::get_DefaultFeatureSettings>(6, "DefaultFeatureSettings"));

void AddVideoColorPiece(TypeLibrary& library) {
  AddInterfaces<IVideoColor, IStandardColorCorrection, ITotalColorCorrection, IInputRange>(library);
  AddEnumerations<VIDEO_COLOR_ERROR_CODES, FEATURE_SETTINGS_APP_DRIVER, INPUT_RANGE>(library);
}

}  // namespace ovra
