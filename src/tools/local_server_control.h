// ovractl's server-level commands and its root provider over the transport's
// client side.
#pragma once

#include <optional>

#include "rpc/client.h"
#include "tools/script/root_provider.h"
#include "tools/script/server_control.h"

namespace ovra::script {

// status and notify start the server when it is not running (as any first
// call does); shutdown only talks to a running one, and with none running it
// has nothing to do.
class LocalServerControl : public ServerControl {
 public:
  HRESULT StatusLines(std::vector<std::string>* lines) override;
  HRESULT PostOkCommand() override;
  HRESULT Notify(ServerNotification notification) override;
  HRESULT Info(bool start, ServerInfo* info) override;
  std::string LastFailure() const override;

 private:
  HRESULT Open(bool start);
  std::optional<rpc::ServerControl> control_;
};

// The local-server root provider that can say why a creation failed.
// Its batches of calls go in one frame when every object is the client
// library's.
class ClientLibraryRootProvider : public LocalServerRootProvider {
 public:
  std::string LastFailure() const override;
  HRESULT CallAll(std::span<const BatchCall> calls, BatchCallMode mode,
                  std::vector<BatchCallResult>* results) override;
};

// What keeps this user from reading $OVRA_HOME or its registry store
// ("permission denied: ..."), or empty. Without it a store that cannot be read
// reads as a server that is not registered.
std::string HomeAccessProblem();

}  // namespace ovra::script
