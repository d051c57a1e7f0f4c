// The information container and its firmware and switchable-graphics children.
#include "display/information.h"

namespace ovra {
// ---- CInformation -------------------------------------------------------------------

template <class T>
HRESULT CInformation::ReadPlatformField(LeU32 PlatformInfoRecord::*field, T* out) {
  if (!out) return E_POINTER;
  // The accessor is acquired for each call and released on return; nothing is cached between
  // reads.
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  PlatformInfoRecord record{};
  // The record states its request version before the call, so this must stay ahead of
  // GetPlatformInfo.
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
  // Shares the read with GetChipset, so a failure here also appears in Error as
  // INFORMATION_GET_CHIPSET_FAILED.
  return ReadPlatformField(&PlatformInfoRecord::processor_type, cpu_type);
}

HRESULT CInformation::get_GetPlatformType(_PLATFORM_TYPE_INFO* platform_type) {
  return ReadPlatformField(&PlatformInfoRecord::platform_type, platform_type);
}

// ---- CSwitchableGraphics ------------------------------------------------------------

HRESULT CSwitchableGraphics::Get() {
  ComPtr<IDIAccessor> accessor;
  // Without an accessor this returns before Error is touched.
  OVRA_TRY(AcquireDIAccessor(&accessor));
  SwitchableGraphicsRecord record{};
  const HRESULT hr = accessor->GetSwitchableGraphicsInfo(&record);
  // A non-zero status counts as a failed read, but hr is returned as it came; after a successful
  // call with a bad status, only Error shows the failure. The members keep their earlier values.
  if (FAILED(hr) || record.header.status.Get() != 0) {
    error_.Add(INFORMATION_SWITCHABLE_GRAPHICS_GET_FAILED);
    return hr;
  }
  switch_in_progress_ = static_cast<VARIANT_BOOL>(record.switch_in_progress.Get());
  // The driver's numbers become enum values directly, so these enums must keep the driver's
  // numbering.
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
  // This and the getters below hand out what the last successful Get stored; before one, they give
  // the initial values, such as NON_SG.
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
