// IInformation and its children: chipset, processor and platform kind, the
// graphics output protocol and video BIOS versions, and switchable graphics.
#pragma once

#include <string_view>

#include "api/information_enums.h"
#include "com/dispatch_map.h"

namespace ovra {

struct IGraphicsOutputProtocol : IDispatch {
  static constexpr IID kIid = MakeGuid("{82A2DB80-8F7D-4873-A6B8-29EC9F4833B0}");
  static constexpr std::string_view kName = "IGraphicsOutputProtocol";
  using Base = IDispatch;
  using Codes = INFORMATION_ERROR_CODES;

  virtual HRESULT get_MajorVersion(ULONG* major_version) = 0;
  virtual HRESULT get_MinorVersion(ULONG* minor_version) = 0;
  virtual HRESULT get_ACTIVE(VARIANT_BOOL* active) = 0;
  // Returns the driver's result; failures also add codes to Error.
  virtual HRESULT Get() = 0;
  virtual HRESULT get_BuildNumber(ULONG* build_number) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~IGraphicsOutputProtocol() = default;
};

struct IVideoBIOS : IDispatch {
  static constexpr IID kIid = MakeGuid("{878EC321-130F-44D2-A66D-3709C0618EE0}");
  static constexpr std::string_view kName = "IVideoBIOS";
  using Base = IDispatch;
  using Codes = INFORMATION_ERROR_CODES;

  virtual HRESULT get_MajorVersion(ULONG* major_version) = 0;
  virtual HRESULT get_MinorVersion(ULONG* minor_version) = 0;
  virtual HRESULT get_ACTIVE(VARIANT_BOOL* active) = 0;
  // Returns the driver's result; failures also add codes to Error.
  virtual HRESULT Get() = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~IVideoBIOS() = default;
};

struct ISwitchableGraphics : IDispatch {
  static constexpr IID kIid = MakeGuid("{6A6C1F8F-EE93-4C14-84EA-60218562EC97}");
  static constexpr std::string_view kName = "ISwitchableGraphics";
  using Base = IDispatch;
  using Codes = INFORMATION_ERROR_CODES;

  // The driver's 16-bit value, unchanged.
  virtual HRESULT get_GPUSwitchInProgress(VARIANT_BOOL* in_progress) = 0;
  virtual HRESULT get_ConfigurationType(SwitchableGraphicsConfigurationType* type) = 0;
  virtual HRESULT get_TPVType(SwitchableGraphicsTPVType* type) = 0;
  virtual HRESULT get_MuxlessScheme(SwitchableGraphicsMuxlessScheme* scheme) = 0;
  // The driver's flag byte widened: true is 1 here, not VARIANT_TRUE.
  virtual HRESULT get_Display(VARIANT_BOOL* display) = 0;
  virtual HRESULT get_Render(VARIANT_BOOL* render) = 0;
  // Returns the driver's result; failures also add codes to Error.
  virtual HRESULT Get() = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;

 protected:
  ~ISwitchableGraphics() = default;
};

struct IInformation : IDispatch {
  static constexpr IID kIid = MakeGuid("{33DC9643-A5C4-424A-8E0F-C7D912DEEA25}");
  static constexpr std::string_view kName = "IInformation";
  using Base = IDispatch;
  using Codes = INFORMATION_ERROR_CODES;

  virtual HRESULT get_GraphicsOutputProtocol(IGraphicsOutputProtocol** gop) = 0;
  virtual HRESULT get_VideoBIOS(IVideoBIOS** video_bios) = 0;
  virtual HRESULT get_SwitchableGraphics(ISwitchableGraphics** switchable_graphics) = 0;
  // The three platform reads leave their out value alone when the driver fails.
  virtual HRESULT GetChipset(CHIPSET_FAMILY_ENUM* chipset) = 0;
  virtual HRESULT get_Error(ULONG* error) = 0;
  virtual HRESULT get_GetCPUType(_CPU_TYPE_INFO* cpu_type) = 0;
  virtual HRESULT get_GetPlatformType(_PLATFORM_TYPE_INFO* platform_type) = 0;

 protected:
  ~IInformation() = default;
};

}  // namespace ovra
