// The endpoint of the local server in the main thread's message loop.
#include "rpc/local_server_endpoint.h"

#include <poll.h>

#include <vector>

#include "com/result.h"
#include "platform/paths.h"

namespace ovra::rpc {

namespace {
constexpr const char* kSocketName = "ovraSDK.sock";
}  // namespace

std::string DefaultSocketPath(std::string* error) {
  const std::filesystem::path directory = OvraRuntimeDirectory(error);
  if (directory.empty()) return {};
  return (directory / kSocketName).string();
}

LocalServerEndpoint::LocalServerEndpoint(TransportOptions options)
    : transport_(&objects_, std::move(options)) {
  objects_.SetTransport(&transport_);
}

LocalServerEndpoint::~LocalServerEndpoint() { Stop(); }

HRESULT LocalServerEndpoint::Start(const std::string& socket_path, ServerHostHooks* hooks,
                                   std::string* error) {
  if (running_) {
    if (error) *error = "the endpoint is already listening at " + transport_.socket_path();
    return E_UNEXPECTED;
  }
  std::string path = socket_path;
  if (path.empty()) {
    path = DefaultSocketPath(error);
    if (path.empty()) return E_ACCESSDENIED;
  }
  objects_.SetHooks(hooks);
  OVRA_TRY(transport_.Listen(path, error));
  running_ = true;
  SyncWatches();
  if (watches_.empty()) {
    if (error) *error = "the message loop cannot watch the socket";
    Stop();
    return E_FAIL;
  }
  return S_OK;
}

void LocalServerEndpoint::Stop() {
  for (auto& [fd, watch] : watches_) UnwatchFileDescriptor(watch.id);
  watches_.clear();
  transport_.Stop();
  objects_.SetHooks(nullptr);
  running_ = false;
}

void LocalServerEndpoint::OnEvent(int fd, short revents) {
  transport_.HandleEvent(fd, revents);
  if (transport_.poll_generation() != synced_generation_) SyncWatches();
}

void LocalServerEndpoint::SyncWatches() {
  if (!running_) return;
  synced_generation_ = transport_.poll_generation();
  std::vector<pollfd> wanted;
  transport_.CollectPollFds(&wanted);
  std::map<int, short> events;
  for (const pollfd& entry : wanted) events[entry.fd] = entry.events;

  for (auto it = watches_.begin(); it != watches_.end();) {
    auto want = events.find(it->first);
    if (want == events.end()) {
      UnwatchFileDescriptor(it->second.id);
      it = watches_.erase(it);
      continue;
    }
    if (want->second != it->second.events) {
      SetWatchedEvents(it->second.id, want->second);
      it->second.events = want->second;
    }
    ++it;
  }
  for (const auto& [fd, wanted_events] : events) {
    if (watches_.count(fd)) continue;
    WatchId id = WatchFileDescriptor(fd, wanted_events,
                                     [this](int ready, short revents) { OnEvent(ready, revents); });
    if (id != 0) watches_[fd] = Watch{id, wanted_events};
  }
}

}  // namespace ovra::rpc
