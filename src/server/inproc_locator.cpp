// The registry-backed in-process server locator.
#include "server/inproc_locator.h"

#include <map>
#include <mutex>

#include "com/class_registry.h"
#include "platform/registry.h"

namespace ovra {

// Reads a class's library path from the registry, passes it to the runtime through a locator
// callback and records what was handed out. The Describe functions look in that record first, so
// they report the library last handed out even if the registry has changed since. The mutex guards
// only the record and is not held during registry reads or calls into a component.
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

namespace {

// The description is built when the library is handed out, so a later change of the registered
// name does not alter it.
struct HandedOut {
  std::string library;
  std::string description;
};

std::mutex g_handed_out_mutex;
std::map<std::string, HandedOut> g_handed_out;  // by CLSID text

std::string DescribeRegistered(REFCLSID clsid, const std::string& library) {
  RegistryKey key;
  std::string name;
  if (key.Open(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(clsid)) != ERROR_SUCCESS ||
      key.GetString("", &name) != ERROR_SUCCESS || name.empty()) {
    name = "unnamed component";
  }
  return name + " (" + library + ")";
}

}  // namespace

std::string DescribeInprocServerInUse(REFCLSID clsid) {
  {
    std::lock_guard lock(g_handed_out_mutex);
    if (auto it = g_handed_out.find(FormatGuid(clsid)); it != g_handed_out.end())
      return it->second.description;
  }
  const std::optional<std::string> library = FindRegisteredInprocServer(clsid);
  return library ? DescribeRegistered(clsid, *library) + ", not loaded yet" : std::string();
}

std::string DescribeInprocServerSource(REFCLSID clsid) {
  std::string library;
  {
    std::lock_guard lock(g_handed_out_mutex);
    auto it = g_handed_out.find(FormatGuid(clsid));
    if (it == g_handed_out.end()) return {};
    library = it->second.library;
  }
  const auto describe =
      reinterpret_cast<DescribeSourceFunction>(FindLoadedInprocEntry(library, kDescribeSourceName));
  const char* text = describe ? describe() : nullptr;
  return text ? text : std::string();
}

void InstallRegistryInprocServerLocator() {
  SetInprocServerLocator([](REFCLSID clsid) {
    std::optional<std::string> library = FindRegisteredInprocServer(clsid);
    if (library) {
      std::string description = DescribeRegistered(clsid, *library);
      std::lock_guard lock(g_handed_out_mutex);
      // The latest hand-out replaces the earlier one; a lookup that finds no library leaves the
      // earlier record in place.
      g_handed_out[FormatGuid(clsid)] = {*library, std::move(description)};
    }
    return library;
  });
}

}  // namespace ovra
