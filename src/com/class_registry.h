// Apartment initialisation, the process table of class objects, and object
// creation: CoCreateInstance looks in the table first, then for an in-process
// component registered under InprocServer32, then asks the local-server
// activator. The runtime layer knows no registry or transport of its own: the
// platform and rpc layers install the two lookups below.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "com/comptr.h"
#include "com/guid.h"
#include "com/unknown.h"

namespace ovra {

// Class contexts.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// Class object registration flags.
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
inline constexpr DWORD REGCLS_SUSPENDED = 4;

// COINIT flags.
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

// Single-threaded apartment on the calling thread: S_OK the first time, S_FALSE
// when already initialised the same way, RPC_E_CHANGED_MODE for the other model.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
// True once the calling thread has initialised an apartment.
bool IsComInitialized();

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                              DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
// Makes suspended class objects available to activation requests.
HRESULT CoResumeClassObjects();
// True when clsid has a registered, resumed class object (what a local-server
// activation request may use).
bool IsClassObjectAvailable(REFCLSID clsid);

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid, void** out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// Puts an object into its running state; objects without a running state are
// already running, so this answers S_OK for any object. E_INVALIDARG for null.
HRESULT OleRun(IUnknown* object);

// How the server creates the objects it uses itself (a parent's child, a
// service, a component): CoCreateInstance for IUnknown (no outer object, any
// context), OleRun, then a query for iid. The failing step's code is returned
// as it came; *out is null on any failure.
HRESULT CreateRunningObject(REFCLSID clsid, REFIID iid, void** out);
template <class I>
ComPtr<I> CreateRunningObject(REFCLSID clsid) {
  ComPtr<I> object;
  CreateRunningObject(clsid, IidOf<I>(), object.PutVoid());
  return object;
}

// Finds the absolute path of the in-process library registered for a class, or nothing.
using InprocServerLocator = std::function<std::optional<std::string>(REFCLSID)>;
void SetInprocServerLocator(InprocServerLocator locator);

// Creates an object in a local server (the client side of activation).
// REGDB_E_CLASSNOTREG when no server is registered for the class.
using LocalServerActivator = std::function<HRESULT(REFCLSID, REFIID, void**)>;
void SetLocalServerActivator(LocalServerActivator activator);

// Loads an in-process component and asks its DllGetClassObject for a class
// object. Only absolute paths are accepted: a library is never looked up on a
// search path, and only a file that passes CheckComponentTrust
// (com/component_trust.h; a refusal is E_ACCESSDENIED, and its reason goes to
// the status log). CO_E_DLLNOTFOUND when it cannot be loaded, CO_E_ERRORINDLL when it
// has no DllGetClassObject.
HRESULT GetInprocClassObject(const std::string& library_path, REFCLSID clsid, REFIID iid,
                             void** out);

// The entry point an in-process component exports (with C linkage).
using DllGetClassObjectFunction = HRESULT (*)(const CLSID* clsid, const IID* iid, void** out);
inline constexpr const char* kDllGetClassObjectName = "DllGetClassObject";

// An entry a component may also export: what it reads its state from, in a
// few words for `ovractl status` ("kernel: /sys, /dev"). The text lives as
// long as the component.
using DescribeSourceFunction = const char* (*)();
inline constexpr const char* kDescribeSourceName = "OvraDescribeSource";

// An entry of an in-process component that GetInprocClassObject has loaded;
// nullptr when it is not loaded or has no such entry.
void* FindLoadedInprocEntry(const std::string& library_path, const char* name);

}  // namespace ovra
