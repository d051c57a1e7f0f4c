// The video color features and their container: standard color correction
// (brightness, contrast, hue, saturation with an application-or-driver switch),
// total color correction (six color levels with an on/off switch) and the
// input range. The three share one error enumeration.
#pragma once

#include <string_view>

#include "api/video_quality.h"
#include "com/dispatch_map.h"

namespace ovra {

// Defines the Automation interfaces through which a client reads and changes the video color
// settings: three leaf features and a container that hands them out and accepts replacements. Each
// interface is spelled once as a member list, expanded here into declarations and again in
// video_color.cpp into its dispatch map. The leaves begin with the same four members under the
// same dispatch IDs (Supported, Error, Get, Set) and then add their own settings. The container
// has a Get, Set and Error of its own under other IDs, and reports through the same
// VIDEO_COLOR_ERROR_CODES as the leaves.
OVRA_ENUM(FEATURE_SETTINGS_APP_DRIVER, LONG, APPLICATION = 0, DRIVER = 1);

// One value answers two questions: whether the application or the driver decides and, for the
// driver, which range applies. The IVscInputRange component in video_components.h keeps Mode and
// Range as two separate settings, so a value of this type does not correspond to a single
// component operation.
OVRA_ENUM(INPUT_RANGE, LONG, INPUT_RANGE_APPLICATION = 0, INPUT_RANGE_DRIVER_LIMITED = 1,
          INPUT_RANGE_DRIVER_FULL = 2);

// Each failure has its own bit, so several fit in one ULONG. The features keep one order, standard
// correction, total correction, input range: the set failures are 1, 2 and 4, and the matching
// not-supported codes are the same bits shifted left by three, 8, 16 and 32. A failed set of the
// standard correction together with an unsupported input range would read 1 + 32 = 33. Bit 64,
// invalid input, is not tied to one feature, so it does not tell which one was given the bad
// value.
OVRA_ENUM(VIDEO_COLOR_ERROR_CODES, ULONG, VIDEO_COLOR_SUCCESS = 0, VIDEO_COLOR_SCC_SET_FAILED = 1,
          VIDEO_COLOR_TCC_SET_FAILED = 2, VIDEO_COLOR_INPUT_RANGE_SET_FAILED = 4,
          VIDEO_COLOR_SCC_NOT_SUPPORTED = 8, VIDEO_COLOR_TCC_NOT_SUPPORTED = 16,
          VIDEO_COLOR_INPUT_RANGE_NOT_SUPPORTED = 32, VIDEO_COLOR_INVALID_INPUT = 64);

// clang-format off
#define OVRA_ISTANDARDCOLORCORRECTION_MEMBERS(MEMBER)                                              \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 1, "Supported")                        \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 2)                                                   \
  MEMBER(Method, Get, (), 3, "Get")                                                                \
  MEMBER(Method, Set, (), 4, "Set")                                                                \
  MEMBER(PropGet, get_DefaultFeatureSettings, (FEATURE_SETTINGS_APP_DRIVER* settings), 5,          \
         "DefaultFeatureSettings")                                                                 \
  MEMBER(PropGet, get_FeatureSettings, (FEATURE_SETTINGS_APP_DRIVER* settings), 6,                 \
         "FeatureSettings")                                                                        \
  MEMBER(PropPut, put_FeatureSettings, (FEATURE_SETTINGS_APP_DRIVER settings), 6,                  \
         "FeatureSettings", Arg("FeatureSettings"))                                                \
  MEMBER(PropGet, get_BrightnessValue, (double* value), 7, "BrightnessValue")                      \
  MEMBER(PropPut, put_BrightnessValue, (double value), 7, "BrightnessValue", Arg("Value"))         \
  MEMBER(PropGet, get_BrightnessDefaultLevel, (double* value), 8, "BrightnessDefaultLevel")        \
  MEMBER(PropGet, get_BrightnessMinimum, (double* value), 9, "BrightnessMinimum")                  \
  MEMBER(PropGet, get_BrightnessMaximum, (double* value), 10, "BrightnessMaximum")                 \
  MEMBER(PropGet, get_BrightnessStep, (double* value), 11, "BrightnessStep")                       \
  MEMBER(PropGet, get_ContrastValue, (double* value), 12, "ContrastValue")                         \
  MEMBER(PropPut, put_ContrastValue, (double value), 12, "ContrastValue", Arg("Value"))            \
  MEMBER(PropGet, get_ContrastDefaultLevel, (double* value), 13, "ContrastDefaultLevel")           \
  MEMBER(PropGet, get_ContrastMinimum, (double* value), 14, "ContrastMinimum")                     \
  MEMBER(PropGet, get_ContrastMaximum, (double* value), 15, "ContrastMaximum")                     \
  MEMBER(PropGet, get_ContrastStep, (double* value), 16, "ContrastStep")                           \
  MEMBER(PropGet, get_HueValue, (double* value), 17, "HueValue")                                   \
  MEMBER(PropPut, put_HueValue, (double value), 17, "HueValue", Arg("Value"))                      \
  MEMBER(PropGet, get_HueDefaultLevel, (double* value), 18, "HueDefaultLevel")                     \
  MEMBER(PropGet, get_HueMinimum, (double* value), 19, "HueMinimum")                               \
  MEMBER(PropGet, get_HueMaximum, (double* value), 20, "HueMaximum")                               \
  MEMBER(PropGet, get_HueStep, (double* value), 21, "HueStep")                                     \
  MEMBER(PropGet, get_SaturationValue, (double* value), 22, "SaturationValue")                     \
  MEMBER(PropPut, put_SaturationValue, (double value), 22, "SaturationValue", Arg("Value"))        \
  MEMBER(PropGet, get_SaturationDefaultLevel, (double* value), 23, "SaturationDefaultLevel")       \
  MEMBER(PropGet, get_SaturationMinimum, (double* value), 24, "SaturationMinimum")                 \
  MEMBER(PropGet, get_SaturationMaximum, (double* value), 25, "SaturationMaximum")                 \
  MEMBER(PropGet, get_SaturationStep, (double* value), 26, "SaturationStep")
// clang-format on

struct IStandardColorCorrection : IDispatch {
  // Clients ask for the interface by this ID and then rely on its member order and signatures. By
  // the COM rule an interface that has been published stays as it is; a changed member list calls
  // for a new interface with a new IID.
  static constexpr IID kIid = MakeGuid("{88A826F8-131B-406B-823A-46A813F1C5AE}");
  // Written by hand, unlike the component interfaces in video_components.h, whose kName is made
  // from the struct's own name. Renaming the struct therefore means changing this string too,
  // since clients see the type library's entries by name.
  static constexpr std::string_view kName = "IStandardColorCorrection";
  using Base = IDispatch;
  using Codes = VIDEO_COLOR_ERROR_CODES;

