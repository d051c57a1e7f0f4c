// Serving and the entry point.
#include "server/serving.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "com/class_registry.h"
#include "com/result.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "rpc/activation.h"
#include "rpc/local_server_endpoint.h"
#include "server/class_factory.h"
#include "server/class_table.h"
#include "server/command_line.h"
#include "server/inproc_locator.h"
#include "server/rpc_hooks.h"
#include "server/server_log.h"
#include "server/service_manager.h"

namespace ovra {

HRESULT ServingSteps::RegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context,
                                          DWORD flags, DWORD* cookie) {
  return CoRegisterClassObject(clsid, factory, context, flags, cookie);
}

HRESULT ServingSteps::RevokeClassObject(DWORD cookie) { return CoRevokeClassObject(cookie); }

bool ServingSteps::CreateShutdownEvent(ServerModule& module) {
  return module.CreateShutdownEvent();
}

bool ServingSteps::StartShutdownMonitor(ServerModule& module) {
  return module.StartShutdownMonitor();
}

HRESULT ServingSteps::ResumeClassObjects() { return CoResumeClassObjects(); }

void ServingSteps::Pause(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {

// Revokes every cookie; the first failure, else S_OK.
HRESULT RevokeAll(ServingSteps& steps, std::vector<DWORD>& cookies) {
  HRESULT result = S_OK;
  for (DWORD cookie : cookies) {
    HRESULT hr = steps.RevokeClassObject(cookie);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  cookies.clear();
  return result;
}

HRESULT StartClassObjects(ServerModule& module, ServingSteps& steps, std::vector<DWORD>& cookies) {
  for (const ClassInfo& info : ServerClasses()) {
    ComPtr<IClassFactory> factory = CreateClassFactory(info);
    if (!factory) return E_OUTOFMEMORY;
    DWORD cookie = 0;
    OVRA_TRY(steps.RegisterClassObject(info.clsid, factory.Get(), CLSCTX_LOCAL_SERVER,
                                       REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie));
    cookies.push_back(cookie);
  }
  // Delayed shutdown is on: the lock count reaching zero signals the event the
  // monitor waits on.
  if (!steps.CreateShutdownEvent(module)) return E_FAIL;
  if (!steps.StartShutdownMonitor(module)) {
    module.CloseShutdownEvent();
    return E_FAIL;
  }
  HRESULT hr = steps.ResumeClassObjects();
  if (FAILED(hr)) {
    module.SignalShutdownEvent();
    module.WaitForShutdownMonitor(2 * module.TimeoutMs());
    return hr;
  }
  return S_OK;
}

}  // namespace

HRESULT Serve(ServerModule& module, CSDKStatus& status, ServingSteps& steps, int readiness_fd,
              int listen_fd) {
  // Before the monitor thread starts, so that no thread takes SIGTERM itself.
  TerminationWatch termination;
  status.Activate();
  status.Create(GetDesktopWindow());
  status.LogLaunching();

  module.HandleLockCount();
  std::vector<DWORD> cookies;
  if (HRESULT hr = StartClassObjects(module, steps, cookies); FAILED(hr)) {
    RevokeAll(steps, cookies);
    module.StopHandlingLockCount();
    return hr;
  }

  // Clients get in once the class objects are resumed; a second server
  // finds the socket taken and ends here.
  StatusWindowHooks hooks(status);
  rpc::LocalServerEndpoint endpoint;
  std::string endpoint_error;
  const HRESULT started = listen_fd >= 0 ? endpoint.StartOn(listen_fd, &hooks, &endpoint_error)
                                         : endpoint.Start(std::string(), &hooks, &endpoint_error);
  if (FAILED(started)) {
    ReportServerError(endpoint_error);
    RevokeAll(steps, cookies);
    module.StopHandlingLockCount();
    module.StopShutdownMonitor();
    return started;
  }
  rpc::SignalReadiness(readiness_fd);
  NotifyServiceReady("Ready for clients to establish connections");
  // Ends the server as `ovractl shutdown` does: calls under way finish and
  // every change they reported is kept.
  termination.Watch([&hooks] {
    if (FAILED(hooks.PostOkCommand())) PostQuitMessage(0);
  });

  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  NotifyServiceStopping();
  endpoint.Stop();

  HRESULT result = RevokeAll(steps, cookies);
  module.StopHandlingLockCount();
  // A monitor still waiting (the loop ended through the status window) is not
  // needed any more.
  module.StopShutdownMonitor();
  steps.Pause(module.PauseMs());
  return result;
}

int RunServer(ServerModule& module, std::string_view command_line,
              const ServerEntryOptions& options, CSDKStatus& status, ServingSteps& steps) {
  // Library loading needs no restriction here: in-process components are loaded
  // only from the absolute paths registered for them, never from a search path.
  if (module.InitFailed()) return -1;

  // Single-threaded apartment. RPC_E_CHANGED_MODE is returned as well: no
  // component here needs the apartment tolerated in the other model.
  OVRA_TRY(CoInitialize(nullptr));

  RegistrationOptions registration = options.registration;
  ServerSwitch server_switch = ParseServerSwitch(command_line);
  if (server_switch == ServerSwitch::kUnregServerPerUser ||
      server_switch == ServerSwitch::kRegServerPerUser) {
    module.SetPerUserRegistration(true);
  }
  registration.scope =
      module.PerUserRegistration() ? RegistrationScope::kPerUser : RegistrationScope::kMachine;

  HRESULT hr = S_OK;
  switch (server_switch) {
    case ServerSwitch::kUnregServer:
    case ServerSwitch::kUnregServerPerUser:
      hr = UnregisterServer(registration);
      break;
    case ServerSwitch::kRegServer:
    case ServerSwitch::kRegServerPerUser:
      hr = RegisterServer(registration);
      break;
    case ServerSwitch::kNone:
      InstallRegistryInprocServerLocator();
      hr = Serve(module, status, steps, options.readiness_fd, options.listen_fd);
      break;
  }
  CoUninitialize();
  return hr;
}

}  // namespace ovra
