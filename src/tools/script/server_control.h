// The server-level commands of ovractl that are not automation calls: the
// status window's lines, its OK command and the two system broadcasts. The
// client side of the transport implements this; ovractl reports "server
// control not available" while no implementation is installed.
#pragma once

#include <string>
#include <vector>

#include "com/types.h"

namespace ovra::script {

enum class ServerNotification { kDeviceChange, kDisplayChange };

class ServerControl {
 public:
  virtual ~ServerControl() = default;
  // The lines of the status window's list box, first line first.
  virtual HRESULT StatusLines(std::vector<std::string>* lines) = 0;
  // Sends the status window its OK command, which ends the server.
  virtual HRESULT PostOkCommand() = 0;
  // Delivers a device-change or display-change broadcast to the status window.
  virtual HRESULT Notify(ServerNotification notification) = 0;
};

}  // namespace ovra::script
