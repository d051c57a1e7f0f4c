// CDIAccessor: the driver accessor service. Turns each driver operation into a
// method with a fixed operation code and record size, translates the
// configuration record and keeps copies of seven records behind the
// process-wide stale flags.
#pragma once

#include "api/internal/di_accessor.h"
#include "api/internal/record_cache_flags.h"
#include "com/internal_dispatch.h"
#include "com/object.h"
#include "driver_abi/driver_interface.h"

namespace ovra {

class CDIAccessor : public ComObject<CDIAccessor, InternalDispatchImpl<IDIAccessor>> {
 public:
  CDIAccessor() = default;
  ~CDIAccessor() override;

#define OVRA_DI_ACCESSOR_OVERRIDE_CALL(name, parameters) HRESULT name parameters override;
#define OVRA_DI_ACCESSOR_OVERRIDE_RECORD(name, kind, operation, Record) \
  HRESULT name(Record* record) override;
  OVRA_DI_ACCESSOR_METHODS(OVRA_DI_ACCESSOR_OVERRIDE_CALL, OVRA_DI_ACCESSOR_OVERRIDE_RECORD)
#undef OVRA_DI_ACCESSOR_OVERRIDE_CALL
#undef OVRA_DI_ACCESSOR_OVERRIDE_RECORD

 private:
  enum class CallKind { kRead, kWrite };
  // Which result lets a cached read refresh its kept copy.
  enum class KeepRule { kOnSuccess, kAlways };

  // The component, created on first use; null while it cannot be created.
  ComPtr<IDriverInterface> Driver();
  // One driver operation on `size` bytes at `record`; E_POINTER without a component.
  HRESULT Call(CallKind kind, ULONG operation, ULONG size, BYTE* record);
  // One driver operation on the whole of `record`, the only place a record becomes bytes.
  template <DriverRecord T>
  HRESULT CallRecord(CallKind kind, ULONG operation, T* record);
  template <DriverRecord T>
  HRESULT CachedRead(CachedRecord flag, ULONG operation, KeepRule rule, T* kept, T* record);

  ComPtr<IDriverInterface> driver_;
  ConnectedDisplayListRecord connected_displays_{};
  AdapterRecord adapter_{};
  ConfigurationRecord configuration_{};
  SupportedConfigReply supported_configs_{};  // owns the array its handle names
  VARIANT_BOOL connected_standby_ = VARIANT_FALSE;
  PowerSettingsRecord power_secondary_{};
  PowerSettingsRecord power_other_{};
  LONG edid_block_size_ = static_cast<LONG>(kEdidBlockSize);
};

}  // namespace ovra
