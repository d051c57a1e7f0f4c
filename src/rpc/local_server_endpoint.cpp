// The endpoint of the local server in the main thread's message loop.
#include "rpc/local_server_endpoint.h"

#include "platform/paths.h"

namespace ovra::rpc {

namespace {
constexpr const char* kSocketName = "ovraSDK.sock";
}  // namespace

std::string DefaultSocketPath(std::string* error) {
  const std::filesystem::path directory = OvraRuntimeDirectory(error);
  // An empty path stands for failure, which Start turns into E_ACCESSDENIED; the reason is already
  // in *error.
  if (directory.empty()) return {};
  return (directory / kSocketName).string();
}

// The two members point at each other. objects_ is declared first, so it outlives transport_, and
// it learns of the transport once both are constructed.
LocalServerEndpoint::LocalServerEndpoint(TransportOptions options)
    : transport_(&objects_, std::move(options)) {
  objects_.SetTransport(&transport_);
}

LocalServerEndpoint::~LocalServerEndpoint() { Stop(); }

HRESULT LocalServerEndpoint::Start(const std::string& socket_path, ServerHostHooks* hooks,
                                   std::string* error) {
  if (running()) {
    if (error) *error = "the endpoint is already listening at " + transport_.socket_path();
    return E_UNEXPECTED;
  }
  std::string path = socket_path;
  if (path.empty()) {
    path = DefaultSocketPath(error);
    if (path.empty()) return E_ACCESSDENIED;
  }
  // Set before listening begins, because a client may connect and create objects at once.
  objects_.SetHooks(hooks);
  return transport_.Listen(path, error);
}

HRESULT LocalServerEndpoint::StartOn(int listen_fd, ServerHostHooks* hooks, std::string* error) {
  if (running()) {
    if (error) *error = "the endpoint is already listening at " + transport_.socket_path();
    return E_UNEXPECTED;
  }
  objects_.SetHooks(hooks);
  return transport_.ListenOn(listen_fd, error);
}

void LocalServerEndpoint::Stop() {
  // The transport stops first, so objects released as connections close still find their hooks in
  // place.
  transport_.Stop();
  objects_.SetHooks(nullptr);
}

}  // namespace ovra::rpc
