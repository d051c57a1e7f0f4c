// CInformation and its children CGraphicsOutputProtocol, CVideoBIOS and
// CSwitchableGraphics: hardware and firmware facts, passed through from the
// driver without translation. Error codes accumulate until the object dies.
#pragma once

#include "api/information.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

class CInformation : public ComObject<CInformation, DispatchImpl<IInformation>> {
 public:
  HRESULT get_GraphicsOutputProtocol(IGraphicsOutputProtocol** gop) override {
    return gop_.Get(gop);
  }
  HRESULT get_VideoBIOS(IVideoBIOS** video_bios) override { return video_bios_.Get(video_bios); }
  HRESULT get_SwitchableGraphics(ISwitchableGraphics** switchable_graphics) override {
    return switchable_graphics_.Get(switchable_graphics);
  }
  HRESULT GetChipset(CHIPSET_FAMILY_ENUM* chipset) override;
  // Only the object's own codes; the children are not asked.
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT get_GetCPUType(_CPU_TYPE_INFO* cpu_type) override;
  HRESULT get_GetPlatformType(_PLATFORM_TYPE_INFO* platform_type) override;

 private:
  // Reads the platform record anew and hands out one field; on a driver
  // failure the out value is left alone and the chipset code is ORed in.
  template <class T>
  HRESULT ReadPlatformField(LeU32 PlatformInfoRecord::*field, T* out);

  ErrorMask<INFORMATION_ERROR_CODES> error_;
  ChildSlot<IGraphicsOutputProtocol> gop_{ClassIdOf("GraphicsOutputProtocol")};
  ChildSlot<IVideoBIOS> video_bios_{ClassIdOf("VideoBIOS")};
  ChildSlot<ISwitchableGraphics> switchable_graphics_{ClassIdOf("SwitchableGraphics")};
};

// Which part of a firmware Get to perform: construction sets only ACTIVE and
// the Error codes, a client's Get also the versions.
enum class FirmwareLoad { kActiveOnly, kActiveAndVersions };

class CGraphicsOutputProtocol
    : public ComObject<CGraphicsOutputProtocol, DispatchImpl<IGraphicsOutputProtocol>> {
 public:
  CGraphicsOutputProtocol();

  HRESULT get_MajorVersion(ULONG* major_version) override;
  HRESULT get_MinorVersion(ULONG* minor_version) override;
  HRESULT get_ACTIVE(VARIANT_BOOL* active) override;
  HRESULT Get() override;
  HRESULT get_BuildNumber(ULONG* build_number) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  HRESULT Load(IDIAccessor* accessor, FirmwareLoad part);

  ULONG major_version_ = 0;
  ULONG minor_version_ = 0;
  ULONG build_number_ = 0;
  VARIANT_BOOL active_ = VARIANT_FALSE;
  ErrorMask<INFORMATION_ERROR_CODES> error_;
};

class CVideoBIOS : public ComObject<CVideoBIOS, DispatchImpl<IVideoBIOS>> {
 public:
  CVideoBIOS();

  HRESULT get_MajorVersion(ULONG* major_version) override;
  HRESULT get_MinorVersion(ULONG* minor_version) override;
  HRESULT get_ACTIVE(VARIANT_BOOL* active) override;
  HRESULT Get() override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  HRESULT Load(IDIAccessor* accessor, FirmwareLoad part);

  ULONG major_version_ = 0;
  ULONG minor_version_ = 0;
  VARIANT_BOOL active_ = VARIANT_FALSE;
  ErrorMask<INFORMATION_ERROR_CODES> error_;
};

class CSwitchableGraphics
    : public ComObject<CSwitchableGraphics, DispatchImpl<ISwitchableGraphics>> {
 public:
  HRESULT get_GPUSwitchInProgress(VARIANT_BOOL* in_progress) override;
  HRESULT get_ConfigurationType(SwitchableGraphicsConfigurationType* type) override;
  HRESULT get_TPVType(SwitchableGraphicsTPVType* type) override;
  HRESULT get_MuxlessScheme(SwitchableGraphicsMuxlessScheme* scheme) override;
  HRESULT get_Display(VARIANT_BOOL* display) override;
  HRESULT get_Render(VARIANT_BOOL* render) override;
  HRESULT Get() override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  VARIANT_BOOL switch_in_progress_ = VARIANT_FALSE;
  SwitchableGraphicsConfigurationType configuration_type_ = NON_SG;
  SwitchableGraphicsTPVType tpv_type_ = ATI;
  SwitchableGraphicsMuxlessScheme muxless_scheme_ = FIXED_SCHEME;
  VARIANT_BOOL display_ = VARIANT_FALSE;
  VARIANT_BOOL render_ = VARIANT_FALSE;
  ErrorMask<INFORMATION_ERROR_CODES> error_;
};

}  // namespace ovra
