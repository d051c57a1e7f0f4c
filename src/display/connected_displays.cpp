// The connected-display snapshot object.
#include "display/connected_displays.h"

#include <vector>

#include "com/bstr.h"
#include "display/edid_descriptors.h"
#include "feature/feature_object.h"

namespace ovra {
namespace {

// The bytes of a VT_UI1 array; nothing for any other array.
std::optional<std::vector<BYTE>> BytesOf(SAFEARRAY* array) {
  VARTYPE vt = VT_EMPTY;
  // The element type is checked before the data is touched, because the length below counts
  // elements and equals the byte count only for one-byte elements.
  if (!array || FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_UI1) return std::nullopt;
  ArrayDataAccess data(array);
  if (FAILED(data.status())) return std::nullopt;
  const BYTE* first = data.As<const BYTE>();
  // Copies the bytes while the array access is still open, so the result does not depend on the
  // array afterwards.
  return std::vector<BYTE>(first, first + SafeArrayElementCount(array));
}

}  // namespace

HRESULT CConnectedDisplays::get_DisplayID(ULONG* display_id) {
  return HandOut(display_id_, display_id);
}
HRESULT CConnectedDisplays::put_DisplayID(ULONG display_id) {
  if (display_id != display_id_) edid_block0_.reset();
  display_id_ = display_id;
  return S_OK;
}
HRESULT CConnectedDisplays::get_DisplayType(OVRA_DISPLAYTYPE* type) { return HandOut(type_, type); }
HRESULT CConnectedDisplays::put_DisplayType(OVRA_DISPLAYTYPE type) {
  type_ = type;
  return S_OK;
}
HRESULT CConnectedDisplays::get_Status(OVRA_DISPLAY_STATUS* status) {
  return HandOut(status_, status);
}
HRESULT CConnectedDisplays::put_Status(OVRA_DISPLAY_STATUS status) {
  status_ = status;
  return S_OK;
}

// Both text properties share ReadEdidText and read the EDID anew on each call; nothing is cached
// in the snapshot.
HRESULT CConnectedDisplays::get_DisplayModel(BSTR* model) {
  return ReadEdidText(EdidText::kModel, model);
}

HRESULT CConnectedDisplays::get_DisplaySerialNumber(BSTR* serial_number) {
  return ReadEdidText(EdidText::kSerialNumber, serial_number);
}

// S_OK without a string when the display is not connected or block 0 cannot
// be read (or is not one whole block); E_POINTER without a driver accessor.
// Block 0 is read once per DisplayID: the model and the serial number of one
// entry come from the same read (a failed read is tried again next time).
HRESULT CConnectedDisplays::ReadEdidText(EdidText which, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  if (!IsConnectedDisplayId(display_id_)) return S_OK;
  if (!edid_block0_) {
    SAFEARRAY* raw_block = nullptr;
    HRESULT hr = accessor->GetEdidBlock(display_id_, 0, &raw_block);
    OwnedSafeArray block(raw_block);
    if (FAILED(hr)) return S_OK;
    edid_block0_ = BytesOf(block.get());
    if (!edid_block0_) return S_OK;
  }
  const auto edid = ParseEdidBaseBlock(*edid_block0_);
  if (!edid) return S_OK;
  const std::u16string value =
      which == EdidText::kModel ? EdidDisplayModel(*edid) : EdidDisplaySerialNumber(*edid);
  *text = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  return *text ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ovra
