// The local server's endpoint: the listening socket, its connections and the
// object server, bound into the main thread's message loop so every call is
// served there, between window messages, one at a time.
#pragma once

#include <memory>
#include <string>

#include "rpc/object_server.h"
#include "rpc/transport.h"

namespace ovra::rpc {

// The socket clients find the server at: OvraRuntimeDirectory()/ovraSDK.sock.
// Empty (with *error) when the runtime directory cannot be had.
std::string DefaultSocketPath(std::string* error = nullptr);

class LocalServerEndpoint {
 public:
  explicit LocalServerEndpoint(TransportOptions options = {});
  ~LocalServerEndpoint();
  LocalServerEndpoint(const LocalServerEndpoint&) = delete;
  LocalServerEndpoint& operator=(const LocalServerEndpoint&) = delete;

  // Listens at socket_path (empty: DefaultSocketPath()); the transport's fds
  // are watched by the calling thread's message loop. Call on the main
  // thread after the class objects are resumed: a client that connects can
  // create objects at once. kServerAlreadyListening when another server holds
  // the socket; the transport's other failures otherwise. *error says more.
  HRESULT Start(const std::string& socket_path, ServerHostHooks* hooks,
                std::string* error = nullptr);
  // Serves on a listening socket a service manager passed (socket activation),
  // as TransportServer::ListenOn takes it; otherwise as Start.
  HRESULT StartOn(int listen_fd, ServerHostHooks* hooks, std::string* error = nullptr);
  // Closes every connection (releasing what each held) and the socket.
  void Stop();

  bool running() const { return transport_.listen_fd() >= 0; }
  const std::string& socket_path() const { return transport_.socket_path(); }
  TransportServer& transport() { return transport_; }
  const ObjectServer& objects() const { return objects_; }

 private:
  ObjectServer objects_{nullptr};
  TransportServer transport_;
};

}  // namespace ovra::rpc