  // After the two settings at 5 and 6, each level takes five dispatch IDs in the order value,
  // default, minimum, maximum, step, starting at 7. Hue is the third level, so it starts at 7 + 2
  // * 5 = 17 and its step is 21; Saturation ends the list at 26. A value's getter and putter share
  // one ID because Automation tells them apart by the invoke flags. Only the value has a putter;
  // defaults, limits and steps are read-only. Late-bound clients may hold these numbers, so a new
  // member needs a fresh ID, not a renumbering.
  OVRA_DECLARE_MEMBERS(OVRA_ISTANDARDCOLORCORRECTION_MEMBERS)

 protected:
  // Protected, so code holding an interface pointer cannot delete the object through it; lifetime
  // is left to AddRef and Release. An implementing class can still destroy its base part.
  ~IStandardColorCorrection() = default;
};

// clang-format off
#define OVRA_ITOTALCOLORCORRECTION_MEMBERS(MEMBER)                                                 \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 1, "Supported")                        \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 2)                                                   \
  MEMBER(Method, Get, (), 3, "Get")                                                                \
  MEMBER(Method, Set, (), 4, "Set")                                                                \
  MEMBER(PropGet, get_ENABLE, (VARIANT_BOOL* enable), 5, "ENABLE")                                 \
  MEMBER(PropPut, put_ENABLE, (VARIANT_BOOL enable), 5, "ENABLE", Arg("ENABLE"))                   \
  /* Derived from the component's current enable state. */                                         \
  MEMBER(PropGet, get_Default, (DEFAULT_FEATURE_VALUE* value), 6, "Default")                       \
  MEMBER(PropGet, get_RedValue, (double* value), 7, "RedValue")                                    \
  MEMBER(PropPut, put_RedValue, (double value), 7, "RedValue", Arg("Value"))                       \
  MEMBER(PropGet, get_RedDefaultLevel, (double* value), 8, "RedDefaultLevel")                      \
  MEMBER(PropGet, get_RedMinimum, (double* value), 9, "RedMinimum")                                \
  MEMBER(PropGet, get_RedMaximum, (double* value), 10, "RedMaximum")                               \
  MEMBER(PropGet, get_RedStep, (double* value), 11, "RedStep")                                     \
  MEMBER(PropGet, get_GreenValue, (double* value), 12, "GreenValue")                               \
  MEMBER(PropPut, put_GreenValue, (double value), 12, "GreenValue", Arg("Value"))                  \
  MEMBER(PropGet, get_GreenDefaultLevel, (double* value), 13, "GreenDefaultLevel")                 \
  MEMBER(PropGet, get_GreenMinimum, (double* value), 14, "GreenMinimum")                           \
  MEMBER(PropGet, get_GreenMaximum, (double* value), 15, "GreenMaximum")                           \
  MEMBER(PropGet, get_GreenStep, (double* value), 16, "GreenStep")                                 \
  MEMBER(PropGet, get_BlueValue, (double* value), 17, "BlueValue")                                 \
  MEMBER(PropPut, put_BlueValue, (double value), 17, "BlueValue", Arg("Value"))                    \
  MEMBER(PropGet, get_BlueDefaultLevel, (double* value), 18, "BlueDefaultLevel")                   \
  MEMBER(PropGet, get_BlueMinimum, (double* value), 19, "BlueMinimum")                             \
  MEMBER(PropGet, get_BlueMaximum, (double* value), 20, "BlueMaximum")                             \
  MEMBER(PropGet, get_BlueStep, (double* value), 21, "BlueStep")                                   \
  MEMBER(PropGet, get_CyanValue, (double* value), 22, "CyanValue")                                 \
  MEMBER(PropPut, put_CyanValue, (double value), 22, "CyanValue", Arg("Value"))                    \
  MEMBER(PropGet, get_CyanDefaultLevel, (double* value), 23, "CyanDefaultLevel")                   \
  MEMBER(PropGet, get_CyanMinimum, (double* value), 24, "CyanMinimum")                             \
  MEMBER(PropGet, get_CyanMaximum, (double* value), 25, "CyanMaximum")                             \
  MEMBER(PropGet, get_CyanStep, (double* value), 26, "CyanStep")                                   \
  MEMBER(PropGet, get_MagentaValue, (double* value), 27, "MagentaValue")                           \
  MEMBER(PropPut, put_MagentaValue, (double value), 27, "MagentaValue", Arg("Value"))              \
  MEMBER(PropGet, get_MagentaDefaultLevel, (double* value), 28, "MagentaDefaultLevel")             \
  MEMBER(PropGet, get_MagentaMinimum, (double* value), 29, "MagentaMinimum")                       \
  MEMBER(PropGet, get_MagentaMaximum, (double* value), 30, "MagentaMaximum")                       \
  MEMBER(PropGet, get_MagentaStep, (double* value), 31, "MagentaStep")                             \
  MEMBER(PropGet, get_YellowValue, (double* value), 32, "YellowValue")                             \
  MEMBER(PropPut, put_YellowValue, (double value), 32, "YellowValue", Arg("Value"))                \
  MEMBER(PropGet, get_YellowDefaultLevel, (double* value), 33, "YellowDefaultLevel")               \
  MEMBER(PropGet, get_YellowMinimum, (double* value), 34, "YellowMinimum")                         \
  MEMBER(PropGet, get_YellowMaximum, (double* value), 35, "YellowMaximum")                         \
  MEMBER(PropGet, get_YellowStep, (double* value), 36, "YellowStep")
// clang-format on

struct ITotalColorCorrection : IDispatch {
  static constexpr IID kIid = MakeGuid("{08C9E3C5-3D61-4008-B2AB-69F9D052B4AA}");
  static constexpr std::string_view kName = "ITotalColorCorrection";
  using Base = IDispatch;
  using Codes = VIDEO_COLOR_ERROR_CODES;

