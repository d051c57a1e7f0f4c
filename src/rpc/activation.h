// Local-server activation on the client side: find the server registered for
// a class, connect to it, and start it with -Embedding when none answers.
#pragma once

#include <memory>
#include <string>

#include "com/guid.h"
#include "rpc/transport.h"

namespace ovra::rpc {

struct ActivationOptions {
  // Empty: DefaultSocketPath().
  std::string socket_path;
  // How long a started server has to answer.
  int start_timeout_ms = 10000;
  ClientOptions client;
};

// The executable registered as the class's local server: the value
// "ServerExecutable" of HKEY_CLASSES_ROOT\CLSID\{clsid}\LocalServer32.
// REGDB_E_CLASSNOTREG when the class has no local server entry.
HRESULT FindLocalServerExecutable(REFCLSID clsid, std::string* executable, std::string* error);

// Connects to the running server. When none answers and executable is not
// empty, starts it (an absolute path only; no shell; detached in its own
// session with its standard streams on /dev/null) with "-Embedding" and waits
// until it answers — it listens once its class objects are resumed, and says
// so on its readiness socket (below); connecting is retried all the same, for
// a server that does not say. Two
// clients racing here end with one server: the loser exits, and both connect
// to the winner. Failures: CO_E_SERVER_EXEC_FAILURE when the server cannot be
// started, exits before it answers or does not answer in time; E_ACCESSDENIED
// when the executable, or a folder on its way, could have been changed by
// another user (CheckServerExecutableTrust); RPC_E_DISCONNECTED
// when no server runs and none is to be started; the connection's refusals
// (RPC_E_ACCESS_DENIED, RPC_E_VERSION_MISMATCH) as they are.
HRESULT ConnectToLocalServer(const std::string& executable, const ActivationOptions& options,
                             std::unique_ptr<ClientConnection>* connection, std::string* error);

// The started server's side. The activation hands it one end of a socket pair
// as descriptor 3, named by this variable, and waits on the other end: the
// server sends one byte once it listens, and a server that ends before that
// closes it unsent, so the client neither polls the socket path nor waits
// for an exit to notice either.
inline constexpr const char kReadinessVariable[] = "OVRA_READY_FD";

// Takes the readiness socket the activation passed: removes the variable, so
// nothing the server starts inherits it, and returns the descriptor, no longer
// inherited either. -1 when there is none, or when the variable names no
// socket made by this process's parent (a stray value is never written to).
int TakeReadinessSocket();

// Tells the client that started the server that it listens, and closes fd.
// Nothing for -1.
void SignalReadiness(int fd);

}  // namespace ovra::rpc
