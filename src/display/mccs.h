// CMCCS: monitor control over DDC/CI. Every Get and Set reads the monitor's
// capability string anew, checks the VCP code against it (or probes the
// monitor), then reads or writes one VCP feature value or lists codes and
// values. The outcome is visible only through Error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/data_channel.h"
#include "com/object.h"
#include "display/capability_string.h"
#include "feature/feature_object.h"

namespace ovra {

// The result of a reply that is not a valid answer (wrong source address, or
// a VCP reply whose result code is not 0).
inline constexpr HRESULT kInvalidMonitorReply = static_cast<HRESULT>(0x800400C9);

class CMCCS : public ComObject<CMCCS, DispatchImpl<IMCCS>> {
 public:
  HRESULT put_DeviceID(ULONG device_id) override { return Keep(device_id_, device_id); }
  HRESULT get_Reserved(ULONG* reserved) override { return HandOut(reserved_, reserved); }
  HRESULT put_Reserved(ULONG reserved) override { return Keep(reserved_, reserved); }
  HRESULT put_OperationType(ULONG operation) override { return Keep(operation_, operation); }
  HRESULT put_ControlCode(ULONG control_code) override { return Keep(control_code_, control_code); }
  HRESULT put_Index(ULONG index) override { return Keep(index_, index); }
  HRESULT get_Reserved2(ULONG* reserved) override { return HandOut(reserved2_, reserved); }
  HRESULT put_Reserved2(ULONG reserved) override { return Keep(reserved2_, reserved); }
  HRESULT GetValues(SAFEARRAY** values) override { return HandOver(values_, values); }
  HRESULT GetSupportedCodes(SAFEARRAY** codes) override { return HandOver(codes_, codes); }
  HRESULT get_Error(ULONG* error) override { return HandOut(error_, error); }
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_Value(ULONG* value) override { return HandOut(value_, value); }
  HRESULT put_Value(ULONG value) override { return Keep(value_, value); }
  HRESULT put_Size(ULONG size) override { return Keep(size_, size); }

 private:
  // Hands the array to the caller and forgets it.
  static HRESULT HandOver(std::optional<std::vector<BYTE>>& array, SAFEARRAY** out);

  // The operations with their own results (E_FAIL for a refusal).
  HRESULT RunGet(IDIAccessor* accessor);
  HRESULT RunSet(IDIAccessor* accessor);
  // Steps shared by Get and Set: the display, ControlCode and Size checks,
  // then the stored capability string and lists are discarded.
  HRESULT Begin();
  // Reads the capability string from the monitor and keeps it when it has a
  // VCP list (E_FAIL otherwise, nothing kept).
  HRESULT ReadCapabilities(IDIAccessor* accessor);
  // As ReadCapabilities, once more after a failure.
  HRESULT ReadCapabilitiesTwice(IDIAccessor* accessor);
  // Parses the kept string into the lists; values are those of `value_code`.
  void Parse(std::optional<BYTE> value_code);
  // Passes a code the capability string lists; any other is probed.
  HRESULT CheckCode(IDIAccessor* accessor, BYTE code);
  // Reads a VCP feature's maximum and current values.
  HRESULT GetFeature(IDIAccessor* accessor, BYTE code, ULONG* maximum, ULONG* current);
  // Sets the Size bits for a value wider than the protocol's two bytes.
  bool RefuseWideSize();
  // The maximum (op 3) or current (op 5) value of ControlCode into Value.
  HRESULT ReadValue(IDIAccessor* accessor, bool maximum);
  HRESULT ListCodes(IDIAccessor* accessor);
  HRESULT ListValues(IDIAccessor* accessor);
  // Op 6: refuses a value wider than Size, then sends it.
  HRESULT WriteValue(IDIAccessor* accessor);
  // The transfers of op 6: the code check, the code's maximum, the value.
  HRESULT SendValue(IDIAccessor* accessor);
  HRESULT RestoreDefault(IDIAccessor* accessor);

  BYTE Code() const { return static_cast<BYTE>(control_code_); }

  ULONG device_id_ = 0;
  ULONG operation_ = 1;
  ULONG control_code_ = 0;
  ULONG size_ = 0;
  ULONG value_ = 0;
  ULONG index_ = 0;
  ULONG reserved_ = 0;
  ULONG reserved2_ = 0;
  ULONG error_ = 0;
  std::optional<std::vector<BYTE>> values_;
  std::optional<std::vector<BYTE>> codes_;
  std::optional<std::string> capabilities_;
  CapabilityLists lists_;
};

}  // namespace ovra
