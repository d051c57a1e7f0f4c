// IInternal: the display identity mapping, which derives a display's connector
// type and activity status from its driver display ID.
#pragma once

#include <string_view>

#include "api/internal/display_identity_enums.h"
#include "com/dispatch.h"
#include "com/interface_members.h"

namespace ovra {

inline constexpr CLSID CLSID_Internal = MakeGuid("{9945DEF8-ADAA-43E8-B9A1-5DBE8A6510E8}");

// clang-format off
#define OVRA_IINTERNAL_MEMBERS(MEMBER)                                                             \
  /* Both answer S_OK; driver failures fold into NOT_ACTIVE and OVRA_DISPLAYTYPE_DFP. E_POINTER    \
   * for a null out pointer. */                                                                    \
  MEMBER(Internal, GetDisplayStatus, (ULONG display_id, OVRA_DISPLAY_STATUS* status))              \
  MEMBER(Internal, GetDisplayType, (ULONG display_id, OVRA_DISPLAYTYPE* type))
// clang-format on

struct IInternal : IDispatch {
  static constexpr IID kIid = MakeGuid("{9D63D0D3-B479-47F1-80FD-1DDF5304626E}");
  static constexpr std::string_view kName = "IInternal";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_IINTERNAL_MEMBERS)

 protected:
  ~IInternal() = default;
};

}  // namespace ovra
