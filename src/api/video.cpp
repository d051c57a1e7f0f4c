// The dispatch maps of the video root, the video quality shapes and the quality
// container (its rows from the family table), and the video piece of the type
// library.
#include "api/video.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IVideo, PropGet<&IVideo::get_Quality>(1, "Quality"),
                  PropPut<&IVideo::put_Quality>(1, "Quality", Arg("Quality")),
                  ErrorGet<&IVideo::get_Error>(2), PropGet<&IVideo::get_Scaling>(3, "Scaling"),
                  PropPut<&IVideo::put_Scaling>(3, "Scaling", Arg("Scaling")),
                  PropGet<&IVideo::get_Gamut>(4, "Gamut"),
                  PropPut<&IVideo::put_Gamut>(4, "Gamut", Arg("Gamut")),
                  PropGet<&IVideo::get_SupportedFeatures>(5, "SupportedFeatures"),
                  PropGet<&IVideo::get_Color>(6, "Color"),
                  PropPut<&IVideo::put_Color>(6, "Color", Arg("Color")),
                  Method<&IVideo::Get>(7, "Get"), Method<&IVideo::Set>(8, "Set"));

OVRA_FAMILY_DISPATCH_MAP(IVideoSwitch, Method<&Interface::Get>(1, "Get"),
                         Method<&Interface::Set>(2, "Set"),
                         PropGet<&Interface::get_ENABLE>(3, "ENABLE"),
                         PropPut<&Interface::put_ENABLE>(3, "ENABLE", Arg("ENABLE")),
                         PropGet<&Interface::get_Default>(4, "Default"),
                         ErrorGet<&Interface::get_Error>(5),
                         PropGet<&Interface::get_Supported>(6, "Supported"));

OVRA_FAMILY_DISPATCH_MAP(IVideoSwitchPropertiesFirst, PropGet<&Interface::get_ENABLE>(1, "ENABLE"),
                         PropPut<&Interface::put_ENABLE>(1, "ENABLE", Arg("ENABLE")),
                         PropGet<&Interface::get_Default>(2, "Default"),
                         Method<&Interface::Get>(3, "Get"), Method<&Interface::Set>(4, "Set"),
                         ErrorGet<&Interface::get_Error>(5),
                         PropGet<&Interface::get_Supported>(6, "Supported"));

OVRA_FAMILY_DISPATCH_MAP(
    IVideoModeAndLevel, Method<&Interface::Get>(1, "Get"), Method<&Interface::Set>(2, "Set"),
    PropGet<&Interface::get_FeatureValue>(3, "FeatureValue"),
    PropPut<&Interface::put_FeatureValue>(3, "FeatureValue", Arg("FeatureValue")),
    PropGet<&Interface::get_DefaultFeatureValue>(4, "DefaultFeatureValue"),
    PropGet<&Interface::get_Value>(5, "Value"),
    PropPut<&Interface::put_Value>(5, "Value", Arg("Value")),
    PropGet<&Interface::get_DefaultLevel>(6, "DefaultLevel"),
    PropGet<&Interface::get_Maximum>(7, "Maximum"), PropGet<&Interface::get_Minimum>(8, "Minimum"),
    PropGet<&Interface::get_Step>(9, "Step"), ErrorGet<&Interface::get_Error>(10),
    PropGet<&Interface::get_Supported>(11, "Supported"));

OVRA_FAMILY_DISPATCH_MAP(
    IVideoReductionModeAndLevel, Method<&Interface::Get>(1, "Get"),
    Method<&Interface::Set>(2, "Set"), PropGet<&Interface::get_FeatureValue>(3, "FeatureValue"),
    PropPut<&Interface::put_FeatureValue>(3, "FeatureValue", Arg("FeatureValue")),
    PropGet<&Interface::get_DefaultFeatureValue>(5, "DefaultFeatureValue"),
    PropGet<&Interface::get_Value>(7, "Value"),
    PropPut<&Interface::put_Value>(7, "Value", Arg("Value")),
    PropGet<&Interface::get_DefaultLevel>(8, "DefaultLevel"),
    PropGet<&Interface::get_Minimum>(9, "Minimum"), PropGet<&Interface::get_Maximum>(10, "Maximum"),
    PropGet<&Interface::get_Step>(11, "Step"), ErrorGet<&Interface::get_Error>(12),
    PropGet<&Interface::get_Supported>(13, "Supported"));

OVRA_FAMILY_DISPATCH_MAP(
    IVideoEnhancement, Method<&Interface::Get>(1, "Get"), Method<&Interface::Set>(2, "Set"),
    PropGet<&Interface::get_ENABLE>(3, "ENABLE"),
    PropPut<&Interface::put_ENABLE>(3, "ENABLE", Arg("ENABLE")),
    PropGet<&Interface::get_Default>(4, "Default"), PropGet<&Interface::get_Value>(5, "Value"),
    PropPut<&Interface::put_Value>(5, "Value", Arg("Value")),
    PropGet<&Interface::get_DefaultLevel>(6, "DefaultLevel"),
    PropGet<&Interface::get_Minimum>(7, "Minimum"), PropGet<&Interface::get_Maximum>(8, "Maximum"),
    PropGet<&Interface::get_Step>(9, "Step"), ErrorGet<&Interface::get_Error>(10),
    PropGet<&Interface::get_Supported>(11, "Supported"));

// Every member's binding, once, in this unit.
#define OVRA_VIDEO_QUALITY_BINDING(Shape, Interface, ...) \
  template const InterfaceBinding& BindingOf<Interface>();
OVRA_VIDEO_QUALITY_TABLE(OVRA_VIDEO_QUALITY_BINDING)
#undef OVRA_VIDEO_QUALITY_BINDING

// The container's property of each row.
#define OVRA_VIDEO_QUALITY_PROPERTY_ROWS(Shape, Interface, Iid, Dispid, Property, Getter, Putter, \
                                         ...)                                                     \
  PropGet<&IVideoQuality::Getter>(Dispid, #Property),                                             \
      PropPut<&IVideoQuality::Putter>(Dispid, #Property, Arg(#Property)),
OVRA_DISPATCH_MAP(IVideoQuality, Method<&IVideoQuality::Get>(1, "Get"),
                  Method<&IVideoQuality::Set>(2, "Set"),
                  OVRA_VIDEO_QUALITY_TABLE(OVRA_VIDEO_QUALITY_PROPERTY_ROWS)
                      ErrorGet<&IVideoQuality::get_Error>(9),
                  PropGet<&IVideoQuality::get_SupportedFeatures>(10, "SupportedFeatures"));
#undef OVRA_VIDEO_QUALITY_PROPERTY_ROWS

void AddVideoColorPiece(TypeLibrary& library);
void AddVideoScalingAndGamutPiece(TypeLibrary& library);

void AddVideoPiece(TypeLibrary& library) {
  AddInterfaces<IVideo, IVideoQuality>(library);
  ForEachFamilyRow<VideoQualityTable>(
      [&]<class Row>() { AddInterfaces<typename Row::Interface>(library); });
  AddEnumerations<VIDEO_ERROR_CODES, VIDEO_QUALITY_ERROR_CODES, DEFAULT_FEATURE_VALUE,
                  FEATURE_SETTINGS, NOISE_REDUCTION_FEATURE_SETTINGS>(library);
  AddVideoColorPiece(library);
  AddVideoScalingAndGamutPiece(library);
}

}  // namespace ovra
