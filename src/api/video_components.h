// The Video Settings Components: the external components through which the
// video feature objects reach the driver's video settings, one per leaf
// feature. Each component's operations are written once, as a list of rows
// (name, kind, quantity) that spell each name in full; the interface
// declarations come from those lists, and so does any implementation of the
// components (the simulated ones in src/components/video_settings), so the
// vtable order has one source.
//
// Value conventions (what the long values mean) belong to the feature objects
// and the components; the lists only fix order, argument types and names.
#pragma once

#include <span>
#include <string_view>

#include "com/dispatch.h"

namespace ovra {

// The kinds of operation. Each takes one argument, of VscArgument<kind>.
enum class VscOperationKind {
  // A call reports twice: the HRESULT says whether the call itself went through, the status
  // whether the values were brought up to date. A caller has to look at both.
  kRefresh,       // (long* status): brings the values up to date; 0 is success
  // The puts come first and take effect together here, so a changed value without a following
  // Apply stays uncommitted. As with Refresh, the HRESULT and the status are separate results.
  kApply,         // (long* status): commits the values put before it; 0 is success
  kSupported,     // (VARIANT_BOOL*): non-zero when the feature is supported
  kGetLong,       // (long*): a setting's value
  kPutLong,       // (long): a setting's new value, committed by Apply
  kLongDefault,   // (long*): a setting's default
  kGetLevel,      // (double*): a level's value
  kPutLevel,      // (double): a level's new value, committed by Apply
  kLevelDefault,  // (double*)
  kLevelMinimum,  // (double*)
  kLevelMaximum,  // (double*)
  kLevelStep,     // (double*)
  // The slot still has to be declared, since leaving it out would move every later operation of
  // the component up by one.
  kNotCalled,     // a position the server never calls; only its slot matters
};

// The primary template covers the kinds without a specialization below: Refresh, Apply, GetLong,
// LongDefault and NotCalled. A newly added kind also lands here without a compile error, so one
// that takes another type needs its own specialization.
template <VscOperationKind>
struct VscArgumentOf {
  using type = LONG*;
};
// VARIANT_BOOL is 16 bits wide and LONG is 32, so falling back to the LONG pointer would leave
// half of the caller's variable unwritten.
template <>
struct VscArgumentOf<VscOperationKind::kSupported> {
  using type = VARIANT_BOOL*;
};
// A put passes its value in, so the argument is the LONG itself and not a pointer to it.
template <>
struct VscArgumentOf<VscOperationKind::kPutLong> {
  using type = LONG;
};
template <>
struct VscArgumentOf<VscOperationKind::kPutLevel> {
  using type = double;
};
// The five kinds that read a double share this constrained partial specialization; the constraint
// is what makes it more specialized than the primary template and therefore legal. kPutLevel is
// left out because it passes a double by value. A new level-reading kind has to be added to the
// condition, or it would get a LONG pointer.
template <VscOperationKind kind>
requires(kind == VscOperationKind::kGetLevel || kind == VscOperationKind::kLevelDefault ||
         kind == VscOperationKind::kLevelMinimum || kind == VscOperationKind::kLevelMaximum ||
         kind == VscOperationKind::kLevelStep) struct VscArgumentOf<kind> {
  using type = double*;
};
// Turns a row's kind into the parameter type of the declared method: the row put_Hue with
// kPutLevel becomes a method taking a double, and get_Hue with kGetLevel one taking a pointer to
// double.
template <VscOperationKind kind>
using VscArgument = typename VscArgumentOf<kind>::type;

// One operation of a component; `quantity` names the setting or level it
// touches ("Mode", "Brightness"), empty for Refresh, Apply, Supported and the
// positions never called.
struct VscOperationInfo {
  // A view of the string literal made from the row's first column, so it matches the method name
  // and needs no owner.
  std::string_view name;
  VscOperationKind kind;
  // Also made by stringizing: a row whose third column is blank, such as Refresh, yields an empty
  // string here.
  std::string_view quantity;
};

// ---- the operation lists ------------------------------------------------------------
// Rows are X(name, kind, quantity). Shared shapes:

#define OVRA_VSC_ENABLE_TRIPLE(X) \
  X(get_Enable, kGetLong, Enable) \
  X(put_Enable, kPutLong, Enable) \
  X(get_EnableDefault, kLongDefault, Enable)

// The level of the quality components that have one.
#define OVRA_VSC_VALUE_LEVEL(X)             \
  X(get_Value, kGetLevel, Value)            \
  X(put_Value, kPutLevel, Value)            \
  X(get_ValueDefault, kLevelDefault, Value) \
  X(get_ValueMinimum, kLevelMinimum, Value) \
  X(get_ValueMaximum, kLevelMaximum, Value) \
  X(get_ValueStep, kLevelStep, Value)

// Six leading rows, then four levels of six rows each, 30 in total. Each level runs value, put,
// default, minimum, maximum, step, so get_Hue is row 6 + 2 * 6 = 18 counting from 0. IDispatch
// occupies the first seven vtable slots, which puts get_Hue in slot 25. Note that ModeDefault
// precedes Mode here.
#define OVRA_VSC_STANDARD_COLOR_CORRECTION(X)         \
  X(Refresh, kRefresh, )                              \
  X(Apply, kApply, )                                  \
  X(get_Supported, kSupported, )                      \
  X(get_ModeDefault, kLongDefault, Mode)              \
  X(get_Mode, kGetLong, Mode)                         \
  X(put_Mode, kPutLong, Mode)                         \
  X(get_Brightness, kGetLevel, Brightness)            \
  X(put_Brightness, kPutLevel, Brightness)            \
  X(get_BrightnessDefault, kLevelDefault, Brightness) \
  X(get_BrightnessMinimum, kLevelMinimum, Brightness) \
  X(get_BrightnessMaximum, kLevelMaximum, Brightness) \
  X(get_BrightnessStep, kLevelStep, Brightness)       \
  X(get_Contrast, kGetLevel, Contrast)                \
  X(put_Contrast, kPutLevel, Contrast)                \
  X(get_ContrastDefault, kLevelDefault, Contrast)     \
  X(get_ContrastMinimum, kLevelMinimum, Contrast)     \
  X(get_ContrastMaximum, kLevelMaximum, Contrast)     \
  X(get_ContrastStep, kLevelStep, Contrast)           \
  X(get_Hue, kGetLevel, Hue)                          \
  X(put_Hue, kPutLevel, Hue)                          \
  X(get_HueDefault, kLevelDefault, Hue)               \
  X(get_HueMinimum, kLevelMinimum, Hue)               \
  X(get_HueMaximum, kLevelMaximum, Hue)               \
  X(get_HueStep, kLevelStep, Hue)                     \
  X(get_Saturation, kGetLevel, Saturation)            \
  X(put_Saturation, kPutLevel, Saturation)            \
  X(get_SaturationDefault, kLevelDefault, Saturation) \
  X(get_SaturationMinimum, kLevelMinimum, Saturation) \
  X(get_SaturationMaximum, kLevelMaximum, Saturation) \
  X(get_SaturationStep, kLevelStep, Saturation)

// Supported comes before Refresh and Apply, unlike in the standard correction list. NotCalled1
// stands where the Enable triple has its default, so no default can be read for Enable; without
// the row, Red would begin at row 5 instead of 6 and every color would be read one slot off.
// Yellow, the sixth color, begins at row 6 + 5 * 6 = 36.
#define OVRA_VSC_TOTAL_COLOR_CORRECTION(X)      \
  X(get_Supported, kSupported, )                \
  X(Refresh, kRefresh, )                        \
  X(Apply, kApply, )                            \
  X(get_Enable, kGetLong, Enable)               \
  X(put_Enable, kPutLong, Enable)               \
  X(NotCalled1, kNotCalled, )                   \
  X(get_Red, kGetLevel, Red)                    \
  X(put_Red, kPutLevel, Red)                    \
  X(get_RedDefault, kLevelDefault, Red)         \
  X(get_RedMinimum, kLevelMinimum, Red)         \
  X(get_RedMaximum, kLevelMaximum, Red)         \
  X(get_RedStep, kLevelStep, Red)               \
  X(get_Green, kGetLevel, Green)                \
  X(put_Green, kPutLevel, Green)                \
  X(get_GreenDefault, kLevelDefault, Green)     \
  X(get_GreenMinimum, kLevelMinimum, Green)     \
  X(get_GreenMaximum, kLevelMaximum, Green)     \
  X(get_GreenStep, kLevelStep, Green)           \
  X(get_Blue, kGetLevel, Blue)                  \
  X(put_Blue, kPutLevel, Blue)                  \
  X(get_BlueDefault, kLevelDefault, Blue)       \
  X(get_BlueMinimum, kLevelMinimum, Blue)       \
  X(get_BlueMaximum, kLevelMaximum, Blue)       \
  X(get_BlueStep, kLevelStep, Blue)             \
  X(get_Cyan, kGetLevel, Cyan)                  \
  X(put_Cyan, kPutLevel, Cyan)                  \
  X(get_CyanDefault, kLevelDefault, Cyan)       \
  X(get_CyanMinimum, kLevelMinimum, Cyan)       \
  X(get_CyanMaximum, kLevelMaximum, Cyan)       \
  X(get_CyanStep, kLevelStep, Cyan)             \
  X(get_Magenta, kGetLevel, Magenta)            \
  X(put_Magenta, kPutLevel, Magenta)            \
  X(get_MagentaDefault, kLevelDefault, Magenta) \
  X(get_MagentaMinimum, kLevelMinimum, Magenta) \
  X(get_MagentaMaximum, kLevelMaximum, Magenta) \
  X(get_MagentaStep, kLevelStep, Magenta)       \
  X(get_Yellow, kGetLevel, Yellow)              \
  X(put_Yellow, kPutLevel, Yellow)              \
  X(get_YellowDefault, kLevelDefault, Yellow)   \
  X(get_YellowMinimum, kLevelMinimum, Yellow)   \
  X(get_YellowMaximum, kLevelMaximum, Yellow)   \
  X(get_YellowStep, kLevelStep, Yellow)

// The two settings are laid out differently: Mode has its default in front, Range has it behind.
// These rows take the same LONG pointer for value and default, so putting them in a uniform order
// would still compile but would read a default as the current value.
#define OVRA_VSC_INPUT_RANGE(X)          \
  X(get_Supported, kSupported, )         \
  X(Refresh, kRefresh, )                 \
  X(Apply, kApply, )                     \
  X(get_ModeDefault, kLongDefault, Mode) \
  X(get_Mode, kGetLong, Mode)            \
  X(put_Mode, kPutLong, Mode)            \
  X(get_Range, kGetLong, Range)          \
  X(put_Range, kPutLong, Range)          \
  X(get_RangeDefault, kLongDefault, Range)

// The level is written out instead of using OVRA_VSC_VALUE_LEVEL because maximum comes before
// minimum here, in rows 8 and 9. The shared shape has them the other way round, and as both take a
// pointer to double, using it would swap the two limits without any compile error. The NotCalled
// names are numbered because the same name with the same argument cannot be declared twice in one
// struct.
#define OVRA_VSC_SHARPNESS(X)               \
  X(Refresh, kRefresh, )                    \
  X(Apply, kApply, )                        \
  X(NotCalled1, kNotCalled, )               \
  X(NotCalled2, kNotCalled, )               \
  X(NotCalled3, kNotCalled, )               \
  X(get_Value, kGetLevel, Value)            \
  X(put_Value, kPutLevel, Value)            \
  X(get_ValueDefault, kLevelDefault, Value) \
  X(get_ValueMaximum, kLevelMaximum, Value) \
  X(get_ValueMinimum, kLevelMinimum, Value) \
  X(get_ValueStep, kLevelStep, Value)       \
  X(get_Supported, kSupported, )            \
  X(get_Mode, kGetLong, Mode)               \
  X(put_Mode, kPutLong, Mode)               \
  X(get_ModeDefault, kLongDefault, Mode)

// Rows 2 to 7 are positions the server does not call, so the level starts at row 8 and Supported
// follows it at row 14. Two long settings come after that, Reduction and Mode, each with get, put
// and default in that order.
#define OVRA_VSC_NOISE_REDUCTION(X)                \
  X(Refresh, kRefresh, )                           \
  X(Apply, kApply, )                               \
  X(NotCalled1, kNotCalled, )                      \
  X(NotCalled2, kNotCalled, )                      \
  X(NotCalled3, kNotCalled, )                      \
  X(NotCalled4, kNotCalled, )                      \
  X(NotCalled5, kNotCalled, )                      \
  X(NotCalled6, kNotCalled, )                      \
  OVRA_VSC_VALUE_LEVEL(X)                          \
  X(get_Supported, kSupported, )                   \
  X(get_Reduction, kGetLong, Reduction)            \
  X(put_Reduction, kPutLong, Reduction)            \
  X(get_ReductionDefault, kLongDefault, Reduction) \
  X(get_Mode, kGetLong, Mode)                      \
  X(put_Mode, kPutLong, Mode)                      \
  X(get_ModeDefault, kLongDefault, Mode)

// Contrast and skin tone enhancement.
#define OVRA_VSC_ENHANCEMENT(X) \
  X(Refresh, kRefresh, )        \
  X(Apply, kApply, )            \
  OVRA_VSC_ENABLE_TRIPLE(X)     \
  OVRA_VSC_VALUE_LEVEL(X)       \
  X(get_Supported, kSupported, )

// An on/off feature without a level: the Enable triple is in rows 2 to 4, after Refresh and Apply,
// and Supported is last in row 5.
#define OVRA_VSC_FILM_MODE_DETECTION(X) \
  X(Refresh, kRefresh, )                \
  X(Apply, kApply, )                    \
  OVRA_VSC_ENABLE_TRIPLE(X)             \
  X(get_Supported, kSupported, )

// The same six operations as film mode detection, but the Enable triple comes first, so Refresh is
// row 3 and not row 0. The lists cannot be merged: row 0 here is get_Enable, which also takes a
// LONG pointer, so a Refresh sent to it would return the enable value as if it were a status.
#define OVRA_VSC_IMAGE_STABILIZATION(X) \
  OVRA_VSC_ENABLE_TRIPLE(X)             \
  X(Refresh, kRefresh, )                \
  X(Apply, kApply, )                    \
  X(get_Supported, kSupported, )

// Three levels follow the Enable triple, starting at rows 5, 11 and 17, each in the usual order of
// value, put, default, minimum, maximum, step. Supported closes the list at row 23, so a level
// added in between would move it.
#define OVRA_VSC_SCALING(X)                                                     \
  X(Refresh, kRefresh, )                                                        \
  X(Apply, kApply, )                                                            \
  OVRA_VSC_ENABLE_TRIPLE(X)                                                     \
  X(get_VerticalCrop, kGetLevel, VerticalCrop)                                  \
  X(put_VerticalCrop, kPutLevel, VerticalCrop)                                  \
  X(get_VerticalCropDefault, kLevelDefault, VerticalCrop)                       \
  X(get_VerticalCropMinimum, kLevelMinimum, VerticalCrop)                       \
  X(get_VerticalCropMaximum, kLevelMaximum, VerticalCrop)                       \
  X(get_VerticalCropStep, kLevelStep, VerticalCrop)                             \
  X(get_UniformScaleRegion, kGetLevel, UniformScaleRegion)                      \
  X(put_UniformScaleRegion, kPutLevel, UniformScaleRegion)                      \
  X(get_UniformScaleRegionDefault, kLevelDefault, UniformScaleRegion)           \
  X(get_UniformScaleRegionMinimum, kLevelMinimum, UniformScaleRegion)           \
  X(get_UniformScaleRegionMaximum, kLevelMaximum, UniformScaleRegion)           \
  X(get_UniformScaleRegionStep, kLevelStep, UniformScaleRegion)                 \
  X(get_HorizontalStretchFactor, kGetLevel, HorizontalStretchFactor)            \
  X(put_HorizontalStretchFactor, kPutLevel, HorizontalStretchFactor)            \
  X(get_HorizontalStretchFactorDefault, kLevelDefault, HorizontalStretchFactor) \
  X(get_HorizontalStretchFactorMinimum, kLevelMinimum, HorizontalStretchFactor) \
  X(get_HorizontalStretchFactorMaximum, kLevelMaximum, HorizontalStretchFactor) \
  X(get_HorizontalStretchFactorStep, kLevelStep, HorizontalStretchFactor)       \
  X(get_Supported, kSupported, )

// Enable can only be written here: the places around put_Enable where the triple has its getter
// and default are NotCalled1 and NotCalled2. The readable setting is Compression, a long with its
// default in rows 8 to 10. Three more unused positions keep Supported at row 14.
#define OVRA_VSC_GAMUT_COMPRESSION(X)                  \
  X(Refresh, kRefresh, )                               \
  X(Apply, kApply, )                                   \
  X(NotCalled1, kNotCalled, )                          \
  X(put_Enable, kPutLong, Enable)                      \
  X(NotCalled2, kNotCalled, )                          \
  X(NotCalled3, kNotCalled, )                          \
  X(NotCalled4, kNotCalled, )                          \
  X(NotCalled5, kNotCalled, )                          \
  X(get_Compression, kGetLong, Compression)            \
  X(put_Compression, kPutLong, Compression)            \
  X(get_CompressionDefault, kLongDefault, Compression) \
  X(NotCalled6, kNotCalled, )                          \
  X(NotCalled7, kNotCalled, )                          \
  X(NotCalled8, kNotCalled, )                          \
  X(get_Supported, kSupported, )

// The components: C(interface, class ID, CLSID, IID, operation list). A
// component's name is its interface's without the I: "VscSharpness".
#define OVRA_VIDEO_SETTINGS_COMPONENTS(C)                                                          \
  C(IVscStandardColorCorrection, CLSID_VscStandardColorCorrection,                                 \
    "{B1B4C682-6959-4E50-ABEF-6E8114329499}", "{24996EC6-146A-4B77-85EC-4CA17114D46C}",            \
    OVRA_VSC_STANDARD_COLOR_CORRECTION)                                                            \
  C(IVscTotalColorCorrection, CLSID_VscTotalColorCorrection,                                       \
    "{784525FA-682F-4BBE-9551-116A0A0C3506}", "{A0AD025C-AA2C-4AAF-882B-7F916281550A}",            \
    OVRA_VSC_TOTAL_COLOR_CORRECTION)                                                               \
  C(IVscInputRange, CLSID_VscInputRange, "{01A1EA33-7B69-4989-85E3-6B5519D99F34}",                 \
    "{667F1CBE-E4C9-4607-BD71-C5378E0AE823}", OVRA_VSC_INPUT_RANGE)                                \
  C(IVscSharpness, CLSID_VscSharpness, "{C0F786C2-07AA-4FDC-8423-93997BE32424}",                   \
    "{566AD60B-BE2A-4CBC-9ED9-6A202BB891A6}", OVRA_VSC_SHARPNESS)                                  \
  C(IVscNoiseReduction, CLSID_VscNoiseReduction, "{CC5EECDB-0820-4081-934A-F1584B09B86D}",         \
    "{AF1C5C51-A043-4E10-99F2-951247BF44D3}", OVRA_VSC_NOISE_REDUCTION)                            \
  C(IVscContrastEnhancement, CLSID_VscContrastEnhancement,                                         \
    "{F0E944FE-0A16-4379-8A61-5FB6B25F6B7C}", "{9FDAF2CF-ABA7-4431-896D-8DA4D632CF44}",            \
    OVRA_VSC_ENHANCEMENT)                                                                          \
  C(IVscSkinToneEnhancement, CLSID_VscSkinToneEnhancement,                                         \
    "{0B7E2C4F-83D0-4ED3-8567-2EDC0CE79FF9}", "{2ADAADC8-AE26-4220-95A3-A0B683C31AF4}",            \
    OVRA_VSC_ENHANCEMENT)                                                                          \
  C(IVscFilmModeDetection, CLSID_VscFilmModeDetection, "{44B10767-8E5F-4BAB-9DA1-019EBB6F4AB0}",   \
    "{BDE72ABE-7C08-4F11-9CBA-FB1B89BF5E3F}", OVRA_VSC_FILM_MODE_DETECTION)                        \
  C(IVscImageStabilization, CLSID_VscImageStabilization, "{88CDCEAE-752C-4C99-AC67-1275C7B29D49}", \
    "{9EAE7D19-1011-4156-918D-7F77845A76B1}", OVRA_VSC_IMAGE_STABILIZATION)                        \
  C(IVscScaling, CLSID_VscScaling, "{F6F0535D-6E57-42FD-B3B5-F812CDFA3FC5}",                       \
    "{D63E2372-F0A3-45DE-8C71-E6776C59D69B}", OVRA_VSC_SCALING)                                    \
  C(IVscGamutCompression, CLSID_VscGamutCompression, "{33C13FAB-5761-46CC-9A99-8413D0105662}",     \
    "{723F5D5E-9AEF-407F-88B9-A8477B53ED58}", OVRA_VSC_GAMUT_COMPRESSION)

// ---- declarations derived from the lists ----------------------------------------------

#define OVRA_VSC_DECLARE_OPERATION_(name, kind, quantity) \
  virtual HRESULT name(VscArgument<VscOperationKind::kind> value) = 0;
// Produces one initializer from a row, for example the name "get_Hue", the kind kGetLevel and the
// quantity "Hue". The comma at the end separates the rows when a list is expanded between braces,
// where a final comma is allowed.
#define OVRA_VSC_OPERATION_INFO_(name, kind, quantity) \
  VscOperationInfo{#name, VscOperationKind::kind, #quantity},

// Clsid is the name of the constant to define, while clsid and iid are the GUID strings. The
// operation list is itself a macro name and is expanded twice, once into kOperations and once into
// the pure virtual methods, so entry i of kOperations describes the i-th method after those of
// IDispatch. Since the components are external, a list may only change together with the component
// it describes; reordering rows sends calls to the wrong method.
#define OVRA_VSC_DECLARE_INTERFACE_(Interface, Clsid, clsid, iid, OPERATIONS)                 \
  struct Interface : IDispatch {                                                              \
    static constexpr IID kIid = MakeGuid(iid);                                                \
    static constexpr std::string_view kName = #Interface;                                     \
    using Base = IDispatch;                                                                   \
    static constexpr VscOperationInfo kOperations[] = {OPERATIONS(OVRA_VSC_OPERATION_INFO_)}; \
    OPERATIONS(OVRA_VSC_DECLARE_OPERATION_)                                                   \
                                                                                              \
   protected:                                                                                 \
    ~Interface() = default;                                                                   \
  };                                                                                          \
  inline constexpr CLSID Clsid = MakeGuid(clsid);

// Declares eleven interfaces, each with its class ID constant. Contrast and skin tone enhancement
// expand the same operation list but remain separate types with their own IDs. This has to stand
// before the table below, which reads kName, kIid and kOperations from the interfaces.
OVRA_VIDEO_SETTINGS_COMPONENTS(OVRA_VSC_DECLARE_INTERFACE_)

// Every component with its class and interface IDs and its operations in
// vtable order.
struct VideoSettingsComponentInfo {
  // A view into the interface's kName past its first character, so it shares that literal's
  // storage.
  std::string_view name;  // "VscSharpness"
  CLSID clsid;
  IID iid;
  // Refers to the interface's static kOperations array without copying it, so it stays valid for
  // the life of the program.
  std::span<const VscOperationInfo> operations;
};

// Dropping the first character turns "IVscSharpness" into "VscSharpness". The strings clsid and
// iid go unused because the constants already made from them are taken instead; the parameters
// remain because each component row passes five arguments.
#define OVRA_VSC_COMPONENT_INFO_(Interface, Clsid, clsid, iid, OPERATIONS)       \
  VideoSettingsComponentInfo{Interface::kName.substr(1), Clsid, Interface::kIid, \
                             Interface::kOperations},
// Entries follow the order of the component list, so one new row there yields the interface, its
// class ID and its entry here. Code that needs to cover the components can loop over this table
// and use kind and quantity to tell what each operation does.
inline constexpr VideoSettingsComponentInfo kVideoSettingsComponents[] = {
    OVRA_VIDEO_SETTINGS_COMPONENTS(OVRA_VSC_COMPONENT_INFO_)};
#undef OVRA_VSC_COMPONENT_INFO_

}  // namespace ovra
