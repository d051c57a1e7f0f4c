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

  ErrorMask<IInformation::Codes> error_;
  ChildSlot<IGraphicsOutputProtocol> gop_{ClassIdOf("GraphicsOutputProtocol")};
  ChildSlot<IVideoBIOS> video_bios_{ClassIdOf("VideoBIOS")};
  ChildSlot<ISwitchableGraphics> switchable_graphics_{ClassIdOf("SwitchableGraphics")};
};

// Which part of a firmware Get to perform: construction sets only ACTIVE and
// the Error codes, a client's Get also the versions.
enum class FirmwareLoad { kActiveOnly, kActiveAndVersions };

// What tells the graphics output protocol and video BIOS objects apart. Both
// read the firmware record; the GOP driver and the video BIOS exclude each
// other, so one object is active exactly when the other is not.
struct FirmwareRow {
  INFORMATION_ERROR_CODES get_failed;
  INFORMATION_ERROR_CODES not_active;
  bool active_with_gop;  // active when the record says the GOP driver is
  bool checks_status;    // a non-zero status byte is a failed read too
};

inline constexpr FirmwareRow kGraphicsOutputProtocolRow{INFORMATION_GOP_GET_FAILED,
                                                        INFORMATION_GOP_NOT_ACTIVE, true, false};
inline constexpr FirmwareRow kVideoBiosRow{INFORMATION_VBIOS_GET_FAILED,
                                           INFORMATION_VBIOS_NOT_ACTIVE, false, true};

// One implementation of both firmware objects, over their interface and row.
// A fresh object already knows whether its firmware is active; without a
// driver accessor it cannot ask, and reports that as a failed read.
template <class Derived, class I, const FirmwareRow& Row>
class CFirmwareObject : public ComObject<Derived, DispatchImpl<I>> {
 public:
  CFirmwareObject() {
    ComPtr<IDIAccessor> accessor;
    if (FAILED(AcquireDIAccessor(&accessor))) {
      error_.Add(Row.get_failed);
      return;
    }
    Load(accessor.Get(), FirmwareLoad::kActiveOnly);
  }

  HRESULT get_MajorVersion(ULONG* major_version) override {
    return HandOut(major_version_, major_version);
  }
  HRESULT get_MinorVersion(ULONG* minor_version) override {
    return HandOut(minor_version_, minor_version);
  }
  HRESULT get_ACTIVE(VARIANT_BOOL* active) override { return HandOut(active_, active); }
  // Returns the driver's result; failures also add codes to Error.
  HRESULT Get() override {
    ComPtr<IDIAccessor> accessor;
    OVRA_TRY(AcquireDIAccessor(&accessor));
    return Load(accessor.Get(), FirmwareLoad::kActiveAndVersions);
  }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 protected:
  ULONG build_number_ = 0;

 private:
  HRESULT Load(IDIAccessor* accessor, FirmwareLoad part) {
    FirmwareInfoRecord record{};
    const HRESULT hr = accessor->GetFirmwareInfo(&record);
    if (FAILED(hr) || (Row.checks_status && record.header.status.Get() != 0)) {
      error_.Add(Row.get_failed);
      return hr;
    }
    const bool active = (record.gop_active.Get() != 0) == Row.active_with_gop;
    active_ = active ? VARIANT_TRUE : VARIANT_FALSE;
    if (!active) error_.Add(Row.not_active);
    if (part == FirmwareLoad::kActiveAndVersions) {
      major_version_ = record.major_version.Get();
      minor_version_ = record.minor_version.Get();
      build_number_ = record.build_number.Get();
    }
    return hr;
  }

  ULONG major_version_ = 0;
  ULONG minor_version_ = 0;
  VARIANT_BOOL active_ = VARIANT_FALSE;
  ErrorMask<typename I::Codes> error_;
};

class CGraphicsOutputProtocol
    : public CFirmwareObject<CGraphicsOutputProtocol, IGraphicsOutputProtocol,
                             kGraphicsOutputProtocolRow> {
 public:
  HRESULT get_BuildNumber(ULONG* build_number) override {
    return HandOut(build_number_, build_number);
  }
};

class CVideoBIOS : public CFirmwareObject<CVideoBIOS, IVideoBIOS, kVideoBiosRow> {};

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
  ErrorMask<ISwitchableGraphics::Codes> error_;
};

}  // namespace ovra
