// The dispatch maps of the post-processing interfaces. They stay outside the
// type library's public description, yet join it so scripts reach them by name.
#include "api/display_post_processing.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(
    IDisplayPostProcessing, Method<&IDisplayPostProcessing::Get>(1, "Get"),
    Method<&IDisplayPostProcessing::Set>(2, "Set"),
    PropGet<&IDisplayPostProcessing::get_AmbientColorControl>(3, "AmbientColorControl"),
    PropPut<&IDisplayPostProcessing::put_AmbientColorControl>(3, "AmbientColorControl",
                                                              Arg("AmbientColorControl")),
    PropGet<&IDisplayPostProcessing::get_ColorCorrection>(4, "ColorCorrection"),
    PropPut<&IDisplayPostProcessing::put_ColorCorrection>(4, "ColorCorrection",
                                                          Arg("ColorCorrection")),
    PropGet<&IDisplayPostProcessing::get_DisplaySharpness>(5, "DisplaySharpness"),
    PropPut<&IDisplayPostProcessing::put_DisplaySharpness>(5, "DisplaySharpness",
                                                           Arg("DisplaySharpness")),
    PropGet<&IDisplayPostProcessing::get_CustomLUT>(6, "CustomLUT"),
    PropPut<&IDisplayPostProcessing::put_CustomLUT>(6, "CustomLUT", Arg("CustomLUT")),
    Method<&IDisplayPostProcessing::Supported>(7, "Supported", Arg("Supported")),
    ErrorGet<&IDisplayPostProcessing::get_Error>(8),
    PropGet<&IDisplayPostProcessing::get_ENABLE>(9, "ENABLE"),
    PropPut<&IDisplayPostProcessing::put_ENABLE>(9, "ENABLE", Arg("ENABLE")));

OVRA_DISPATCH_MAP(
    IAmbientColorControl, Method<&IAmbientColorControl::Get>(1, "Get"),
    Method<&IAmbientColorControl::Set>(2, "Set"),
    Method<&IAmbientColorControl::Supported>(3, "Supported", Arg("Supported")),
    PropGet<&IAmbientColorControl::get_ManualMode>(4, "ManualMode"),
    PropPut<&IAmbientColorControl::put_ManualMode>(4, "ManualMode", Arg("ManualMode")),
    PropGet<&IAmbientColorControl::get_AmbientKelvin>(5, "AmbientKelvin"),
    PropPut<&IAmbientColorControl::put_AmbientKelvin>(5, "AmbientKelvin", Arg("AmbientKelvin")),
    PropGet<&IAmbientColorControl::get_AmbientLux>(6, "AmbientLux"),
    PropPut<&IAmbientColorControl::put_AmbientLux>(6, "AmbientLux", Arg("AmbientLux")),
    PropGet<&IAmbientColorControl::get_Brightness>(7, "Brightness"),
    PropPut<&IAmbientColorControl::put_Brightness>(7, "Brightness", Arg("Brightness")),
    PropGet<&IAmbientColorControl::get_SkinTone>(8, "SkinTone"),
    PropPut<&IAmbientColorControl::put_SkinTone>(8, "SkinTone", Arg("SkinTone")),
    ErrorGet<&IAmbientColorControl::get_Error>(9));

// Buffer is a raw pointer and has no row: it cannot cross the process
// boundary, so only in-process clients reach it through the vtable.
OVRA_DISPATCH_MAP(ICustomLUT, Method<&ICustomLUT::Get>(1, "Get"),
                  Method<&ICustomLUT::Set>(2, "Set"),
                  Method<&ICustomLUT::Supported>(3, "Supported", Arg("Supported")),
                  PropGet<&ICustomLUT::get_Depth>(4, "Depth"),
                  PropGet<&ICustomLUT::get_Size>(5, "Size"), ErrorGet<&ICustomLUT::get_Error>(7));

OVRA_FAMILY_DISPATCH_MAP(IPostProcessingSwitch, Method<&Interface::Get>(1, "Get"),
                         Method<&Interface::Set>(2, "Set"),
                         Method<&Interface::Supported>(3, "Supported", Arg("Supported")),
                         ErrorGet<&Interface::get_Error>(4));
OVRA_DISPATCH_MAP_INSTANCES(IColorCorrection, IDisplaySharpness)

void AddPostProcessingPiece(TypeLibrary& library) {
  AddInterfaces<IDisplayPostProcessing, IAmbientColorControl, ICustomLUT, IColorCorrection,
                IDisplaySharpness>(library);
  AddEnumerations<DISPLAY_DPP_ERROR_CODES>(library);
}

}  // namespace ovra
