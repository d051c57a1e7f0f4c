// Where the runtime finds in-process components: the default value of
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 in the registry store.
#pragma once

#include <optional>
#include <string>

#include "com/guid.h"

namespace ovra {

// The registered library of a class; nothing when the class has no entry or the
// entry is not an absolute path (a library is never searched for).
std::optional<std::string> FindRegisteredInprocServer(REFCLSID clsid);

// "<name> (<library>)", the class key's default value and its library, as
// `ovractl status` shows the driver component: the one the locator last handed
// to the runtime, else the registered one followed by ", not loaded yet";
// empty when the class has no usable entry.
std::string DescribeInprocServerInUse(REFCLSID clsid);

// What the component last handed out for the class says it reads (its
// kDescribeSourceName entry); empty when it is not loaded or does not say.
std::string DescribeInprocServerSource(REFCLSID clsid);

// Makes FindRegisteredInprocServer the runtime's in-process server locator.
void InstallRegistryInprocServerLocator();

}  // namespace ovra
