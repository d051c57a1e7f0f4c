// The display container: connected-display list, EDID blocks, monitor power
// and the folding of the children's Error masks.
#include "display/display.h"

#include "api/connected_displays.h"

namespace ovra {
namespace {

// A ConnectedDisplays snapshot of one listed display.
HRESULT DescribeConnectedDisplay(IInternal* internal, ULONG display_id,
                                 ComPtr<IConnectedDisplays>* entry) {
  // A failed creation is reported as E_POINTER whatever the actual result was. The later steps
  // pass their own results through, and the caller's ComPtr then drops the half-filled entry.
  if (FAILED(CreateChildObject(ClassIdOf("ConnectedDisplays"), entry))) return E_POINTER;
  OVRA_TRY((*entry)->put_DisplayID(display_id));
  OVRA_DISPLAYTYPE type = INVALID_TYPE;
  OVRA_TRY(internal->GetDisplayType(display_id, &type));
  OVRA_TRY((*entry)->put_DisplayType(type));
  OVRA_DISPLAY_STATUS status = NOT_ACTIVE;
  OVRA_TRY(internal->GetDisplayStatus(display_id, &status));
  return (*entry)->put_Status(status);
}

}  // namespace

HRESULT CDisplay::GetConnectedDisplays(SAFEARRAY** displays) {
  if (!displays) return E_POINTER;
  *displays = nullptr;
  // The bit is cleared before the accessor is acquired, so a failure to acquire it shows in the
  // result and not in Error.
  error_.Clear(DISPLAY_GET_CONNECTED_DISPLAYS_FAILED);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ConnectedDisplayListRecord list{};
  // The call can succeed while the reply carries a non-zero status, so both are tested and either
  // one sets the bit.
  if (FAILED(accessor->GetConnectedDisplayList(&list)) || list.header.status.Get() != 0) {
    return error_.Add(DISPLAY_GET_CONNECTED_DISPLAYS_FAILED);
  }
  ComPtr<IInternal> internal;
  OVRA_TRY(AcquireInternal(&internal));

  const auto ids = ConnectedDisplayIds(list);
  // With no display connected this is an array of zero elements, so a client can tell an empty
  // list from the null left by a failure.
  OwnedSafeArray array(SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(ids.size())));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i) {
    ComPtr<IConnectedDisplays> entry;
    OVRA_TRY(DescribeConnectedDisplay(internal.Get(), ids[i].Get(), &entry));
    // For VT_DISPATCH the array takes its own reference, so the release of entry at the end of
    // each pass leaves the element alive. An early return destroys the array and the entries put
    // into it so far.
    OVRA_TRY(SafeArrayPutElement(array.get(), &i, static_cast<IDispatch*>(entry.Get())));
  }
  *displays = array.release();
  return S_OK;
}

// The children are asked at the moment of the call, so a failure in a child appears in this mask
// only once a client reads Error here.
HRESULT CDisplay::get_Error(ULONG* error) {
  FoldChildError(error_, color_, DISPLAY_COLOR_ERROR);
  FoldChildError(error_, configuration_, DISPLAY_CONFIGURATION_ERROR);
  FoldChildError(error_, audio_, DISPLAY_AUDIO_ERROR);
  FoldChildError(error_, s3d_, DISPLAY_STEREOSCOPIC_3D_ERROR);
  FoldChildError(error_, post_processing_, DISPLAY_DISPLAY_POST_PROCESSING_ERROR);
  FoldChildError(error_, hdmi_features_, DISPLAY_HDMI_FEATURES_ERROR);
  FoldChildError(error_, mode_list_, DISPLAY_MODELIST_ERROR);
  FoldChildError(error_, data_channel_, DISPLAY_DATA_CHANNEL_ERROR);
  // The virtual display has no bit of its own and is not asked.
  return error_.Report(error);
}

HRESULT CDisplay::GetEDID(ULONG display_id, ULONG block_number, SAFEARRAY** edid) {
  if (!edid) return E_POINTER;
  *edid = nullptr;
  // Both bits this method can set are cleared together. The invalid-ID bit is shared with the
  // power methods, so a bit they left goes too.
  error_.Clear(DISPLAY_GET_EDID_FAILED, DISPLAY_INVALID_DISPLAY_ID);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (!IsConnectedDisplayId(display_id)) {
    return error_.Add(DISPLAY_INVALID_DISPLAY_ID);
  }
  SAFEARRAY* raw_block = nullptr;
  const HRESULT hr =
      accessor->GetEdidBlock(display_id, static_cast<LONG>(block_number), &raw_block);
  // Ownership is taken before the result is tested, so a block handed back along with a failure is
  // still destroyed.
  OwnedSafeArray block(raw_block);
  if (FAILED(hr)) return error_.Add(DISPLAY_GET_EDID_FAILED);
  *edid = block.release();
  return S_OK;
}

HRESULT CDisplay::GetMonitorPowerState(ULONG display_id, MONITOR_POWER_STATE* state) {
  if (!state) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (!IsConnectedDisplayId(display_id)) {
    return error_.Add(DISPLAY_INVALID_DISPLAY_ID);
  }
  // One record serves as request and reply: power_state goes in as the query code and is read back
  // as the state.
  MonitorPowerRecord record{};
  record.display_id = display_id;
  record.power_state = kMonitorPowerQuery;
  if (FAILED(accessor->GetMonitorPowerState(&record)) || record.header.status.Get() != 0) {
    return error_.Add(DISPLAY_MONITOR_POWER_GET_FAILED);
  }
  switch (record.power_state.Get()) {
    case kMonitorPowerOff:
      *state = MONITOR_OFF;
      break;
    case kMonitorPowerOn:
      *state = MONITOR_ON;
      break;
    // A state other than on or off still counts as a successful read and gives UNKNOWN. On a
    // failure the caller's variable is not written at all.
    default:
      *state = UNKNOWN;
      break;
  }
  return S_OK;
}

HRESULT CDisplay::SetMonitorPowerState(ULONG display_id, MONITOR_POWER_STATE power_state) {
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  // The display is checked before the state, so a call with both wrong records only the invalid-ID
  // bit.
  if (!IsConnectedDisplayId(display_id)) {
    return error_.Add(DISPLAY_INVALID_DISPLAY_ID);
  }
  // UNKNOWN can come out of GetMonitorPowerState but is refused here, so a client cannot write
  // back each value it read.
  if (power_state != MONITOR_OFF && power_state != MONITOR_ON) {
    return error_.Add(DISPLAY_MONITOR_POWER_INVALID_STATE);
  }
  MonitorPowerRecord record{};
  record.display_id = display_id;
  record.power_state = power_state;
  // The reply's status byte is not looked at: only the call's result counts.
  if (FAILED(accessor->SetMonitorPowerState(&record))) {
    // The result of Add is dropped and S_OK follows, so a client learns of a refused change only
    // from Error.
    error_.Add(DISPLAY_MONITOR_POWER_SET_FAILED);
  }
  return S_OK;
}

}  // namespace ovra
