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

// Connects ovractl to the server on first use and keeps that connection in control_ for the later
// calls. Every command passes through Open, whose flag says whether a missing server may be
// started; a null class ID means it may not. Since control_ is set only after success, a failed
// attempt leaves the next call free to try again.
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
  // S_FALSE is a success code, so the caller's FAILED test lets it pass and the shutdown command
  // prints ok.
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

HRESULT ClientLibraryRootProvider::CallAll(std::span<const BatchCall> calls, BatchCallMode mode,
                                           std::vector<BatchCallResult>* results) {
  // One frame holds them with the releases that ride ahead; more go one by one.
  constexpr std::size_t kMostCalls = rpc::kMaxBatchCalls - rpc::ClientSession::kMaxPendingReleases;
  std::shared_ptr<rpc::ClientSession> session;
  // A call on its own goes as an Invoke: a Batch frame would only wrap it.
  const bool alone = calls.size() == 1 && calls[0].object;
  if (calls.empty() || alone || calls.size() > kMostCalls || !rpc::HasClientSession() ||
      FAILED(rpc::GetClientSession(nullptr, &session, nullptr))) {
    return CallOneByOne(calls, mode, results);
  }
  std::vector<std::vector<std::uint8_t>> payloads(calls.size());
  std::vector<rpc::BatchItem> items;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const BatchCall& call = calls[i];
    const rpc::ObjectRef ref = call.object
                                   ? session->RefOf(call.object)
                                   : rpc::BatchResultRef(static_cast<std::uint32_t>(call.from));
    // An object of this process, or one no earlier call returns: one by one.
    if (ref == 0 || (!call.object && call.from >= i)) return CallOneByOne(calls, mode, results);
    rpc::InvokeRequest request{ref, call.dispid, call.flags};
    request.args.resize(call.args.size());
    for (std::size_t k = 0; k < call.args.size(); ++k)
      OVRA_TRY(VariantCopy(request.args[k].value.Get(), &call.args[k]));
    if (IsPut(call.flags)) request.named_args = {DISPID_PROPERTYPUT};
    OVRA_TRY(session->EncodeRequest(request, &payloads[i]));
    items.push_back({rpc::MessageType::kInvoke, payloads[i]});
  }
  std::vector<rpc::Frame> replies;
  const rpc::BatchMode batch_mode =
      mode == BatchCallMode::kEach ? rpc::BatchMode::kRunAll : rpc::BatchMode::kStopAtFailure;
  HRESULT hr = session->CallBatch(batch_mode, items, &replies);
  if (FAILED(hr)) {
    rpc::SetLastClientError(session->last_error());
    return hr;
  }
  results->clear();
  results->resize(calls.size());
  for (std::size_t i = 0; i < replies.size() && i < calls.size(); ++i) {
    rpc::InvokeReply reply;
    hr = session->DecodeReply(replies[i], &reply);
    if (FAILED(hr)) rpc::SetLastClientError(session->last_error());
    BatchCallResult& result = (*results)[i];
    result.hr = FAILED(hr) ? hr : reply.hr;
    result.value = std::move(reply.result);
    // As a call through a proxy gives it.
    if (reply.hr == DISP_E_TYPEMISMATCH || reply.hr == DISP_E_PARAMNOTFOUND ||
        reply.hr == DISP_E_OVERFLOW)
      result.arg_err = reply.arg_error;
  }
  return S_OK;
}

}  // namespace ovra::script
