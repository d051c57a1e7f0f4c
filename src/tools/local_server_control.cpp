// ovractl's server-level commands over the transport's client side.
#include "tools/local_server_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "api/classes.h"
#include "com/result.h"
#include "platform/paths.h"
#include "rpc/client_session.h"

namespace ovra::script {

HRESULT LocalServerControl::Open(bool start) {
  if (control_) return S_OK;
  rpc::ServerControl control;
  const CLSID* start_for = start ? &FindClassInfo("Zendor")->clsid : nullptr;
  OVRA_TRY(rpc::ServerControl::Open(start_for, &control));
  control_ = std::move(control);
  return S_OK;
}

HRESULT LocalServerControl::StatusLines(std::vector<std::string>* lines) {
  HRESULT hr = Open(/*start=*/true);
  return FAILED(hr) ? hr : control_->StatusLines(lines);
}

HRESULT LocalServerControl::PostOkCommand() {
  HRESULT hr = Open(/*start=*/false);
  if (hr == RPC_E_DISCONNECTED) return S_FALSE;  // no server running: nothing to end
  return FAILED(hr) ? hr : control_->Shutdown();
}

HRESULT LocalServerControl::Notify(ServerNotification notification) {
  OVRA_TRY(Open(/*start=*/true));
  return control_->Notify(notification == ServerNotification::kDeviceChange
                              ? rpc::Notification::kDeviceChange
                              : rpc::Notification::kDisplayChange);
}

}  // namespace ovra::script

namespace ovra::script {

HRESULT LocalServerControl::Info(bool start, ServerInfo* info) {
  // Without start, asked only of a server this process already talks to.
  if (!start && !control_ && !rpc::HasClientSession()) return RPC_E_DISCONNECTED;
  HRESULT hr = Open(start);
  if (FAILED(hr)) return hr;
  rpc::ServerInfo got;
  hr = control_->Info(&got);
  if (FAILED(hr)) return hr;
  info->pid = got.process_id;
  info->start_time = got.start_time;
  info->machine_profile = std::move(got.machine_profile);
  info->log_file = std::move(got.log_file);
  info->driver_component = std::move(got.driver_component);
  info->driver_source = std::move(got.driver_source);
  info->recent_errors = std::move(got.recent_errors);
  info->version = std::move(got.version);
  return S_OK;
}

std::string LocalServerControl::LastFailure() const {
  const std::string problem = HomeAccessProblem();
  return problem.empty() ? rpc::LastClientError() : problem;
}

}  // namespace ovra::script

namespace ovra::script {

std::string HomeAccessProblem() {
  const std::filesystem::path home = OvraHomeDirectory();
  const std::pair<std::filesystem::path, int> checks[] = {{home, R_OK | X_OK},
                                                          {home / "registry.db", R_OK}};
  for (const auto& [path, wanted] : checks) {
    struct stat info {};
    errno = 0;
    const bool found = ::stat(path.c_str(), &info) == 0;
    if (!found && errno != EACCES) return {};
    if (!found || ::access(path.c_str(), wanted) != 0) {
      return "permission denied: " + path.string() +
             " ($OVRA_HOME) cannot be read by this user; give it back to this user or point "
             "OVRA_HOME elsewhere";
    }
  }
  return {};
}

std::string ClientLibraryRootProvider::LastFailure() const {
  const std::string problem = HomeAccessProblem();
  return problem.empty() ? rpc::LastClientError() : problem;
}

HRESULT ClientLibraryRootProvider::GetAll(std::span<const BatchGet> gets, BatchGetMode mode,
                                          std::vector<BatchGetResult>* results) {
  // One frame holds them with the releases that ride ahead; more go one by one.
  constexpr std::size_t kMostGets = rpc::kMaxBatchCalls - rpc::ClientSession::kMaxPendingReleases;
  std::shared_ptr<rpc::ClientSession> session;
  if (gets.empty() || gets.size() > kMostGets || !rpc::HasClientSession() ||
      FAILED(rpc::GetClientSession(nullptr, &session, nullptr))) {
    return GetOneByOne(gets, mode, results);
  }
  std::vector<std::vector<std::uint8_t>> payloads(gets.size());
  std::vector<rpc::BatchItem> items;
  for (std::size_t i = 0; i < gets.size(); ++i) {
    const BatchGet& get = gets[i];
    const rpc::ObjectRef ref = get.object
                                   ? session->RefOf(get.object)
                                   : rpc::BatchResultRef(static_cast<std::uint32_t>(get.from));
    // An object of this process, or one no earlier get returns: one by one.
    if (ref == 0 || (!get.object && get.from >= i)) return GetOneByOne(gets, mode, results);
    OVRA_TRY(
        session->EncodeRequest(rpc::InvokeRequest{ref, get.dispid, kBatchGetFlags}, &payloads[i]));
    items.push_back({rpc::MessageType::kInvoke, payloads[i]});
  }
  std::vector<rpc::Frame> replies;
  const rpc::BatchMode batch_mode =
      mode == BatchGetMode::kEach ? rpc::BatchMode::kRunAll : rpc::BatchMode::kStopAtFailure;
  HRESULT hr = session->CallBatch(batch_mode, items, &replies);
  if (FAILED(hr)) {
    rpc::SetLastClientError(session->last_error());
    return hr;
  }
  results->clear();
  results->resize(gets.size());
  for (std::size_t i = 0; i < replies.size() && i < gets.size(); ++i) {
    rpc::InvokeReply reply;
    hr = session->DecodeReply(replies[i], &reply);
    (*results)[i].hr = FAILED(hr) ? hr : reply.hr;
    (*results)[i].value = std::move(reply.result);
  }
  return S_OK;
}

}  // namespace ovra::script
