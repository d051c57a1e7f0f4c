// The dispatch maps of the video root and the video quality interfaces, and
// the video piece of the type library.
#include "api/video.h"

#include "api/library_piece.h"

namespace ovra {

// Binds names and dispatch ids to the C++ methods of the video interfaces, so that late-bound
// clients can call them, and adds those interfaces to the type library. Each map stands alone: ids
// are unique per property or method within one interface and carry no meaning across interfaces. A
// property's get and put entries share an id, while a property with only a get entry is read-only.
// AddVideoPiece then publishes the mapped interfaces and their enumerations and calls two further
// functions for the rest of the video family.
OVRA_DISPATCH_MAP(IVideo,
    PropGet<&IVideo::get_Quality>(1, "Quality"),
    PropPut<&IVideo::put_Quality>(1, "Quality", Arg("Quality")),
    ErrorGet<&IVideo::get_Error>(2),
    PropGet<&IVideo::get_Scaling>(3, "Scaling"),
    PropPut<&IVideo::put_Scaling>(3, "Scaling", Arg("Scaling")),
    PropGet<&IVideo::get_Gamut>(4, "Gamut"),
    PropPut<&IVideo::put_Gamut>(4, "Gamut", Arg("Gamut")),
    PropGet<&IVideo::get_SupportedFeatures>(5, "SupportedFeatures"),
    PropGet<&IVideo::get_Color>(6, "Color"),
    PropPut<&IVideo::put_Color>(6, "Color", Arg("Color")),
    Method<&IVideo::Get>(7, "Get"),
    Method<&IVideo::Set>(8, "Set"));

// Invoke tells reading from writing by its flags and not by the id: id 5 with the property-get
// flag reaches get_Sharpness, and with the property-put flag put_Sharpness. Both entries must
// therefore keep the same id and name.
OVRA_DISPATCH_MAP(IVideoQuality,
    Method<&IVideoQuality::Get>(1, "Get"),
    Method<&IVideoQuality::Set>(2, "Set"),
    PropGet<&IVideoQuality::get_FilmModeDetection>(3, "FilmModeDetection"),
    PropPut<&IVideoQuality::put_FilmModeDetection>(3, "FilmModeDetection", Arg("FilmModeDetection")),
    PropGet<&IVideoQuality::get_NoiseReduction>(4, "NoiseReduction"),
    PropPut<&IVideoQuality::put_NoiseReduction>(4, "NoiseReduction", Arg("NoiseReduction")),
    PropGet<&IVideoQuality::get_Sharpness>(5, "Sharpness"),
    PropPut<&IVideoQuality::put_Sharpness>(5, "Sharpness", Arg("Sharpness")),
    PropGet<&IVideoQuality::get_SkinToneEnhancement>(6, "SkinToneEnhancement"),
    PropPut<&IVideoQuality::put_SkinToneEnhancement>(6, "SkinToneEnhancement", Arg("SkinToneEnhancement")),
    PropGet<&IVideoQuality::get_ContrastEnhancement>(7, "ContrastEnhancement"),
    PropPut<&IVideoQuality::put_ContrastEnhancement>(7, "ContrastEnhancement", Arg("ContrastEnhancement")),
    PropGet<&IVideoQuality::get_ImageStabilization>(8, "ImageStabilization"),
    PropPut<&IVideoQuality::put_ImageStabilization>(8, "ImageStabilization", Arg("ImageStabilization")),
    ErrorGet<&IVideoQuality::get_Error>(9),
    PropGet<&IVideoQuality::get_SupportedFeatures>(10, "SupportedFeatures"));

// Film mode detection and image stabilization have the same members but different ids: 1 is Get
// here and ENABLE there, so the two maps cannot be merged into a family map.
OVRA_DISPATCH_MAP(IFilmModeDetection,
    Method<&IFilmModeDetection::Get>(1, "Get"),
    Method<&IFilmModeDetection::Set>(2, "Set"),
    PropGet<&IFilmModeDetection::get_ENABLE>(3, "ENABLE"),
    PropPut<&IFilmModeDetection::put_ENABLE>(3, "ENABLE", Arg("ENABLE")),
    PropGet<&IFilmModeDetection::get_Default>(4, "Default"),
    ErrorGet<&IFilmModeDetection::get_Error>(5),
    PropGet<&IFilmModeDetection::get_Supported>(6, "Supported"));

OVRA_DISPATCH_MAP(IImageStabilization,
    PropGet<&IImageStabilization::get_ENABLE>(1, "ENABLE"),
    PropPut<&IImageStabilization::put_ENABLE>(1, "ENABLE", Arg("ENABLE")),
    PropGet<&IImageStabilization::get_Default>(2, "Default"),
    Method<&IImageStabilization::Get>(3, "Get"),
    Method<&IImageStabilization::Set>(4, "Set"),
    ErrorGet<&IImageStabilization::get_Error>(5),
    PropGet<&IImageStabilization::get_Supported>(6, "Supported"));

// Maximum is 7 and Minimum 8, the reverse of the order in the noise reduction and enhancement
// maps. Clients may have these ids compiled in, so leave them as they are.
OVRA_DISPATCH_MAP(ISharpness,
    Method<&ISharpness::Get>(1, "Get"),
    Method<&ISharpness::Set>(2, "Set"),
    PropGet<&ISharpness::get_FeatureValue>(3, "FeatureValue"),
    PropPut<&ISharpness::put_FeatureValue>(3, "FeatureValue", Arg("FeatureValue")),
    PropGet<&ISharpness::get_DefaultFeatureValue>(4, "DefaultFeatureValue"),
    PropGet<&ISharpness::get_Value>(5, "Value"),
    PropPut<&ISharpness::put_Value>(5, "Value", Arg("Value")),
    PropGet<&ISharpness::get_DefaultLevel>(6, "DefaultLevel"),
    PropGet<&ISharpness::get_Maximum>(7, "Maximum"),
    PropGet<&ISharpness::get_Minimum>(8, "Minimum"),
    PropGet<&ISharpness::get_Step>(9, "Step"),
    ErrorGet<&ISharpness::get_Error>(10),
    PropGet<&ISharpness::get_Supported>(11, "Supported"));

// The ids skip 4 and 6, so Value is 7 here but 5 in ISharpness. Closing the gaps would renumber
// every later member and break clients that hold the old ids.
OVRA_DISPATCH_MAP(INoiseReduction,
    Method<&INoiseReduction::Get>(1, "Get"),
    Method<&INoiseReduction::Set>(2, "Set"),
    PropGet<&INoiseReduction::get_FeatureValue>(3, "FeatureValue"),
    PropPut<&INoiseReduction::put_FeatureValue>(3, "FeatureValue", Arg("FeatureValue")),
    PropGet<&INoiseReduction::get_DefaultFeatureValue>(5, "DefaultFeatureValue"),
    PropGet<&INoiseReduction::get_Value>(7, "Value"),
    PropPut<&INoiseReduction::put_Value>(7, "Value", Arg("Value")),
    PropGet<&INoiseReduction::get_DefaultLevel>(8, "DefaultLevel"),
    PropGet<&INoiseReduction::get_Minimum>(9, "Minimum"),
    PropGet<&INoiseReduction::get_Maximum>(10, "Maximum"),
    PropGet<&INoiseReduction::get_Step>(11, "Step"),
    ErrorGet<&INoiseReduction::get_Error>(12),
    PropGet<&INoiseReduction::get_Supported>(13, "Supported"));

// Interface stands for each type listed in the instances line below, so one set of entries serves
// both enhancement interfaces and their ids cannot drift apart.
OVRA_FAMILY_DISPATCH_MAP(IVideoEnhancement,
    Method<&Interface::Get>(1, "Get"),
    Method<&Interface::Set>(2, "Set"),
    PropGet<&Interface::get_ENABLE>(3, "ENABLE"),
    PropPut<&Interface::put_ENABLE>(3, "ENABLE", Arg("ENABLE")),
    PropGet<&Interface::get_Default>(4, "Default"),
    PropGet<&Interface::get_Value>(5, "Value"),
    PropPut<&Interface::put_Value>(5, "Value", Arg("Value")),
    PropGet<&Interface::get_DefaultLevel>(6, "DefaultLevel"),
    PropGet<&Interface::get_Minimum>(7, "Minimum"),
    PropGet<&Interface::get_Maximum>(8, "Maximum"),
    PropGet<&Interface::get_Step>(9, "Step"),
    ErrorGet<&Interface::get_Error>(10),
    PropGet<&Interface::get_Supported>(11, "Supported"));
// Another interface of this family has to be listed here to receive the map, and also in
// AddVideoPiece to appear in the type library.
OVRA_DISPATCH_MAP_INSTANCES(ISkinToneEnhancement, IContrastEnhancement)

void AddVideoColorPiece(TypeLibrary& library);
// Declared by hand and not through a header, so a definition with a different parameter type goes
// unnoticed until linking.
void AddVideoScalingAndGamutPiece(TypeLibrary& library);

void AddVideoPiece(TypeLibrary& library) {
  AddInterfaces<IVideo, IVideoQuality, IFilmModeDetection, INoiseReduction, ISharpness,
                ISkinToneEnhancement, IContrastEnhancement, IImageStabilization>(library);
  AddEnumerations<VIDEO_ERROR_CODES, VIDEO_QUALITY_ERROR_CODES, DEFAULT_FEATURE_VALUE,
                  FEATURE_SETTINGS, NOISE_REDUCTION_FEATURE_SETTINGS>(library);
  // BuildLibrary lists only AddVideoPiece for video, so these two calls are what brings the color,
  // scaling and gamut parts into the library.
  AddVideoColorPiece(library);
  AddVideoScalingAndGamutPiece(library);
}

}  // namespace ovra
