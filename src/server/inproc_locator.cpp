// The registry-backed in-process server locator.
#include "server/inproc_locator.h"

#include "com/class_registry.h"
#include "platform/registry.h"

namespace ovra {

std::optional<std::string> FindRegisteredInprocServer(REFCLSID clsid) {
  RegistryKey key;
  if (key.Open(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32") !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::string path;
  if (key.GetString("", &path) != ERROR_SUCCESS) return std::nullopt;
  if (path.empty() || path.front() != '/') return std::nullopt;
  return path;
}

std::string DescribeRegisteredInprocServer(REFCLSID clsid) {
  const std::optional<std::string> library = FindRegisteredInprocServer(clsid);
  if (!library) return {};
  RegistryKey key;
  std::string name;
  if (key.Open(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(clsid)) != ERROR_SUCCESS || key.GetString("", &name) != ERROR_SUCCESS ||
      name.empty()) {
    name = "unnamed component";
  }
  return name + " (" + *library + ")";
}

void InstallRegistryInprocServerLocator() {
  SetInprocServerLocator([](REFCLSID clsid) { return FindRegisteredInprocServer(clsid); });
}

}  // namespace ovra
