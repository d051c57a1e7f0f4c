// Apartments, the class object table and CoCreateInstance.
#include "com/class_registry.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

#include "com/component_trust.h"
#include "com/comptr.h"
#include "com/result.h"
#include "com/status_log.h"

namespace ovra {
namespace {

// Each thread counts its own initializations, so one thread's CoInitialize does nothing for
// another.
thread_local int t_apartment_inits = 0;
// Meaningful only while the count is above 0; CoUninitialize leaves the old flags behind.
thread_local DWORD t_apartment_flags = 0;

struct ClassObjectEntry {
  DWORD cookie;
  CLSID clsid;
  ComPtr<IUnknown> factory;
  DWORD context;
  DWORD flags;
  bool suspended;
};

// The mutex guards every other member. It is not recursive, so outside code such as factories,
// locators and activators is called after it has been released.
struct ClassTable {
  std::mutex mutex;
  std::vector<ClassObjectEntry> entries;
  // Starts at 1, which keeps it apart from the 0 that CoRegisterClassObject leaves in the cookie
  // of a refused registration.
  DWORD next_cookie = 1;
  InprocServerLocator inproc_locator;
  LocalServerActivator local_activator;
  // Keyed by the exact path text, so two spellings of one path are two entries. Entries are never
  // removed.
  std::map<std::string, void*> loaded_libraries;
};

ClassTable& Table() {
  static ClassTable table;
  return table;
}

// The class object registered for clsid, if any; suspended ones count only
// for requests from inside this process.
ComPtr<IUnknown> FindClassObject(REFCLSID clsid, DWORD context, bool require_resumed) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  for (const auto& entry : table.entries) {
    // The earliest registration wins when several match, and one shared context bit is enough.
    if (entry.clsid == clsid && (entry.context & context) != 0 &&
        !(require_resumed && entry.suspended)) {
      // The returned ComPtr holds its own reference, so the factory outlives a revocation that
      // happens after the lock is released.
      return entry.factory;
    }
  }
  return nullptr;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path.front() == '/'; }

}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void*, DWORD flags) {
  if (t_apartment_inits > 0) {
    // Only the threading bit must agree; other differing flags are ignored and those of the first
    // call stay.
    if ((t_apartment_flags & COINIT_APARTMENTTHREADED) != (flags & COINIT_APARTMENTTHREADED)) {
      return RPC_E_CHANGED_MODE;
    }
    // S_FALSE still counts as success and needs its own CoUninitialize: after two calls, one
    // CoUninitialize leaves the count at 1 and the thread initialized.
    ++t_apartment_inits;
    return S_FALSE;
  }
  t_apartment_inits = 1;
  t_apartment_flags = flags;
  return S_OK;
}

void CoUninitialize() {
  // A surplus call is ignored, so the count never goes below 0.
  if (t_apartment_inits > 0) --t_apartment_inits;
}

