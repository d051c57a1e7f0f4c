// The server-level commands of ovractl that are not automation calls: the
// status window's lines, its OK command and the two system broadcasts. The
// client side of the transport implements this; ovractl reports "server
// control not available" while no implementation is installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com/types.h"

namespace ovra::script {

enum class ServerNotification { kDeviceChange, kDisplayChange };

// What a running server says about itself.
struct ServerInfo {
  std::uint32_t pid = 0;
  std::int64_t start_time = 0;  // seconds since the epoch
  std::string machine_profile;  // absolute path; empty for the built-in machine
  std::string log_file;
  std::string driver_component;  // registered name and library; empty when none is registered
  std::string driver_source;     // what a driver component reads instead of a machine profile
  std::vector<std::string> recent_errors;  // oldest first
  std::string version;                     // the server's release
};

class ServerControl {
 public:
  virtual ~ServerControl() = default;
  // The lines of the status window's list box, first line first.
  virtual HRESULT StatusLines(std::vector<std::string>* lines) = 0;
  // Sends the status window its OK command, which ends the server.
  virtual HRESULT PostOkCommand() = 0;
  // Delivers a device-change or display-change broadcast to the status window.
  virtual HRESULT Notify(ServerNotification notification) = 0;
  // The server's process, start time, machine profile, log and last errors.
  // With start false only a server that is already connected is asked
  // (RPC_E_DISCONNECTED otherwise).
  virtual HRESULT Info(bool start, ServerInfo* info) = 0;
  // What the client library said about the last failure, or empty.
  virtual std::string LastFailure() const { return {}; }
};

}  // namespace ovra::script
