// The client library: local-server activation for CoCreateInstance in client
// processes, the process's one connection to the server, and the server-level
// controls (status lines, shutdown, notifications) that ovractl offers.
//
//   InstallLocalServerActivation();
//   ComPtr<IDispatch> root;
//   CoCreateInstance(kZendorClsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIid, root.PutVoid());
//
// Records cross the wire by their GUID: a client registers the type libraries
// of the records it expects (RegisterTypeLibrary) before calling.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "com/guid.h"
#include "rpc/activation.h"
#include "rpc/client_session.h"

namespace ovra::rpc {

struct ClientSettings {
  ActivationOptions activation;
  // How long each call waits for the server's answer (< 0: for ever).
  int call_timeout_ms = kDefaultCallTimeoutMs;
};

// Makes CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, iid, out) in this
// process create the object in the local server registered for clsid, started
// when needed, and return an IDispatch proxy (for any iid the object answers:
// the proxy is called through IDispatch only). Failures: REGDB_E_CLASSNOTREG
// (no LocalServer32 entry), CO_E_SERVER_EXEC_FAILURE (cannot be started or does
// not answer), the server's own failure of the creation; LastClientError()
// then says more.
void InstallLocalServerActivation(ClientSettings settings = {});
// Removes the activator and drops the process's connection; proxies still
// alive keep theirs until they are released.
void UninstallLocalServerActivation();

// Changes how long calls wait for the server's answer, for the process's
// connection now and for later ones (< 0: for ever).
void SetCallTimeout(int timeout_ms);

// The process's connection to the server, reused while the server lives.
// When there is none: connects to a running server, or with start_for set
// starts the server registered for that class.
HRESULT GetClientSession(const CLSID* start_for, std::shared_ptr<ClientSession>* session,
                         std::string* error = nullptr);

// True when the process has a connection to a live server.
bool HasClientSession();

// Server-level requests over the process's connection.
class ServerControl {
 public:
  // start_for null: only a running server (RPC_E_DISCONNECTED when none runs).
  static HRESULT Open(const CLSID* start_for, ServerControl* control, std::string* error = nullptr);

  HRESULT StatusLines(std::vector<std::string>* lines);
  HRESULT Info(ServerInfo* info);
  // The status window's OK command; then waits up to wait_ms for the server to
  // close the connection, which it does when its loop ends.
  HRESULT Shutdown(int wait_ms = 10000);
  HRESULT Notify(Notification what);

  pid_t server_pid() const { return session_ ? session_->server_pid() : 0; }
  std::string last_error() const { return session_ ? session_->last_error() : std::string(); }

 private:
  std::shared_ptr<ClientSession> session_;
};

}  // namespace ovra::rpc
