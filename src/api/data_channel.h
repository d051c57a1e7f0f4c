// The data channel: raw side-channel access to a display. IAux carries native
// DisplayPort AUX and I2C-over-AUX transactions, IBus plain I2C transfers, and
// IMCCS monitor control over DDC/CI (capability string, VCP feature values).
#pragma once

#include <string_view>

#include "com/dispatch_map.h"

namespace ovra {

OVRA_ENUM(AUX_OPERATION_TYPE, LONG, I2C_AUX_WRITE = 0, I2C_AUX_READ = 1,
          I2C_AUX_WRITE_STATUS_REQ = 2, I2C_AUX_WRITE_MOT = 4, I2C_AUX_READ_MOT = 5,
          I2C_AUX_WRITE_STATUS_REQ_MOT = 6, AUX_WRITE = 8, AUX_READ = 9, UNKNOWN_OPERATION = 10);

// AUX_INVALID_INPUT refuses a transfer longer than the driver record carries
// or a write array shorter than Size.
OVRA_ENUM(AUX_ERROR_CODES, ULONG, AUX_INVALID_OPERATION_TYPE = 1, AUX_INVALID_ADDRESS = 2,
          AUX_DEFER = 4, AUX_TIMEOUT = 8, AUX_INCOMPLETE_WRITE = 16, AUX_INVALID_INPUT = 32);

OVRA_ENUM(BUS_OPERATION_TYPE, LONG, BUS_GET = 1, BUS_SET = 2, BUS_UNKNOWN_OPERATION = 3);

OVRA_ENUM(BUS_INDEXING, LONG, BUS_USE_INDEXING = 0, BUS_NO_INDEXING = 1, BUS_INDEXING_UNKNOWN = 2);

OVRA_ENUM(BUS_ERROR_CODES, ULONG, BUS_INVALID_ADDRESS = 1, BUS_INVALID_TYPE = 2,
          BUS_INVALID_OPERATION_TYPE = 4, BUS_INVALID_INDEXING = 8, BUS_GET_FAILED = 16,
          BUS_SET_FAILED = 32, BUS_INVALID_INPUT = 64);

OVRA_ENUM(MCCS_ERROR_CODES, ULONG, MCCS_INVALID_HANDLE = 1, MCCS_INVALID_CONTROLCODE = 2,
          MCCS_INVALID_SIZE = 4, MCCS_DRIVER_INVALID_ERROR = 8, MCCS_DEVICE_ERROR = 16,
          MCCS_INVALID_MONITOR = 32, MCCS_INVALID_INDEX = 64, MCCS_SET_FAILED = 128,
          MCCS_INVALID_INPUT = 256, MCCS_UNSUPPORTED_FEATURE = 512, MCCS_GET_FAILED = 1024);

// The bit all three objects set for a display that is not connected; it
// belongs to none of their enumerations.
inline constexpr ULONG kDataChannelInvalidDisplay = 8192;

// clang-format off
#define OVRA_IAUX_MEMBERS(MEMBER)                                                                  \
  MEMBER(PropPut, put_DeviceID, (ULONG device_id), 1, "DeviceID", Arg("DeviceID"))                 \
  MEMBER(PropPut, put_OperationType, (AUX_OPERATION_TYPE operation), 2, "OperationType",           \
         Arg("OperationType"))                                                                     \
  MEMBER(PropPut, put_Address, (ULONG address), 3, "Address", Arg("Address"))                      \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 4)                                                   \
  /* Read and Write always return S_OK; the outcome is in Error. Read hands out Size bytes only    \
   * when the transfer succeeded. */                                                               \
  MEMBER(Method, Read, (SAFEARRAY** data), 5, "Read", Arg("Data").Array(VT_UI1))                   \
  MEMBER(Method, Write, (SAFEARRAY* data), 6, "Write", Arg("Data").Array(VT_UI1))                  \
  MEMBER(PropPut, put_Size, (ULONG size), 7, "Size", Arg("Size"))
// clang-format on

struct IAux : IDispatch {
  static constexpr IID kIid = MakeGuid("{29129311-18B4-4939-B60C-33DAA9757766}");
  static constexpr std::string_view kName = "IAux";
  using Base = IDispatch;
  using Codes = AUX_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IAUX_MEMBERS)

 protected:
  ~IAux() = default;
};

// clang-format off
#define OVRA_IBUS_MEMBERS(MEMBER)                                                                  \
  MEMBER(PropPut, put_DeviceID, (ULONG device_id), 1, "DeviceID", Arg("DeviceID"))                 \
  MEMBER(PropPut, put_OperationType, (BUS_OPERATION_TYPE operation), 2, "OperationType",           \
         Arg("OperationType"))                                                                     \
  MEMBER(PropPut, put_Address, (ULONG address), 3, "Address", Arg("Address"))                      \
  MEMBER(PropPut, put_SubAddress, (ULONG sub_address), 4, "SubAddress", Arg("SubAddress"))         \
  MEMBER(PropPut, put_Indexing, (BUS_INDEXING indexing), 6, "Indexing", Arg("Indexing"))           \
  /* Read and Write return E_FAIL when a check refuses the call, otherwise the driver call's       \
   * result. */                                                                                    \
  MEMBER(Method, Read, (SAFEARRAY** data), 7, "Read", Arg("Data").Array(VT_UI1))                   \
  MEMBER(Method, Write, (SAFEARRAY* data), 8, "Write", Arg("Data").Array(VT_UI1))                  \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 9)                                                   \
  /* Writes the array, then reads into it; always S_OK. */                                         \
  MEMBER(Method, WriteRead, (SAFEARRAY** data), 11, "WriteRead",                                   \
         Arg("Data").Array(VT_UI1).InOut())                                                        \
  MEMBER(PropPut, put_NumberOfBytesToRead, (ULONG count), 12, "NumberOfBytesToRead",               \
         Arg("NumberOfBytesToRead"))                                                               \
  MEMBER(PropPut, put_NumberOfBytesToWrite, (ULONG count), 13, "NumberOfBytesToWrite",             \
         Arg("NumberOfBytesToWrite"))