  // Six levels in the order red, green, blue, cyan, magenta, yellow follow the same five-ID
  // pattern from 7: Cyan, the fourth, starts at 7 + 3 * 5 = 22, and Yellow's step closes the list
  // at 36. IDs 5 and 6 mean something else than in IStandardColorCorrection: ENABLE and Default
  // here, the default and current feature settings there. DEFAULT_FEATURE_VALUE is not one of this
  // header's enumerations; it arrives through an include, and AddVideoPiece adds it to the type
  // library, not AddVideoColorPiece.
  OVRA_DECLARE_MEMBERS(OVRA_ITOTALCOLORCORRECTION_MEMBERS)

 protected:
  ~ITotalColorCorrection() = default;
};

// clang-format off
#define OVRA_IINPUTRANGE_MEMBERS(MEMBER)                                                           \
  MEMBER(PropGet, get_Supported, (VARIANT_BOOL* supported), 1, "Supported")                        \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 2)                                                   \
  MEMBER(Method, Get, (), 3, "Get")                                                                \
  MEMBER(Method, Set, (), 4, "Set")                                                                \
  MEMBER(PropGet, get_FeatureSettings, (INPUT_RANGE* settings), 5, "FeatureSettings")              \
  MEMBER(PropPut, put_FeatureSettings, (INPUT_RANGE settings), 5, "FeatureSettings",               \
         Arg("FeatureSettings"))                                                                   \
  MEMBER(PropGet, get_DefaultFeatureSettings, (INPUT_RANGE* settings), 6,                          \
         "DefaultFeatureSettings")
