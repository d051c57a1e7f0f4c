// The information container and its firmware and switchable-graphics children.
#include "display/information.h"

namespace ovra {
namespace {

VARIANT_BOOL BoolFrom(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// ---- CInformation -------------------------------------------------------------------

template <class T>
HRESULT CInformation::ReadPlatformField(LeU32 PlatformInfoRecord::*field, T* out) {
  if (!out) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  PlatformInfoRecord record{};
  record.request_version = kPlatformInfoRequestVersion;
  if (FAILED(accessor->GetPlatformInfo(&record))) {
    return error_.Add(INFORMATION_GET_CHIPSET_FAILED);
  }
  *out = static_cast<T>((record.*field).Get());
  return S_OK;
}

HRESULT CInformation::GetChipset(CHIPSET_FAMILY_ENUM* chipset) {
  return ReadPlatformField(&PlatformInfoRecord::chipset_family, chipset);
}

HRESULT CInformation::get_GetCPUType(_CPU_TYPE_INFO* cpu_type) {
  return ReadPlatformField(&PlatformInfoRecord::processor_type, cpu_type);
}

HRESULT CInformation::get_GetPlatformType(_PLATFORM_TYPE_INFO* platform_type) {
  return ReadPlatformField(&PlatformInfoRecord::platform_type, platform_type);
}

// ---- CGraphicsOutputProtocol --------------------------------------------------------

// A fresh object already knows whether the GOP driver is active. Without a
// driver accessor it cannot ask, and reports that as a failed read.
CGraphicsOutputProtocol::CGraphicsOutputProtocol() {
  ComPtr<IDIAccessor> accessor;
  if (FAILED(AcquireDIAccessor(&accessor))) {
    error_.Add(INFORMATION_GOP_GET_FAILED);
    return;
  }
  Load(accessor.Get(), FirmwareLoad::kActiveOnly);
}

HRESULT CGraphicsOutputProtocol::Get() {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  return Load(accessor.Get(), FirmwareLoad::kActiveAndVersions);
}

// The record's status byte is not looked at here, unlike the video BIOS.
HRESULT CGraphicsOutputProtocol::Load(IDIAccessor* accessor, FirmwareLoad part) {
  FirmwareInfoRecord record{};
  const HRESULT hr = accessor->GetFirmwareInfo(&record);
  if (FAILED(hr)) {
    error_.Add(INFORMATION_GOP_GET_FAILED);
    return hr;
  }
  const bool gop_active = record.gop_active.Get() != 0;
  active_ = BoolFrom(gop_active);
  if (!gop_active) error_.Add(INFORMATION_GOP_NOT_ACTIVE);
  if (part == FirmwareLoad::kActiveAndVersions) {
    major_version_ = record.major_version.Get();
    minor_version_ = record.minor_version.Get();
    build_number_ = record.build_number.Get();
  }
  return hr;
}

HRESULT CGraphicsOutputProtocol::get_MajorVersion(ULONG* major_version) {
  return HandOut(major_version_, major_version);
}
HRESULT CGraphicsOutputProtocol::get_MinorVersion(ULONG* minor_version) {
  return HandOut(minor_version_, minor_version);
}
HRESULT CGraphicsOutputProtocol::get_ACTIVE(VARIANT_BOOL* active) {
  return HandOut(active_, active);
}
HRESULT CGraphicsOutputProtocol::get_BuildNumber(ULONG* build_number) {
  return HandOut(build_number_, build_number);
}

// ---- CVideoBIOS ---------------------------------------------------------------------

// As the GOP object: the fresh object reports ACTIVE and its code.
CVideoBIOS::CVideoBIOS() {
  ComPtr<IDIAccessor> accessor;
  if (FAILED(AcquireDIAccessor(&accessor))) {
    error_.Add(INFORMATION_VBIOS_GET_FAILED);
    return;
  }
  Load(accessor.Get(), FirmwareLoad::kActiveOnly);
}

HRESULT CVideoBIOS::Get() {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  return Load(accessor.Get(), FirmwareLoad::kActiveAndVersions);
}

// The video BIOS is active exactly when the GOP driver is not.
HRESULT CVideoBIOS::Load(IDIAccessor* accessor, FirmwareLoad part) {
  FirmwareInfoRecord record{};
  const HRESULT hr = accessor->GetFirmwareInfo(&record);
  if (FAILED(hr) || record.header.status.Get() != 0) {
    error_.Add(INFORMATION_VBIOS_GET_FAILED);
    return hr;
  }
  const bool gop_active = record.gop_active.Get() != 0;
  active_ = BoolFrom(!gop_active);
  if (gop_active) error_.Add(INFORMATION_VBIOS_NOT_ACTIVE);
  if (part == FirmwareLoad::kActiveAndVersions) {
    major_version_ = record.major_version.Get();
    minor_version_ = record.minor_version.Get();
  }
  return hr;
}

HRESULT CVideoBIOS::get_MajorVersion(ULONG* major_version) {
  return HandOut(major_version_, major_version);
}
HRESULT CVideoBIOS::get_MinorVersion(ULONG* minor_version) {
  return HandOut(minor_version_, minor_version);
}
HRESULT CVideoBIOS::get_ACTIVE(VARIANT_BOOL* active) { return HandOut(active_, active); }

// ---- CSwitchableGraphics ------------------------------------------------------------

HRESULT CSwitchableGraphics::Get() {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  SwitchableGraphicsRecord record{};
  const HRESULT hr = accessor->GetSwitchableGraphicsInfo(&record);
  if (FAILED(hr) || record.header.status.Get() != 0) {
    error_.Add(INFORMATION_SWITCHABLE_GRAPHICS_GET_FAILED);
    return hr;
  }
  switch_in_progress_ = static_cast<VARIANT_BOOL>(record.switch_in_progress.Get());
  configuration_type_ =
      static_cast<SwitchableGraphicsConfigurationType>(record.configuration_type.Get());
  tpv_type_ = static_cast<SwitchableGraphicsTPVType>(record.discrete_vendor.Get());
  muxless_scheme_ = static_cast<SwitchableGraphicsMuxlessScheme>(record.muxless_scheme.Get());
  // Widened, not translated: a driver 1 stays 1.
  display_ = static_cast<VARIANT_BOOL>(record.display.Get());
  render_ = static_cast<VARIANT_BOOL>(record.render.Get());
  return hr;
}

HRESULT CSwitchableGraphics::get_GPUSwitchInProgress(VARIANT_BOOL* in_progress) {
  return HandOut(switch_in_progress_, in_progress);
}
HRESULT CSwitchableGraphics::get_ConfigurationType(SwitchableGraphicsConfigurationType* type) {
  return HandOut(configuration_type_, type);
}
HRESULT CSwitchableGraphics::get_TPVType(SwitchableGraphicsTPVType* type) {
  return HandOut(tpv_type_, type);
}
HRESULT CSwitchableGraphics::get_MuxlessScheme(SwitchableGraphicsMuxlessScheme* scheme) {
  return HandOut(muxless_scheme_, scheme);
}
HRESULT CSwitchableGraphics::get_Display(VARIANT_BOOL* display) {
  return HandOut(display_, display);
}
HRESULT CSwitchableGraphics::get_Render(VARIANT_BOOL* render) { return HandOut(render_, render); }

}  // namespace ovra