// clang-format on

struct IBus : IDispatch {
  static constexpr IID kIid = MakeGuid("{E1297340-B921-4B84-91A9-BDBAD22A8346}");
  static constexpr std::string_view kName = "IBus";
  using Base = IDispatch;
  using Codes = BUS_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IBUS_MEMBERS)

 protected:
  ~IBus() = default;
};

// clang-format off
#define OVRA_IMCCS_MEMBERS(MEMBER)                                                                 \
  MEMBER(PropPut, put_DeviceID, (ULONG device_id), 1, "DeviceID", Arg("DeviceID"))                 \
  MEMBER(PropGet, get_Reserved, (ULONG* reserved), 2, "Reserved")                                  \
  MEMBER(PropPut, put_Reserved, (ULONG reserved), 2, "Reserved", Arg("Reserved"))                  \
  MEMBER(PropPut, put_OperationType, (ULONG operation), 3, "OperationType", Arg("OperationType"))  \
  MEMBER(PropPut, put_ControlCode, (ULONG control_code), 4, "ControlCode", Arg("ControlCode"))     \
  MEMBER(PropPut, put_Index, (ULONG index), 5, "Index", Arg("Index"))                              \
  MEMBER(PropGet, get_Reserved2, (ULONG* reserved), 6, "Reserved2")                                \
  MEMBER(PropPut, put_Reserved2, (ULONG reserved), 6, "Reserved2", Arg("Reserved2"))               \
  /* Both hand over their array (one byte per value or code) and give up the object's reference    \
   * to it: a second call returns no array. */                                                     \
  MEMBER(Method, GetValues, (SAFEARRAY** values), 7, "GetValues", Arg("Values").Array(VT_UI1))     \
  MEMBER(Method, GetSupportedCodes, (SAFEARRAY** codes), 8, "GetSupportedCodes",                   \
         Arg("Codes").Array(VT_UI1))                                                               \
  MEMBER(ErrorGet, get_Error, (ULONG* error), 9)                                                   \
  /* Get and Set always return S_OK; the outcome is in Error. */                                   \
  MEMBER(Method, Get, (), 10, "Get")                                                               \
  MEMBER(Method, Set, (), 11, "Set")                                                               \
  MEMBER(PropGet, get_Value, (ULONG* value), 12, "Value")                                          \
  MEMBER(PropPut, put_Value, (ULONG value), 12, "Value", Arg("Value"))                             \
  MEMBER(PropPut, put_Size, (ULONG size), 13, "Size", Arg("Size"))
// clang-format on

struct IMCCS : IDispatch {
  static constexpr IID kIid = MakeGuid("{1D2C46D1-A525-4FAC-B3BF-55088C2271B4}");
  static constexpr std::string_view kName = "IMCCS";
  using Base = IDispatch;
  using Codes = MCCS_ERROR_CODES;

  OVRA_DECLARE_MEMBERS(OVRA_IMCCS_MEMBERS)

 protected:
  ~IMCCS() = default;
};

// clang-format off
#define OVRA_IDATACHANNEL_MEMBERS(MEMBER)                                                          \
  MEMBER(PropGet, get_Aux, (IAux** aux), 1, "Aux")                                                 \
  MEMBER(PropPut, put_Aux, (IAux* aux), 1, "Aux", Arg("Aux"))                                      \
  MEMBER(PropGet, get_Bus, (IBus** bus), 2, "Bus")                                                 \
  MEMBER(PropPut, put_Bus, (IBus* bus), 2, "Bus", Arg("Bus"))                                      \
  /* The children's Error values ORed together, each of its own enumeration: the type library     \
   * names none. */                                                              \
  MEMBER(PropGet, get_Error, (ULONG* error), 4, "Error")                                           \
  MEMBER(PropGet, get_MCCS, (IMCCS** mccs), 3, "MCCS")                                             \
  MEMBER(PropPut, put_MCCS, (IMCCS* mccs), 3, "MCCS", Arg("MCCS"))
// clang-format on

struct IDataChannel : IDispatch {
  static constexpr IID kIid = MakeGuid("{0532F81B-1F91-47EC-99B0-F36CDDB23CC1}");
  static constexpr std::string_view kName = "IDataChannel";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_IDATACHANNEL_MEMBERS)

 protected:
  ~IDataChannel() = default;
};

}  // namespace ovra
