// IInstanceProvider: where feature objects obtain the three shared services.
// A caller that presents the service replacement key may swap a service for
// an object of its own.
#pragma once

#include <string_view>

#include "api/internal/di_accessor.h"
#include "api/internal/internal.h"
#include "api/internal/qvl_registry.h"
#include "com/dispatch.h"
#include "com/interface_members.h"

namespace ovra {

inline constexpr CLSID CLSID_InstanceProvider = MakeGuid("{4FF31E39-B284-4BD2-8452-B2A87119261E}");

// Every method answers S_OK (SetAccessKey: E_OUTOFMEMORY when the key cannot be
// copied). A getter whose service cannot be created hands out null.
// clang-format off
#define OVRA_IINSTANCEPROVIDER_MEMBERS(MEMBER)                                                     \
  MEMBER(Internal, GetDIAccessor, (IDIAccessor** accessor))                                        \
  /* Replaces the held service when the caller key matches; silently ignored otherwise. */         \
  MEMBER(Internal, SetDIAccessor, (IDIAccessor* accessor))                                         \
  /* Stores a copy of `key` as the caller key; null clears it. */                                  \
  MEMBER(Internal, SetAccessKey, (BSTR key))                                                       \
  MEMBER(Internal, GetQVLRegistry, (IQVLRegistry** registry))                                      \
  MEMBER(Internal, SetQVLRegistry, (IQVLRegistry* registry))                                       \
  MEMBER(Internal, GetInternal, (IInternal** internal))                                            \
  MEMBER(Internal, SetInternal, (IInternal* internal))
// clang-format on

struct IInstanceProvider : IDispatch {
  static constexpr IID kIid = MakeGuid("{840C439B-5580-4B39-983D-57C785D954C7}");
  static constexpr std::string_view kName = "IInstanceProvider";
  using Base = IDispatch;

  OVRA_DECLARE_MEMBERS(OVRA_IINSTANCEPROVIDER_MEMBERS)

 protected:
  ~IInstanceProvider() = default;
};

}  // namespace ovra
