// The server's type library ovraSDKLib: every public interface, enumeration,
// record and class, as clients see them by name.
#pragma once

#include "com/typeinfo.h"

namespace ovra {

inline constexpr GUID kOvraSdkLibId = MakeGuid("{B9B176D4-052F-40AB-95C3-5DFE502AFE47}");
// The library named by the registry entries of the internal service classes; not embedded.
inline constexpr GUID kOvraInternalLibId = MakeGuid("{140B2C8B-D4C0-41ED-950A-9435C80CCAB9}");

// The library, built on first use and registered with the runtime
// (RegisterTypeLibrary) so FindInterfaceDescription and friends see it.
const TypeLibrary& OvraSdkTypeLibrary();

}  // namespace ovra
