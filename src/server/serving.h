// Serving: the status window, the class objects, the shutdown monitor and the
// message loop, with every start-up failure path. The entry point of the server
// process (command line, apartment, registration or serving).
#pragma once

#include <string_view>

#include "com/unknown.h"
#include "server/module.h"
#include "server/registration.h"
#include "server/status_window.h"

namespace ovra {

// The steps of serving that can fail or wait; tests replace them to make a step
// fail or to skip the pause.
class ServingSteps {
 public:
  virtual ~ServingSteps() = default;
  virtual HRESULT RegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                                      DWORD* cookie);
  virtual HRESULT RevokeClassObject(DWORD cookie);
  virtual bool CreateShutdownEvent(ServerModule& module);
  virtual bool StartShutdownMonitor(ServerModule& module);
  virtual HRESULT ResumeClassObjects();
  virtual void Pause(DWORD milliseconds);
};

// Runs the server on the calling thread (the module's main thread) until its
// message loop ends. Start-up failures revoke what was registered and return
// their code: a class object registration's failure, E_FAIL for the shutdown
// event or monitor, CoResumeClassObjects's failure. Otherwise the result of
// revoking the class objects after the loop.
// `readiness_fd`, when not -1, is signalled (rpc::SignalReadiness) and closed
// once the server listens; after a start-up failure the process's end closes
// it, which tells the client as much.
// `listen_fd`, when not -1, is the listening socket a service manager passed
// (TakeListeningSocket), served instead of binding the default path; the
// manager is told when the server is ready and when it ends. SIGTERM while
// the loop runs ends it as the status window's OK command does.
HRESULT Serve(ServerModule& module, CSDKStatus& status, ServingSteps& steps, int readiness_fd = -1,
              int listen_fd = -1);

struct ServerEntryOptions {
  // Registration: the executable path and the shipped components; the scope
  // comes from the switch.
  RegistrationOptions registration;
  // The activating client's readiness socket (rpc::TakeReadinessSocket), or -1.
  int readiness_fd = -1;
  // The service manager's listening socket (TakeListeningSocket), or -1.
  int listen_fd = -1;
};

// The entry point's steps: -1 when the module failed to initialise; the
// apartment's failure; a registration switch's result; else the result of
// serving. `command_line` is the joined arguments (JoinCommandLine).
int RunServer(ServerModule& module, std::string_view command_line,
              const ServerEntryOptions& options, CSDKStatus& status, ServingSteps& steps);

}  // namespace ovra
