// The host's side of the server-level requests.
#include "server/rpc_hooks.h"

#include "platform/system_broadcast.h"
#include "server/inproc_locator.h"
#include "server/registration.h"
#include "server/server_log.h"

namespace ovra {

std::vector<std::string> StatusWindowHooks::StatusLines() { return status_.Lines(); }

rpc::ServerInfo StatusWindowHooks::Info() {
  const ServerIdentity& identity = CurrentServerIdentity();
  rpc::ServerInfo info;
  info.process_id = static_cast<std::uint32_t>(identity.pid);
  info.start_time = identity.start_time;
  info.machine_profile = identity.machine_profile;
  info.version = OVRA_VERSION;
  // A driver component that reads no machine profile says what it reads instead.
  info.driver_source = DescribeInprocServerSource(kDriverComponentClsid);
  info.driver_component = DescribeInprocServerInUse(kDriverComponentClsid);
  if (const ServerLog* log = ServerLog::Current()) {
    info.log_file = log->Target();
    info.recent_errors = log->RecentErrors(identity.pid);
  }
  return info;
}

HRESULT StatusWindowHooks::PostOkCommand() {
  HWND window = status_.Window();
  if (window == nullptr) return E_HANDLE;
  // Posted, not sent: the reply goes out first, and the command runs in the
  // loop like any other message.
  if (!PostMessage(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0)) return E_HANDLE;
  return S_OK;
}

HRESULT StatusWindowHooks::Notify(rpc::Notification what) {
  OvraPostSystemBroadcast(what == rpc::Notification::kDisplayChange
                              ? SystemBroadcast::kDisplayChange
                              : SystemBroadcast::kDeviceChange);
  return S_OK;
}

}  // namespace ovra
