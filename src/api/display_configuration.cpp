// The dispatch maps of the display configuration, collage and mode-list
// interfaces, their records, and their piece of the type library.
#include "api/display_configuration.h"

#include "api/display_mode_list.h"
#include "api/library_piece.h"

namespace ovra {

namespace {

// Describes the record to code that sees only raw memory: each entry gives a field's name, its
// byte offset and its automation type, here two VT_UI4 values at offsets 0 and 4. The offsets
// follow the struct through offsetof, but the types are written by hand, so changing a member's
// C++ type means changing its entry as well.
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

// Returns the same static object on each call, so its address stays valid for the life of the
// program. AddConfigurationPiece relies on this when it stores the pointer in the library.
const RecordDescription& SourceDisplayPairDescription() {
  static constexpr RecordDescription kDescription{"SourceDisplayPair", kSourceDisplayPairGuid,
                                                  sizeof(SourceDisplayPair),
                                                  kSourceDisplayPairFields};
  return kDescription;
}

// The size is that of the C++ struct, 16 bytes: an 8-byte array pointer followed by two 4-byte
// values. The header asserts this layout, so a build with 4-byte pointers stops at compile time.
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

OVRA_DISPATCH_MAP(IDisplayBasicModeDetails,
                  OVRA_DISPATCH_ROWS(OVRA_IDISPLAYBASICMODEDETAILS_MEMBERS));

OVRA_DISPATCH_MAP(IDisplayConfigDetails, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYCONFIGDETAILS_MEMBERS));

OVRA_DISPATCH_MAP(ICollageBezelDetails, OVRA_DISPATCH_ROWS(OVRA_ICOLLAGEBEZELDETAILS_MEMBERS));

OVRA_DISPATCH_MAP(ICollageDetails, OVRA_DISPATCH_ROWS(OVRA_ICOLLAGEDETAILS_MEMBERS));

OVRA_DISPATCH_MAP(IDisplayConfiguration, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYCONFIGURATION_MEMBERS));

OVRA_DISPATCH_MAP(IDisplayModeDetails, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYMODEDETAILS_MEMBERS));

OVRA_DISPATCH_MAP(IDisplayCustomMode, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYCUSTOMMODE_MEMBERS));

OVRA_DISPATCH_MAP(IDisplayCustomTiming, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYCUSTOMTIMING_MEMBERS));

OVRA_DISPATCH_MAP(IDisplayModeList, OVRA_DISPATCH_ROWS(OVRA_IDISPLAYMODELIST_MEMBERS));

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
