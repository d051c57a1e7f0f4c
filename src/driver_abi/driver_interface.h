// The interface of the Driver Interface Component, the external class through
// which the server reaches the graphics driver: one call per driver operation,
// carrying an operation code and one fixed-size little-endian record.
#pragma once

#include <string_view>

#include "com/dispatch.h"

namespace ovra {

inline constexpr CLSID CLSID_DriverInterface = MakeGuid("{223A2D27-0448-4247-B4AC-DE846A23C71E}");

struct IDriverInterface : IDispatch {
  static constexpr IID kIid = MakeGuid("{6436EB5F-6CE4-48F1-AED4-575B561B2865}");
  static constexpr std::string_view kName = "IDriverInterface";
  using Base = IDispatch;

  // The caller fills the input fields of `record` (size bytes) and zeroes the
  // rest; the component fills the output fields in place. A negative result
  // means the operation failed. The component never changes a record's size.
  virtual HRESULT Read(ULONG operation, ULONG size, BYTE* record) = 0;
  // `record` carries the values to apply; some operations also return data in it.
  virtual HRESULT Write(ULONG operation, ULONG size, BYTE* record) = 0;

 protected:
  ~IDriverInterface() = default;
};

}  // namespace ovra