// clang-format on

struct IInputRange : IDispatch {
  static constexpr IID kIid = MakeGuid("{6993FA18-743A-4485-9E16-D924025DB2C8}");
  static constexpr std::string_view kName = "IInputRange";
  using Base = IDispatch;
  using Codes = VIDEO_COLOR_ERROR_CODES;

  // The current setting is ID 5 and the default is ID 6, the reverse of IStandardColorCorrection,
  // where DefaultFeatureSettings is 5 and FeatureSettings is 6. Code that calls by number cannot
  // treat the two interfaces alike beyond the first four members, although the property names
  // match. There are no levels here, so the list ends at 6.
  OVRA_DECLARE_MEMBERS(OVRA_IINPUTRANGE_MEMBERS)

 protected:
  ~IInputRange() = default;
};

// clang-format off
#define OVRA_IVIDEOCOLOR_MEMBERS(MEMBER)                                                           \
  MEMBER(Method, Get, (), 1, "Get")                                                                \
  MEMBER(Method, Set, (), 2, "Set")                                                                \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 3)                                                   \
  MEMBER(PropGet, get_SupportedFeatures, (ULONG* features), 4, "SupportedFeatures")                \
  MEMBER(PropGet, get_StandardColorCorrection, (IStandardColorCorrection** feature), 5,            \
         "StandardColorCorrection")                                                                \
  MEMBER(PropPut, put_StandardColorCorrection, (IStandardColorCorrection* feature), 5,             \
         "StandardColorCorrection", Arg("StandardColorCorrection"))                                \
  MEMBER(PropGet, get_TotalColorCorrection, (ITotalColorCorrection** feature), 6,                  \
         "TotalColorCorrection")                                                                   \
  MEMBER(PropPut, put_TotalColorCorrection, (ITotalColorCorrection* feature), 6,                   \
         "TotalColorCorrection", Arg("TotalColorCorrection"))                                      \
  MEMBER(PropGet, get_InputRange, (IInputRange** feature), 7, "InputRange")                        \
  MEMBER(PropPut, put_InputRange, (IInputRange* feature), 7, "InputRange", Arg("InputRange"))
// clang-format on

struct IVideoColor : IDispatch {
  static constexpr IID kIid = MakeGuid("{11984A11-3BCA-4CCC-B9EF-727215AB6F06}");
  static constexpr std::string_view kName = "IVideoColor";
  using Base = IDispatch;
  using Codes = VIDEO_COLOR_ERROR_CODES;

  // The three leaf interfaces have to be declared before this point, because the member signatures
  // name them. The IDs do not line up with the leaves: Get, Set and Error are 1, 2 and 3 here but
  // 3, 4 and 2 there, so ID 3 reads the error on the container and runs Get on a leaf.
  // SupportedFeatures is one ULONG for the container, where a leaf has a VARIANT_BOOL Supported.
  // Each feature property has a putter beside its getter, so a client can hand in a feature object
  // as well as fetch one.
  OVRA_DECLARE_MEMBERS(OVRA_IVIDEOCOLOR_MEMBERS)

 protected:
  ~IVideoColor() = default;
};

}  // namespace ovra
