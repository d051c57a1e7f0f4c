// The client library's process-wide state: settings, the one connection and
// the activator installed into the runtime.
#include "rpc/client.h"

#include <mutex>

#include "com/class_registry.h"

namespace ovra::rpc {

namespace {

// Keeps one server session for the whole process and shares it between object activation and the
// server controls. An activation asks GetClientSession for the live session, which is replaced
// once it is found dead, and then creates the object through it. ServerControl takes its session
// from the same place but holds its own reference. The mutex guards both the settings and the
// session pointer. Failures of activation and of the controls also leave their text as the
// process's last client error.
struct ClientState {
  std::mutex mutex;
  ClientSettings settings;
  std::shared_ptr<ClientSession> session;
};

ClientState& State() {
  static ClientState* state = new ClientState;  // lives past exit, for late proxies
  return *state;
}

HRESULT Fail(HRESULT hr, const std::string& message) {
  SetLastClientError(message.empty() ? FormatHResult(hr) : message);
  return hr;
}

// The registry is read only when a server must be started: a running server
// answers for its own classes. A class it does not serve gets the registry's
// word on it, which says how to register one that is not.
HRESULT ActivateLocalServer(REFCLSID clsid, REFIID iid, void** out) {
  std::string error;
  std::shared_ptr<ClientSession> session;
  HRESULT hr = GetClientSession(&clsid, &session, &error);
  if (FAILED(hr)) return Fail(hr, error);
  hr = session->CreateInstance(clsid, iid, out);
  // If the class is registered after all, the server's own failure and text are returned below;
  // otherwise the lookup's code and its registration hint replace them.
  if (hr == REGDB_E_CLASSNOTREG) {
    std::string executable;
    const HRESULT registered = FindLocalServerExecutable(clsid, &executable, &error);
    if (FAILED(registered)) return Fail(registered, error);
  }
  if (FAILED(hr)) return Fail(hr, session->last_error());
  return hr;
}

}  // namespace

void InstallLocalServerActivation(ClientSettings settings) {
  {
    // The settings are stored before the activator is set, so the first activation already finds
    // them.
    std::lock_guard lock(State().mutex);
    State().settings = std::move(settings);
  }
  SetLocalServerActivator(&ActivateLocalServer);
}

void UninstallLocalServerActivation() {
  SetLocalServerActivator(nullptr);
  // Declared before the lock and so destroyed after it: if this is the last reference, the session
  // is torn down with the mutex released.
  std::shared_ptr<ClientSession> dropped;
  std::lock_guard lock(State().mutex);
  dropped = std::move(State().session);
}

void SetCallTimeout(int timeout_ms) {
  std::lock_guard lock(State().mutex);
  State().settings.call_timeout_ms = timeout_ms;
  // A session copies the timeout when it is created, so an existing one must be told separately.
  if (State().session) State().session->set_call_timeout(timeout_ms);
}

HRESULT GetClientSession(const CLSID* start_for, std::shared_ptr<ClientSession>* session,
                         std::string* error) {
  ClientState& state = State();
  // Held while connecting and starting, so threads arriving together end up sharing one session.
  // The other functions that take this mutex wait as long, and nothing called from here may lock
  // it again.
  std::lock_guard lock(state.mutex);
  if (state.session && state.session->IsAlive()) {
    *session = state.session;
    return S_OK;
  }
  state.session.reset();
  // A running server first; only to start one is the registered executable looked up.
  std::string problem;
  std::unique_ptr<ClientConnection> connection;
  HRESULT hr = ConnectToLocalServer({}, state.settings.activation, &connection, &problem);
  // ConnectToLocalServer gives this code when nobody serves and it was passed no executable. Other
  // failures, such as RPC_E_VERSION_MISMATCH, are returned without starting anything.
  if (hr == RPC_E_DISCONNECTED && start_for) {
    std::string executable;
    hr = FindLocalServerExecutable(*start_for, &executable, &problem);
    if (SUCCEEDED(hr))
      hr = ConnectToLocalServer(executable, state.settings.activation, &connection, &problem);
  }
  if (FAILED(hr)) {
    if (error) *error = problem;
    return hr;
  }
  state.session = ClientSession::Create(std::move(connection), state.settings.call_timeout_ms);
  *session = state.session;
  return S_OK;
}

bool HasClientSession() {
  ClientState& state = State();
  std::lock_guard lock(state.mutex);
  // Never connects; a dead session stays in place until GetClientSession replaces it.
  return state.session && state.session->IsAlive();
}

HRESULT ServerControl::Open(const CLSID* start_for, ServerControl* control, std::string* error) {
  std::string problem;
  // A failure leaves session_ unwritten, so a control opened earlier keeps its old session.
  HRESULT hr = GetClientSession(start_for, &control->session_, &problem);
  if (FAILED(hr)) {
    Fail(hr, problem);
    if (error) *error = problem;
  }
  return hr;
}

HRESULT ServerControl::StatusLines(std::vector<std::string>* lines) {
  // Null until an Open succeeds. The session is not renewed here, so once the server has ended a
  // new Open is needed.
  if (!session_) return Fail(RPC_E_DISCONNECTED, "not connected to the server");
  HRESULT hr = session_->GetStatusLines(lines);
  return FAILED(hr) ? Fail(hr, session_->last_error()) : hr;
}

HRESULT ServerControl::Info(ServerInfo* info) {
  if (!session_) return Fail(RPC_E_DISCONNECTED, "not connected to the server");
  HRESULT hr = session_->GetServerInfo(info);
  return FAILED(hr) ? Fail(hr, session_->last_error()) : hr;
}

HRESULT ServerControl::Shutdown(int wait_ms) {
  if (!session_) return Fail(RPC_E_DISCONNECTED, "not connected to the server");
  HRESULT hr = session_->Shutdown(wait_ms);
  return FAILED(hr) ? Fail(hr, session_->last_error()) : hr;
}

HRESULT ServerControl::Notify(Notification what) {
  if (!session_) return Fail(RPC_E_DISCONNECTED, "not connected to the server");
  HRESULT hr = session_->Notify(what);
  return FAILED(hr) ? Fail(hr, session_->last_error()) : hr;
}

}  // namespace ovra::rpc