bool IsComInitialized() { return t_apartment_inits > 0; }

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                              DWORD* cookie) {
  if (!cookie) return E_INVALIDARG;
  *cookie = 0;
  if (!factory) return E_INVALIDARG;
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  DWORD id = table.next_cookie++;
  table.entries.push_back(
      {id, clsid, ComPtr<IUnknown>(factory), context, flags, (flags & REGCLS_SUSPENDED) != 0});
  *cookie = id;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  // Declared before the lock and so destroyed after it. The last release can run the factory's
  // destructor, which would deadlock if it came back to this table under the mutex.
  ComPtr<IUnknown> released;  // released outside the lock
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
    if (it->cookie == cookie) {
      released = std::move(it->factory);
      table.entries.erase(it);
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

HRESULT CoResumeClassObjects() {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  // Resumes every entry at once, whichever caller registered it.
  for (auto& entry : table.entries) entry.suspended = false;
  return S_OK;
}

bool IsClassObjectAvailable(REFCLSID clsid) {
  return FindClassObject(clsid, CLSCTX_LOCAL_SERVER, /*require_resumed=*/true) != nullptr;
}

HRESULT GetInprocClassObject(const std::string& library_path, REFCLSID clsid, REFIID iid,
                             void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsAbsolutePath(library_path)) return CO_E_DLLNOTFOUND;
  auto& table = Table();
  void* handle = nullptr;
  {
    // Held across lookup, check and dlopen, so two threads cannot both load the same path. A
    // library's static initializers run inside dlopen and must therefore not call functions that
    // take this mutex.
    std::lock_guard lock(table.mutex);
    auto it = table.loaded_libraries.find(library_path);
    if (it != table.loaded_libraries.end()) {
      handle = it->second;
    } else {
      std::string reason;
      // Comes before dlopen because loading already runs the library's code. A refusal is not
      // remembered, so the next request checks again.
      if (HRESULT trust = CheckComponentTrust(library_path, &reason); FAILED(trust)) {
        LogStatus(reason);
        return trust;
      }
      // Loaded for the life of the process, like an in-process server that is never unloaded.
      handle = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) return CO_E_DLLNOTFOUND;
      table.loaded_libraries.emplace(library_path, handle);
    }
  }
  // The handle stays valid without the lock because it is never closed, and the entry point may
  // itself use the class table.
  auto entry = reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, kDllGetClassObjectName));
  if (!entry) return CO_E_ERRORINDLL;
  return entry(&clsid, &iid, out);
}

void* FindLoadedInprocEntry(const std::string& library_path, const char* name) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.loaded_libraries.find(library_path);
  // Looks only among libraries that GetInprocClassObject has loaded and never loads one itself.
  return it == table.loaded_libraries.end() ? nullptr : dlsym(it->second, name);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Registered objects take precedence over a library, and suspended ones count here because the
  // request comes from this process.
  if (auto factory = FindClassObject(clsid, context, /*require_resumed=*/false)) {
    return factory->QueryInterface(iid, out);
  }
  if (context & CLSCTX_INPROC_SERVER) {
    InprocServerLocator locator;
    {
      std::lock_guard lock(Table().mutex);
      // Copied under the lock and called outside it, so a locator may use this table and can be
      // replaced meanwhile.
      locator = Table().inproc_locator;
    }
    if (locator) {
      if (auto path = locator(clsid)) return GetInprocClassObject(*path, clsid, iid, out);
    }
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IClassFactory::kIid, factory.PutVoid());
  if (SUCCEEDED(hr)) return factory->CreateInstance(outer, iid, out);
  // Only an unregistered class goes on to the local server. A located library that fails to load,
  // say with CO_E_DLLNOTFOUND, ends the call with that error.
  if (hr != REGDB_E_CLASSNOTREG || !(context & CLSCTX_LOCAL_SERVER)) return hr;
  LocalServerActivator activator;
  {
    std::lock_guard lock(Table().mutex);
    activator = Table().local_activator;
  }
  if (!activator) return REGDB_E_CLASSNOTREG;
  // A remote object cannot take part in this process's aggregation.
  if (outer) return CLASS_E_NOAGGREGATION;
  return activator(clsid, iid, out);
}

HRESULT OleRun(IUnknown* object) { return object ? S_OK : E_INVALIDARG; }

HRESULT CreateRunningObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A raw pointer that owns one reference, released by hand below whether or not the query
  // succeeds; on success the caller holds the reference that QueryInterface added.
  IUnknown* unknown = nullptr;
  OVRA_TRY(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid,
                            reinterpret_cast<void**>(&unknown)));
  if (!unknown) return E_POINTER;
  HRESULT hr = OleRun(unknown);
  if (SUCCEEDED(hr)) hr = unknown->QueryInterface(iid, out);
  unknown->Release();
  return hr;
}

// Storing an empty locator turns the in-process lookup off, since CoGetClassObject tests it before
// calling.
void SetInprocServerLocator(InprocServerLocator locator) {
  std::lock_guard lock(Table().mutex);
  Table().inproc_locator = std::move(locator);
}

void SetLocalServerActivator(LocalServerActivator activator) {
  std::lock_guard lock(Table().mutex);
  // Affects later activations only; a call that already copied the previous activator finishes
  // with it.
  Table().local_activator = std::move(activator);
}

}  // namespace ovra
