// The creatable classes of the server, in the order of their registry script
// numbers: registered name, CLSID, script number, factory kind and which type
// library their registry entries name. The server's class table pairs each row
// with its creator; clients resolve registered names through it.
#pragma once

#include <array>
#include <string_view>

#include "com/guid.h"
#include "com/unknown.h"

namespace ovra {

// Three rows of kClassList are kSingleton: DIAccessor, QVLRegistry and InstanceProvider. They are
// all kInternal too, but the reverse does not hold: Internal is a kInternal class with a standard
// factory. Neither value can be derived from the other, so each row states both.
enum class FactoryKind { kStandard, kSingleton };

// kPublic: ovraSDKLib. kInternal: a service class whose registry entries name
// ovraInternalLib. kInternalId: a public class whose TypeLib entry nevertheless
// names ovraInternalLib's ID.
enum class LibraryKind { kPublic, kInternal, kInternalId };

// A plain aggregate, which lets the rows of kClassList be written as bare braces and evaluated at
// compile time. The rows are positional: a field added or moved in the middle shifts the values
// after it in every row. The string views point at string literals, so a ClassInfo owns nothing
// and can be copied freely.
struct ClassInfo {
  // The key that ClassCreatorRow looks up, compared there exactly and with case, although the
  // run-time lookup by name ignores case. The row "xvYCC" thus has to be spelled with its small x
  // in a creator table. Names need to be unique, even when case is ignored, or a later row could
  // not be reached by its name.
  std::string_view name;  // registered name; the class is C<name>, "<name> Class" in the registry
  // The class's identity for COM clients. Creator rows copy it from here, so a CLSID is written
  // once, in kClassList, and a change there reaches them at the next build.
  CLSID clsid;
  // Rises from row to row but with gaps, so it is neither an index into kClassList nor a count.
  // Zendor is row 0 with number 108, and DisplayBrightness is row 6 with number 115, not 114,
  // because 114 is not used. Going from a number to a row takes a search.
  int script;
  // Chosen separately from library; see FactoryKind for the rows that are not kStandard.
  FactoryKind factory;
  // kInternalId applies to ColorCurves, DisplayGamma and CustomMatrix, numbers 192 to 194. Code
  // that asks whether a class is public has to accept kInternalId along with kPublic, while code
  // that writes the TypeLib entry has to group it with kInternal.
  LibraryKind library;
  // Stored rather than built from the name, because "I" plus the name does not hold for every row:
  // the default interface of PowerConservation is IPowerFeatures. ClassOfInterface searches this
  // field and takes the first match, so an interface given to two rows would only ever lead to the
  // earlier one.
  std::string_view default_interface;
};

// Its size is the count of the server's classes.
inline constexpr auto kClassList = std::to_array<ClassInfo>({
    {"Zendor", MakeGuid("{917D8440-45E3-428F-A3FC-A61CC20E378F}"), 108, FactoryKind::kStandard,
     LibraryKind::kPublic, "IZendor"},
    {"Display", MakeGuid("{12062400-F48E-42E4-97E6-594F3C1D12FE}"), 109, FactoryKind::kStandard,
     LibraryKind::kPublic, "IDisplay"},
    {"DisplayColor", MakeGuid("{FF239250-D37A-409F-862D-6609E0D9861B}"), 110,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayColor"},
    {"D3D", MakeGuid("{EE259250-0C45-48F6-97AB-0591BB52080F}"), 111, FactoryKind::kStandard,
     LibraryKind::kPublic, "ID3D"},
    {"Video", MakeGuid("{5CF0079B-E9D4-4D38-B217-D46042728FC4}"), 112, FactoryKind::kStandard,
     LibraryKind::kPublic, "IVideo"},
    {"Power", MakeGuid("{432E7B36-2904-4C4C-A27B-3CBA3610EDC8}"), 113, FactoryKind::kStandard,
     LibraryKind::kPublic, "IPower"},
    {"DisplayBrightness", MakeGuid("{C633BFF3-FA98-46AB-BAED-70992BEBDD92}"), 115,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayBrightness"},
    {"DisplayContrast", MakeGuid("{DB163C65-8BD2-476D-8825-F7329B942AAF}"), 116,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayContrast"},
    {"VideoQuality", MakeGuid("{B95174D2-E07B-406B-AE27-54C955D7239C}"), 117,
     FactoryKind::kStandard, LibraryKind::kPublic, "IVideoQuality"},
    {"FilmModeDetection", MakeGuid("{410F59F5-196D-4591-A04D-9FF51F1E815B}"), 118,
     FactoryKind::kStandard, LibraryKind::kPublic, "IFilmModeDetection"},
    {"NoiseReduction", MakeGuid("{D3CAEF03-AF6A-468D-970E-FCB14BF0830A}"), 119,
     FactoryKind::kStandard, LibraryKind::kPublic, "INoiseReduction"},
    {"Sharpness", MakeGuid("{D81A56D1-9727-4E77-AB1E-EF52B63FA286}"), 120, FactoryKind::kStandard,
     LibraryKind::kPublic, "ISharpness"},
    {"SkinToneEnhancement", MakeGuid("{97A1063E-96B7-41A4-922B-84E5D9FCF1A3}"), 121,
     FactoryKind::kStandard, LibraryKind::kPublic, "ISkinToneEnhancement"},
    {"ContrastEnhancement", MakeGuid("{70B229B3-8450-44B6-8165-48FA4F7DD9CA}"), 122,
     FactoryKind::kStandard, LibraryKind::kPublic, "IContrastEnhancement"},
    {"ImageStabilization", MakeGuid("{B511E070-0616-4F31-BC44-77BF85876B60}"), 123,
     FactoryKind::kStandard, LibraryKind::kPublic, "IImageStabilization"},
    {"ConnectedDisplays", MakeGuid("{525DE323-655E-4E79-8056-A3118286E348}"), 124,
     FactoryKind::kStandard, LibraryKind::kPublic, "IConnectedDisplays"},
    {"Internal", MakeGuid("{9945DEF8-ADAA-43E8-B9A1-5DBE8A6510E8}"), 125, FactoryKind::kStandard,
     LibraryKind::kInternal, "IInternal"},
    {"DIAccessor", MakeGuid("{E5C4250B-754B-4FE0-92A1-6720D6167B4A}"), 126, FactoryKind::kSingleton,
     LibraryKind::kInternal, "IDIAccessor"},
    {"QVLRegistry", MakeGuid("{C28D5211-B8E1-44FB-994D-767725BFA20E}"), 127,
     FactoryKind::kSingleton, LibraryKind::kInternal, "IQVLRegistry"},
    {"InstanceProvider", MakeGuid("{4FF31E39-B284-4BD2-8452-B2A87119261E}"), 128,
     FactoryKind::kSingleton, LibraryKind::kInternal, "IInstanceProvider"},
    {"VideoScaling", MakeGuid("{72C468D0-9EA5-490D-AC5C-022EDAD7A506}"), 129,
     FactoryKind::kStandard, LibraryKind::kPublic, "IVideoScaling"},
    {"VideoGamut", MakeGuid("{D47AAFF7-6262-43FD-AEEA-24538F27C5AB}"), 131, FactoryKind::kStandard,
     LibraryKind::kPublic, "IVideoGamut"},
    {"GamutCompression", MakeGuid("{793E33D9-923C-445C-9A8D-B26ADEF825D5}"), 132,
     FactoryKind::kStandard, LibraryKind::kPublic, "IGamutCompression"},
    {"OvraUtilities", MakeGuid("{9C9A5D10-B756-4436-A6DC-A8F231BA72FB}"), 134,
     FactoryKind::kStandard, LibraryKind::kPublic, "IOvraUtilities"},
    {"VideoColor", MakeGuid("{2EE89A64-5E17-4A4C-9BDD-7270D7F9D999}"), 135, FactoryKind::kStandard,
     LibraryKind::kPublic, "IVideoColor"},
    {"StandardColorCorrection", MakeGuid("{62109C1D-D9D3-4C17-8CA1-5AA1B7054A7D}"), 136,
     FactoryKind::kStandard, LibraryKind::kPublic, "IStandardColorCorrection"},
    {"TotalColorCorrection", MakeGuid("{5C33C444-3741-41C8-BDD7-ED52FFA1BC7A}"), 137,
     FactoryKind::kStandard, LibraryKind::kPublic, "ITotalColorCorrection"},
    {"InputRange", MakeGuid("{A67F0C01-005E-494B-8827-89DF1EAAB85C}"), 138, FactoryKind::kStandard,
     LibraryKind::kPublic, "IInputRange"},
    {"DisplayConfiguration", MakeGuid("{FC11EF75-4191-4E91-AEF9-24EB38D9605E}"), 139,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayConfiguration"},
    {"DisplayConfigDetails", MakeGuid("{12C03AB3-D275-4574-BEC0-7088F186B935}"), 140,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayConfigDetails"},
    {"DisplayModeDetails", MakeGuid("{1A3416B6-9C51-4B2C-87B3-EE0483EBE60D}"), 141,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayModeDetails"},
    {"ApplicationOptimalMode", MakeGuid("{968C5C62-2816-4F95-9CA1-AA1C832BF753}"), 142,
     FactoryKind::kStandard, LibraryKind::kPublic, "IApplicationOptimalMode"},
    {"DisplayModeList", MakeGuid("{8E88E02C-EE63-4BD2-92DD-F7FFAFFB47B6}"), 148,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayModeList"},
    {"DisplayAudio", MakeGuid("{F676F830-A531-43BF-8D23-2829E4D81FC1}"), 149,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayAudio"},
    {"CollageBezelDetails", MakeGuid("{B05DBD55-6F85-41E5-912A-4FE2AD2B9160}"), 151,
     FactoryKind::kStandard, LibraryKind::kPublic, "ICollageBezelDetails"},
    {"Smart2dDisplayTechnology", MakeGuid("{E83527EE-23F5-416E-9B57-639555ECD540}"), 152,
     FactoryKind::kStandard, LibraryKind::kPublic, "ISmart2dDisplayTechnology"},
    {"GraphicsPState", MakeGuid("{C3EA2393-9C8A-416F-9F7B-330D171571E9}"), 153,
     FactoryKind::kStandard, LibraryKind::kPublic, "IGraphicsPState"},
    {"RapidMemoryManagement", MakeGuid("{9D382B6E-C8A6-4020-A078-3AF7BF86246E}"), 154,
     FactoryKind::kStandard, LibraryKind::kPublic, "IRapidMemoryManagement"},
    {"DisplayPowerSavingTechnology", MakeGuid("{CD4A9A1D-3402-49F7-8A6D-14F4B0F275D2}"), 155,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayPowerSavingTechnology"},
    {"AutomaticDisplayBrightness", MakeGuid("{17E68D04-5A63-4692-A2BF-7571F31AC130}"), 156,
     FactoryKind::kStandard, LibraryKind::kPublic, "IAutomaticDisplayBrightness"},
    {"PanelSelfRefresh", MakeGuid("{918E114C-5E3B-4599-AE6E-25F6E725E91E}"), 157,
     FactoryKind::kStandard, LibraryKind::kPublic, "IPanelSelfRefresh"},
    {"DisplayRefreshRateSwitching", MakeGuid("{F5C04457-21CF-4A79-96D6-8339A2B79CF4}"), 158,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayRefreshRateSwitching"},
    {"GraphicsRenderStandby", MakeGuid("{309F7B6F-B842-4B4A-8EE5-5C9ED7EAD5B3}"), 159,
     FactoryKind::kStandard, LibraryKind::kPublic, "IGraphicsRenderStandby"},
    {"DynamicFrameRateControl", MakeGuid("{2F477B2A-B94B-4A47-911B-46564254B073}"), 160,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDynamicFrameRateControl"},
    {"SunlightReadAbility", MakeGuid("{BEDC0CDA-4771-4C84-A291-7DFC5AEC4745}"), 161,
     FactoryKind::kStandard, LibraryKind::kPublic, "ISunlightReadAbility"},
    {"PowerPlan", MakeGuid("{44CE8D60-3FC2-44D3-937F-FFEF10FC8B3F}"), 163, FactoryKind::kStandard,
     LibraryKind::kPublic, "IPowerPlan"},
    {"PowerConservation", MakeGuid("{049436D1-A450-4589-A4A9-9BB9298AF5CC}"), 164,
     FactoryKind::kStandard, LibraryKind::kPublic, "IPowerFeatures"},
    {"DisplayPostProcessing", MakeGuid("{CC43C04A-E950-47C2-9BFE-507B339AE6DB}"), 165,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayPostProcessing"},
    {"AmbientColorControl", MakeGuid("{50010F3D-11E0-40D9-A2C3-40EA1390BD91}"), 167,
     FactoryKind::kStandard, LibraryKind::kPublic, "IAmbientColorControl"},
    {"CustomLUT", MakeGuid("{6A60D602-D2BF-4666-B39F-9BC4CEF97EB9}"), 168, FactoryKind::kStandard,
     LibraryKind::kPublic, "ICustomLUT"},
    {"ColorCorrection", MakeGuid("{E0D22A34-932B-4FA0-B530-2441F4004661}"), 169,
     FactoryKind::kStandard, LibraryKind::kPublic, "IColorCorrection"},
    {"DisplaySharpness", MakeGuid("{37F45E7D-A630-41CD-B2D7-D360A69A3A49}"), 170,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplaySharpness"},
    {"S3D", MakeGuid("{8F0A2F11-3BA4-4E46-A064-AAA2FA5F9285}"), 171, FactoryKind::kStandard,
     LibraryKind::kPublic, "IS3D"},
    {"DisplayBasicModeDetails", MakeGuid("{29A691F3-7D0D-40E9-9E88-E637F77A98F4}"), 172,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayBasicModeDetails"},
    {"HDMIFeatures", MakeGuid("{96D168C4-72CC-4DBD-B23B-A51C27CD22F7}"), 173,
     FactoryKind::kStandard, LibraryKind::kPublic, "IHDMIFeatures"},
    {"DataChannel", MakeGuid("{36C09BDC-A0E1-4004-8B1E-D6B52879EDAE}"), 174, FactoryKind::kStandard,
     LibraryKind::kPublic, "IDataChannel"},
    {"Aux", MakeGuid("{76494C80-4F41-4D56-9135-1D9D859FECF0}"), 175, FactoryKind::kStandard,
     LibraryKind::kPublic, "IAux"},
    {"Bus", MakeGuid("{4DF0A565-9D57-4495-AA5F-060662E6CF30}"), 176, FactoryKind::kStandard,
     LibraryKind::kPublic, "IBus"},
    {"MCCS", MakeGuid("{BCD12389-32C8-41BD-A485-96944ADAA844}"), 177, FactoryKind::kStandard,
     LibraryKind::kPublic, "IMCCS"},
    {"Information", MakeGuid("{276229E5-EE3D-400A-9699-66F34819EE62}"), 178, FactoryKind::kStandard,
     LibraryKind::kPublic, "IInformation"},
    {"GraphicsOutputProtocol", MakeGuid("{610B1C5A-6B8D-4759-B787-AEF28F49902A}"), 179,
     FactoryKind::kStandard, LibraryKind::kPublic, "IGraphicsOutputProtocol"},
    {"VideoBIOS", MakeGuid("{C3A4B402-5900-4AB9-8D2F-F941CD24203B}"), 180, FactoryKind::kStandard,
     LibraryKind::kPublic, "IVideoBIOS"},
    {"SwitchableGraphics", MakeGuid("{34291656-9B08-432A-A1EA-DC23C0CF2606}"), 181,
     FactoryKind::kStandard, LibraryKind::kPublic, "ISwitchableGraphics"},
    {"DisplayGammaLUT", MakeGuid("{D42181E5-496B-4338-9238-6A6FEC0A2A4A}"), 182,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayGammaLUT"},
    {"CollageDetails", MakeGuid("{65E80448-EF71-4FFF-A1C8-71233F11C97A}"), 183,
     FactoryKind::kStandard, LibraryKind::kPublic, "ICollageDetails"},
    {"DisplayCustomMode", MakeGuid("{F2886130-0941-44EB-9335-985BA6EF1ACE}"), 184,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayCustomMode"},
    {"DisplayCustomTiming", MakeGuid("{B803DF7B-9828-4C44-93F1-DE10C4DE9A2B}"), 185,
     FactoryKind::kStandard, LibraryKind::kPublic, "IDisplayCustomTiming"},
    {"Saturation", MakeGuid("{F301EFFD-0F4D-4041-8470-763B187185DC}"), 186, FactoryKind::kStandard,
     LibraryKind::kPublic, "ISaturation"},
    {"Hue", MakeGuid("{775F9865-005E-4323-B627-A1E992644524}"), 187, FactoryKind::kStandard,
     LibraryKind::kPublic, "IHue"},
    {"WideGamut", MakeGuid("{29438B00-29CA-4CCB-8A4B-E114044DB365}"), 188, FactoryKind::kStandard,
     LibraryKind::kPublic, "IWideGamut"},
    {"NarrowGamut", MakeGuid("{4A6B0897-5811-4818-A456-F6708278ED69}"), 189, FactoryKind::kStandard,
     LibraryKind::kPublic, "INarrowGamut"},
    {"xvYCC", MakeGuid("{9948CC49-65BA-4BA1-BB39-07984352CB5A}"), 190, FactoryKind::kStandard,
     LibraryKind::kPublic, "IxvYCC"},
    {"YCbCr", MakeGuid("{EE311406-B3C8-471D-AC59-B3E22E1D1561}"), 191, FactoryKind::kStandard,
     LibraryKind::kPublic, "IYCbCr"},
    {"ColorCurves", MakeGuid("{A6506E93-DC51-4381-B0BF-AC1228B1609F}"), 192, FactoryKind::kStandard,
     LibraryKind::kInternalId, "IColorCurves"},
    {"DisplayGamma", MakeGuid("{CAC63324-0C58-4DB1-AC6E-5E9BCB9E4089}"), 193,
     FactoryKind::kStandard, LibraryKind::kInternalId, "IDisplayGamma"},
    {"CustomMatrix", MakeGuid("{41363CD3-50E7-4AB3-99EB-D31F3B9F614D}"), 194,
     FactoryKind::kStandard, LibraryKind::kInternalId, "ICustomMatrix"},
    {"VirtualDisplay", MakeGuid("{231C6DF8-76B9-4836-9198-F856653AAA80}"), 195,
     FactoryKind::kStandard, LibraryKind::kPublic, "IVirtualDisplay"},
});

// A creator of a built class, as a standard class factory calls it: a new
// instance (aggregated with an outer object, plain without) queried for iid.
using ClassCreatorFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

// One row of a folder's creator table: a registered name and the class that
// implements it. A name that is not in kClassList does not compile.
//
//   {"Zendor", &CreateComInstance<CZendor>},
struct ClassCreatorRow {
  // Being consteval, this does the lookup while compiling, so a row costs no search at run time
  // and its name must be a constant. {"Zendor", &CreateComInstance<CZendor>} ends up holding the
  // name, the CLSID starting 917D8440 and the function pointer. Only the name is checked against
  // kClassList: a creator of another class beside it compiles just as well, so the two have to be
  // kept in step by hand. The constructor is not explicit, which allows the rows to be written as
  // bare braces.
  consteval ClassCreatorRow(std::string_view name, ClassCreatorFunction creator)
      : registered_name(name), clsid(ClassIdByName(name)), create(creator) {}

  // A view of the text given in the row, not a copy. A string literal fits, since it lives as long
  // as the program.
  std::string_view registered_name;
  // Filled in from kClassList and never given in the row, so that a creator can be matched to a
  // requested CLSID without going through its name.
  CLSID clsid;
  // A null outer asks for a plain object. When outer is set, COM's aggregation rule is that iid
  // must be IUnknown, because the outer object needs the inner one's own IUnknown to control its
  // lifetime. On success the caller owns the reference returned in out.
  ClassCreatorFunction create;

 private:
  // Walks the list from the start and returns the CLSID of the first row whose name is equal. The
  // linear search is paid by the compiler alone, as a consteval function cannot be called at run
  // time.
  static consteval CLSID ClassIdByName(std::string_view name) {
    for (const ClassInfo& info : kClassList) {
      if (info.name == name) return info.clsid;
    }
    // Never thrown at run time. Reaching a throw means the call is not a constant expression,
    // which is what stops the build. A misspelling such as "Zendr" ends here, and so does
    // "CZendor", because the registered name has no C in front.
    throw "a creator row names a class that is not registered by this server";
  }
};

// The class whose default interface is `interface_name` (a family member's
// class, found from its interface).
consteval const ClassInfo& ClassOfInterface(std::string_view interface_name) {
  for (const ClassInfo& info : kClassList) {
    if (info.default_interface == interface_name) return info;
  }
  // Stops the build in the same way as the throw in ClassIdByName. An interface that a class
  // implements without having it as its default also ends here, as does a class name passed in
  // place of an interface name: "IPowerConservation" matches no row.
  throw "no registered class has this default interface";
}

// The row of a registered name (case-insensitive), or null.
const ClassInfo* FindClassInfo(std::string_view name);
// For a CLSID known only at run time, such as one a client sends, where the consteval lookups
// above cannot be used. A miss therefore does not fail the build but comes back as a null pointer,
// which the caller has to test before reading the row.
const ClassInfo* FindClassInfo(const CLSID& clsid);

}  // namespace ovra
