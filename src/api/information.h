// IInformation and its children: chipset, processor and platform kind, the
// graphics output protocol and video BIOS versions, and switchable graphics.
#pragma once

#include <string_view>

#include "api/information_enums.h"
#include "com/dispatch_map.h"

namespace ovra {

// clang-format off
#define OVRA_IGRAPHICSOUTPUTPROTOCOL_MEMBERS(MEMBER)                                               \
  MEMBER(PropGet, get_MajorVersion, (ULONG* major_version), 1, "MajorVersion")                     \
  MEMBER(PropGet, get_MinorVersion, (ULONG* minor_version), 2, "MinorVersion")                     \
  MEMBER(PropGet, get_ACTIVE, (VARIANT_BOOL* active), 3, "ACTIVE")                                 \
  /* Returns the driver's result; failures also add codes to Error. */                             \
  MEMBER(Method, Get, (), 4, "Get")                                                                \
  MEMBER(PropGet, get_BuildNumber, (ULONG* build_number), 5, "BuildNumber")                        \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 6)
// clang-format on

struct IGraphicsOutputProtocol : IDispatch {
  static constexpr IID kIid = MakeGuid("{82A2DB80-8F7D-4873-A6B8-29EC9F4833B0}");
  static constexpr std::string_view kName = "IGraphicsOutputProtocol";
  using Base = IDispatch;
  using Codes = INFORMATION_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IGRAPHICSOUTPUTPROTOCOL_MEMBERS)

 protected:
  ~IGraphicsOutputProtocol() = default;
};

// clang-format off
#define OVRA_IVIDEOBIOS_MEMBERS(MEMBER)                                                            \
  MEMBER(PropGet, get_MajorVersion, (ULONG* major_version), 1, "MajorVersion")                     \
  MEMBER(PropGet, get_MinorVersion, (ULONG* minor_version), 2, "MinorVersion")                     \
  MEMBER(PropGet, get_ACTIVE, (VARIANT_BOOL* active), 3, "ACTIVE")                                 \
  /* Returns the driver's result; failures also add codes to Error. */                             \
  MEMBER(Method, Get, (), 4, "Get")                                                                \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 5)
// clang-format on

struct IVideoBIOS : IDispatch {
  static constexpr IID kIid = MakeGuid("{878EC321-130F-44D2-A66D-3709C0618EE0}");
  static constexpr std::string_view kName = "IVideoBIOS";
  using Base = IDispatch;
  using Codes = INFORMATION_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IVIDEOBIOS_MEMBERS)

 protected:
  ~IVideoBIOS() = default;
};

// clang-format off
#define OVRA_ISWITCHABLEGRAPHICS_MEMBERS(MEMBER)                                                   \
  /* The driver's 16-bit value, unchanged. */                                                      \
  MEMBER(PropGet, get_GPUSwitchInProgress, (VARIANT_BOOL* in_progress), 1, "GPUSwitchInProgress")  \
  MEMBER(PropGet, get_ConfigurationType, (SwitchableGraphicsConfigurationType* type), 2,           \
         "ConfigurationType")                                                                      \
  MEMBER(PropGet, get_TPVType, (SwitchableGraphicsTPVType* type), 3, "TPVType")                    \
  MEMBER(PropGet, get_MuxlessScheme, (SwitchableGraphicsMuxlessScheme* scheme), 4,                 \
         "MuxlessScheme")                                                                          \
  /* The driver's flag byte widened: true is 1 here, not VARIANT_TRUE. */                          \
  MEMBER(PropGet, get_Display, (VARIANT_BOOL* display), 5, "Display")                              \
  MEMBER(PropGet, get_Render, (VARIANT_BOOL* render), 6, "Render")                                 \
  /* Returns the driver's result; failures also add codes to Error. */                             \
  MEMBER(Method, Get, (), 7, "Get")                                                                \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 8)
// clang-format on

struct ISwitchableGraphics : IDispatch {
  static constexpr IID kIid = MakeGuid("{6A6C1F8F-EE93-4C14-84EA-60218562EC97}");
  static constexpr std::string_view kName = "ISwitchableGraphics";
  using Base = IDispatch;
  using Codes = INFORMATION_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_ISWITCHABLEGRAPHICS_MEMBERS)

 protected:
  ~ISwitchableGraphics() = default;
};

// clang-format off
#define OVRA_IINFORMATION_MEMBERS(MEMBER)                                                          \
  MEMBER(PropGet, get_GraphicsOutputProtocol, (IGraphicsOutputProtocol** gop), 1,                  \
         "GraphicsOutputProtocol")                                                                 \
  MEMBER(PropGet, get_VideoBIOS, (IVideoBIOS** video_bios), 2, "VideoBIOS")                        \
  MEMBER(PropGet, get_SwitchableGraphics, (ISwitchableGraphics** switchable_graphics), 3,          \
         "SwitchableGraphics")                                                                     \
  /* The three platform reads leave their out value alone when the driver fails. */                \
  MEMBER(Method, GetChipset, (CHIPSET_FAMILY_ENUM* chipset), 4, "GetChipset", Arg("Chipset"))      \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 5)                                                   \
  MEMBER(PropGet, get_GetCPUType, (_CPU_TYPE_INFO* cpu_type), 6, "GetCPUType")                     \
  MEMBER(PropGet, get_GetPlatformType, (_PLATFORM_TYPE_INFO* platform_type), 7,                    \
         "GetPlatformType")
// clang-format on

struct IInformation : IDispatch {
  static constexpr IID kIid = MakeGuid("{33DC9643-A5C4-424A-8E0F-C7D912DEEA25}");
  static constexpr std::string_view kName = "IInformation";
  using Base = IDispatch;
  using Codes = INFORMATION_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IINFORMATION_MEMBERS)

 protected:
  ~IInformation() = default;
};

}  // namespace ovra
