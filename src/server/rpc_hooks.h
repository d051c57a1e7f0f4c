// What the local server's endpoint asks of the host: the status window's
// lines, its OK command and the system broadcasts.
#pragma once

#include "rpc/object_server.h"
#include "server/status_window.h"

namespace ovra {

class StatusWindowHooks : public rpc::ServerHostHooks {
 public:
  explicit StatusWindowHooks(CSDKStatus& status) : status_(status) {}

  std::vector<std::string> StatusLines() override;
  // The process, its start, machine profile (or what the driver component reads
  // instead), log file, and the log's last errors.
  rpc::ServerInfo Info() override;
  // Posts WM_COMMAND IDOK to the status window; E_HANDLE once it is gone.
  HRESULT PostOkCommand() override;
  // Device change: a device-node broadcast; display change: a display broadcast.
  HRESULT Notify(rpc::Notification what) override;

 private:
  CSDKStatus& status_;
};

}  // namespace ovra
