// The dispatch maps of the display configuration, collage and mode-list
// interfaces, their records, and their piece of the type library.
#include "api/display_configuration.h"

#include "api/display_mode_list.h"
#include "api/library_piece.h"

namespace ovra {

namespace {

constexpr FieldDescription kSourceDisplayPairFields[] = {
    {"SourceID", offsetof(SourceDisplayPair, SourceID), {VT_UI4, {}}},
    {"DisplayID", offsetof(SourceDisplayPair, DisplayID), {VT_UI4, {}}},
};

// SupportedConfig and its twin differ only in the first field's name.
constexpr FieldDescription kSupportedConfigFields[] = {
    {"sourceDisplayMap",
     offsetof(SupportedConfig, sourceDisplayMap),
     {static_cast<VARTYPE>(VT_ARRAY | VT_RECORD), "SourceDisplayPair"}},
    {"IsCollage", offsetof(SupportedConfig, IsCollage), {VT_I4, {}}},
    {"collageType", offsetof(SupportedConfig, collageType), {VT_USERDEFINED, "COLLAGE_TYPE"}},
};
constexpr FieldDescription kSupportedConfigAliasFields[] = {
    {"suppConfig",
     offsetof(SupportedConfig, sourceDisplayMap),
     {static_cast<VARTYPE>(VT_ARRAY | VT_RECORD), "SourceDisplayPair"}},
    {"IsCollage", offsetof(SupportedConfig, IsCollage), {VT_I4, {}}},
    {"collageType", offsetof(SupportedConfig, collageType), {VT_USERDEFINED, "COLLAGE_TYPE"}},
};

}  // namespace

const RecordDescription& SourceDisplayPairDescription() {
  static constexpr RecordDescription kDescription{"SourceDisplayPair", kSourceDisplayPairGuid,
                                                  sizeof(SourceDisplayPair),
                                                  kSourceDisplayPairFields};
  return kDescription;
}

const RecordDescription& SupportedConfigDescription() {
  static constexpr RecordDescription kDescription{"SupportedConfig", kSupportedConfigGuid,
                                                  sizeof(SupportedConfig), kSupportedConfigFields};
  return kDescription;
}

const RecordDescription& SupportedConfigAliasDescription() {
  static constexpr RecordDescription kDescription{
      "SupportedConfig_Alias", kSupportedConfigAliasGuid, sizeof(SupportedConfig),
      kSupportedConfigAliasFields};
  return kDescription;
}

OVRA_DISPATCH_MAP(
    IDisplayBasicModeDetails,
    PropGet<&IDisplayBasicModeDetails::get_ResolutionSourceX>(1, "ResolutionSourceX"),
    PropPut<&IDisplayBasicModeDetails::put_ResolutionSourceX>(1, "ResolutionSourceX",
                                                              Arg("ResolutionSourceX")),
    PropGet<&IDisplayBasicModeDetails::get_ResolutionSourceY>(2, "ResolutionSourceY"),
    PropPut<&IDisplayBasicModeDetails::put_ResolutionSourceY>(2, "ResolutionSourceY",
                                                              Arg("ResolutionSourceY")),
    PropGet<&IDisplayBasicModeDetails::get_ColorBPP>(3, "ColorBPP"),
    PropPut<&IDisplayBasicModeDetails::put_ColorBPP>(3, "ColorBPP", Arg("ColorBPP")),
    PropGet<&IDisplayBasicModeDetails::get_RefreshRate>(4, "RefreshRate"),
    PropPut<&IDisplayBasicModeDetails::put_RefreshRate>(4, "RefreshRate", Arg("RefreshRate")),
    PropGet<&IDisplayBasicModeDetails::get_IsInterlaced>(5, "IsInterlaced"),
    PropPut<&IDisplayBasicModeDetails::put_IsInterlaced>(5, "IsInterlaced", Arg("IsInterlaced")));

OVRA_DISPATCH_MAP(IDisplayConfigDetails,
                  PropGet<&IDisplayConfigDetails::get_SourceID>(1, "SourceID"),
                  PropPut<&IDisplayConfigDetails::put_SourceID>(1, "SourceID", Arg("SourceID")),
                  PropGet<&IDisplayConfigDetails::get_DisplayID>(2, "DisplayID"),
                  PropPut<&IDisplayConfigDetails::put_DisplayID>(2, "DisplayID", Arg("DisplayID")),
                  PropGet<&IDisplayConfigDetails::get_PositionX>(3, "PositionX"),
                  PropPut<&IDisplayConfigDetails::put_PositionX>(3, "PositionX", Arg("PositionX")),
                  PropGet<&IDisplayConfigDetails::get_PositionY>(4, "PositionY"),
                  PropPut<&IDisplayConfigDetails::put_PositionY>(4, "PositionY", Arg("PositionY")),
                  PropGet<&IDisplayConfigDetails::get_Mode>(5, "Mode"),
                  PropPut<&IDisplayConfigDetails::put_Mode>(5, "Mode", Arg("Mode")),
                  PropGet<&IDisplayConfigDetails::get_Rotation>(6, "Rotation"),
                  PropPut<&IDisplayConfigDetails::put_Rotation>(6, "Rotation", Arg("Rotation")),
                  PropGet<&IDisplayConfigDetails::get_Scaling>(7, "Scaling"),
                  PropPut<&IDisplayConfigDetails::put_Scaling>(7, "Scaling", Arg("Scaling")),
                  PropGet<&IDisplayConfigDetails::get_CustomScalingX>(8, "CustomScalingX"),
                  PropPut<&IDisplayConfigDetails::put_CustomScalingX>(8, "CustomScalingX",
                                                                      Arg("CustomScalingX")),
                  PropGet<&IDisplayConfigDetails::get_CustomScalingY>(9, "CustomScalingY"),
                  PropPut<&IDisplayConfigDetails::put_CustomScalingY>(9, "CustomScalingY",
                                                                      Arg("CustomScalingY")));

OVRA_DISPATCH_MAP(
    ICollageBezelDetails,
    PropGet<&ICollageBezelDetails::get_IndexInDisplaysArray>(1, "IndexInDisplaysArray"),
    PropPut<&ICollageBezelDetails::put_IndexInDisplaysArray>(1, "IndexInDisplaysArray",
                                                             Arg("IndexInDisplaysArray")),
    PropGet<&ICollageBezelDetails::get_RightBezelCorrectionValue>(2, "RightBezelCorrectionValue"),
    PropPut<&ICollageBezelDetails::put_RightBezelCorrectionValue>(2, "RightBezelCorrectionValue",
                                                                  Arg("RightBezelCorrectionValue")),
    PropGet<&ICollageBezelDetails::get_BottomBezelCorrectionValue>(3, "BottomBezelCorrectionValue"),
    PropPut<&ICollageBezelDetails::put_BottomBezelCorrectionValue>(
        3, "BottomBezelCorrectionValue", Arg("BottomBezelCorrectionValue")),
    PropGet<&ICollageBezelDetails::get_MaxBezelX>(4, "MaxBezelX"),
    PropPut<&ICollageBezelDetails::put_MaxBezelX>(4, "MaxBezelX", Arg("MaxBezelX")),
    PropGet<&ICollageBezelDetails::get_MaxBezelY>(5, "MaxBezelY"),
    PropPut<&ICollageBezelDetails::put_MaxBezelY>(5, "MaxBezelY", Arg("MaxBezelY")));

OVRA_DISPATCH_MAP(
    ICollageDetails, Method<&ICollageDetails::ENABLE>(1, "ENABLE"),
    Method<&ICollageDetails::DISABLE>(2, "DISABLE"),
    PropGet<&ICollageDetails::get_IsEnabled>(3, "IsEnabled"),
    PropGet<&ICollageDetails::get_BezelCorrectionEnable>(4, "BezelCorrectionEnable"),
    PropPut<&ICollageDetails::put_BezelCorrectionEnable>(4, "BezelCorrectionEnable",
                                                         Arg("BezelCorrectionEnable")),
    PropGet<&ICollageDetails::get_ArrangeDisplaysInCollageMatrix>(
        5, "ArrangeDisplaysInCollageMatrix",
        Arg("ArrangeDisplaysInCollageMatrix").Array(VT_DISPATCH, "ICollageBezelDetails")),
    PropPut<&ICollageDetails::put_ArrangeDisplaysInCollageMatrix>(
        5, "ArrangeDisplaysInCollageMatrix",
        Arg("ArrangeDisplaysInCollageMatrix").Array(VT_DISPATCH, "ICollageBezelDetails")),
    PropGet<&ICollageDetails::get_IsSupported>(6, "IsSupported"));

OVRA_DISPATCH_MAP(IDisplayConfiguration,
                  PropGet<&IDisplayConfiguration::get_Displays>(
                      1, "Displays", Arg("Displays").Array(VT_DISPATCH, "IDisplayConfigDetails")),
                  PropPut<&IDisplayConfiguration::put_Displays>(
                      1, "Displays", Arg("Displays").Array(VT_DISPATCH, "IDisplayConfigDetails")),
                  PropGet<&IDisplayConfiguration::get_PrimaryDisplayID>(2, "PrimaryDisplayID"),
                  PropPut<&IDisplayConfiguration::put_PrimaryDisplayID>(2, "PrimaryDisplayID",
                                                                        Arg("PrimaryDisplayID")),
                  PropGet<&IDisplayConfiguration::get_SupportedConfigList>(
                      3, "SupportedConfigList",
                      Arg("SupportedConfigList").Array(VT_RECORD, "SupportedConfig")),
                  Method<&IDisplayConfiguration::Get>(4, "Get"),
                  Method<&IDisplayConfiguration::Set>(5, "Set"),
                  PropGet<&IDisplayConfiguration::get_Collage>(6, "Collage"),
                  PropPut<&IDisplayConfiguration::put_Collage>(6, "Collage", Arg("Collage")),
                  PropGet<&IDisplayConfiguration::get_IsCollage>(7, "IsCollage"),
                  PropPut<&IDisplayConfiguration::put_IsCollage>(7, "IsCollage", Arg("IsCollage")),
                  // Bits of the server's own constants; the type library publishes no enumeration.
                  PropGet<&IDisplayConfiguration::get_Error>(8, "Error"));

OVRA_DISPATCH_MAP(IDisplayModeDetails,
                  PropGet<&IDisplayModeDetails::get_BasicModeDetails>(1, "BasicModeDetails"),
                  PropPut<&IDisplayModeDetails::put_BasicModeDetails>(1, "BasicModeDetails",
                                                                      Arg("BasicModeDetails")),
                  PropGet<&IDisplayModeDetails::get_SupportedRotations>(2, "SupportedRotations"),
                  PropPut<&IDisplayModeDetails::put_SupportedRotations>(2, "SupportedRotations",
                                                                        Arg("SupportedRotations")),
                  PropGet<&IDisplayModeDetails::get_SupportedScalings>(3, "SupportedScalings"),
                  PropPut<&IDisplayModeDetails::put_SupportedScalings>(3, "SupportedScalings",
                                                                       Arg("SupportedScalings")));

OVRA_DISPATCH_MAP(IDisplayCustomMode, PropGet<&IDisplayCustomMode::get_UnderScan>(1, "UnderScan"),
                  PropPut<&IDisplayCustomMode::put_UnderScan>(1, "UnderScan", Arg("UnderScan")),
                  PropGet<&IDisplayCustomMode::get_TimingStandard>(2, "TimingStandard"),
                  PropPut<&IDisplayCustomMode::put_TimingStandard>(2, "TimingStandard",
                                                                   Arg("TimingStandard")),
                  PropGet<&IDisplayCustomMode::get_ModeDetails>(3, "ModeDetails"),
                  PropPut<&IDisplayCustomMode::put_ModeDetails>(3, "ModeDetails",
                                                                Arg("ModeDetails")),
                  PropGet<&IDisplayCustomMode::get_MaximumUnderScan>(4, "MaximumUnderScan"),
                  PropGet<&IDisplayCustomMode::get_MinimumUnderScan>(5, "MinimumUnderScan"));

OVRA_DISPATCH_MAP(
    IDisplayCustomTiming, PropGet<&IDisplayCustomTiming::get_ColorBPP>(1, "ColorBPP"),
    PropPut<&IDisplayCustomTiming::put_ColorBPP>(1, "ColorBPP", Arg("ColorBPP")),
    PropGet<&IDisplayCustomTiming::get_HorizontalFrontPorch>(2, "HorizontalFrontPorch"),
    PropPut<&IDisplayCustomTiming::put_HorizontalFrontPorch>(2, "HorizontalFrontPorch",
                                                             Arg("HorizontalFrontPorch")),
    PropGet<&IDisplayCustomTiming::get_HorizontalBackPorch>(3, "HorizontalBackPorch"),
    PropPut<&IDisplayCustomTiming::put_HorizontalBackPorch>(3, "HorizontalBackPorch",
                                                            Arg("HorizontalBackPorch")),
    PropGet<&IDisplayCustomTiming::get_HorizontalSyncWidth>(4, "HorizontalSyncWidth"),
    PropPut<&IDisplayCustomTiming::put_HorizontalSyncWidth>(4, "HorizontalSyncWidth",
                                                            Arg("HorizontalSyncWidth")),
    PropGet<&IDisplayCustomTiming::get_HorizontalActivePixels>(5, "HorizontalActivePixels"),
    PropPut<&IDisplayCustomTiming::put_HorizontalActivePixels>(5, "HorizontalActivePixels",
                                                               Arg("HorizontalActivePixels")),
    PropGet<&IDisplayCustomTiming::get_HorizontalSyncPolarity>(6, "HorizontalSyncPolarity"),
    PropPut<&IDisplayCustomTiming::put_HorizontalSyncPolarity>(6, "HorizontalSyncPolarity",
                                                               Arg("HorizontalSyncPolarity")),
    PropGet<&IDisplayCustomTiming::get_HorizontalScanRate>(7, "HorizontalScanRate"),
    PropPut<&IDisplayCustomTiming::put_HorizontalScanRate>(7, "HorizontalScanRate",
                                                           Arg("HorizontalScanRate")),
    PropGet<&IDisplayCustomTiming::get_VerticalFrontPorh>(8, "VerticalFrontPorh"),
    PropPut<&IDisplayCustomTiming::put_VerticalFrontPorh>(8, "VerticalFrontPorh",
                                                          Arg("VerticalFrontPorh")),
    PropGet<&IDisplayCustomTiming::get_VerticalBackPorch>(9, "VerticalBackPorch"),
    PropPut<&IDisplayCustomTiming::put_VerticalBackPorch>(9, "VerticalBackPorch",
                                                          Arg("VerticalBackPorch")),
    PropGet<&IDisplayCustomTiming::get_VerticalSyncWidth>(10, "VerticalSyncWidth"),
    PropPut<&IDisplayCustomTiming::put_VerticalSyncWidth>(10, "VerticalSyncWidth",
                                                          Arg("VerticalSyncWidth")),
    PropGet<&IDisplayCustomTiming::get_VerticalActiveLines>(11, "VerticalActiveLines"),
    PropPut<&IDisplayCustomTiming::put_VerticalActiveLines>(11, "VerticalActiveLines",
                                                            Arg("VerticalActiveLines")),
    PropGet<&IDisplayCustomTiming::get_VerticalSyncPolarity>(12, "VerticalSyncPolarity"),
    PropPut<&IDisplayCustomTiming::put_VerticalSyncPolarity>(12, "VerticalSyncPolarity",
                                                             Arg("VerticalSyncPolarity")),
    PropGet<&IDisplayCustomTiming::get_VerticalScanRate>(13, "VerticalScanRate"),
    PropPut<&IDisplayCustomTiming::put_VerticalScanRate>(13, "VerticalScanRate",
                                                         Arg("VerticalScanRate")),
    PropGet<&IDisplayCustomTiming::get_PixelClock>(14, "PixelClock"),
    PropPut<&IDisplayCustomTiming::put_PixelClock>(14, "PixelClock", Arg("PixelClock")),
    PropGet<&IDisplayCustomTiming::get_Interlaced>(15, "Interlaced"),
    PropPut<&IDisplayCustomTiming::put_Interlaced>(15, "Interlaced", Arg("Interlaced")));

OVRA_DISPATCH_MAP(
    IDisplayModeList,
    Method<&IDisplayModeList::GetSupportedModesFor>(1, "GetSupportedModesFor", Arg("DisplayID"),
                                                    Arg("Modes").Array(VT_DISPATCH,
                                                                       "IDisplayModeDetails")),
    Method<&IDisplayModeList::GetSupportedModesInConfigFor>(
        2, "GetSupportedModesInConfigFor", Arg("DisplayID"), Arg("Configuration"),
        Arg("Modes").Array(VT_DISPATCH, "IDisplayModeDetails")),
    Method<&IDisplayModeList::AddCustomMode>(3, "AddCustomMode", Arg("DisplayID"),
                                             Arg("CustomMode"), Arg("bForceModeAddition")),
    Method<&IDisplayModeList::AddCustomTiming>(4, "AddCustomTiming", Arg("DisplayID"),
                                               Arg("CustomTiming"), Arg("bForceModeAddition")),
    Method<&IDisplayModeList::GetCustomModes>(5, "GetCustomModes", Arg("DisplayID"), Arg("Type"),
                                              Arg("Modes").Array(VT_DISPATCH,
                                                                 "IDisplayBasicModeDetails")),
    Method<&IDisplayModeList::GetCustomTiming>(6, "GetCustomTiming", Arg("DisplayID"), Arg("Mode"),
                                               Arg("CustomTiming")),
    Method<&IDisplayModeList::RemoveCustomModes>(7, "RemoveCustomModes", Arg("DisplayID"),
                                                 Arg("Modes").Array(VT_DISPATCH,
                                                                    "IDisplayBasicModeDetails")),
    ErrorGet<&IDisplayModeList::get_Error>(8));

void AddConfigurationPiece(TypeLibrary& library) {
  AddInterfaces<IDisplayConfiguration, IDisplayConfigDetails, IDisplayBasicModeDetails,
                ICollageDetails, ICollageBezelDetails, IDisplayModeList, IDisplayModeDetails,
                IDisplayCustomMode, IDisplayCustomTiming>(library);
  AddEnumerations<MODE_ROTATION, MODE_SCALING, MODE_BPP, COLLAGE_TYPE, DISPLAY_MODELIST_ERROR_CODES,
                  CUSTOMMODE_TIMING_STANDARD, CUSTOM_MODE_TYPE>(library);
  library.records.push_back(&SourceDisplayPairDescription());
  library.records.push_back(&SupportedConfigDescription());
  library.records.push_back(&SupportedConfigAliasDescription());
}

}  // namespace ovra
