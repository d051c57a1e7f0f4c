// Where the server keeps its state (registry store, stored settings) and its
// per-user runtime files (the activation socket).
#pragma once

#include <filesystem>
#include <string>

namespace ovra {

// $OVRA_HOME, else $XDG_STATE_HOME/ovra, else ~/.local/state/ovra. The directory
// is created with mode 0700 when missing. On failure returns an empty path and,
// when `error` is given, a message naming the directory.
std::filesystem::path OvraHomeDirectory(std::string* error = nullptr);

// $OVRA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/ovra, else /tmp/ovra-$UID. Created with
// mode 0700 when missing. An existing entry is refused (empty path, message in
// `error`) unless it is a real directory, not a symlink, owned by this user and of
// mode exactly 0700: anyone else able to enter it could reach or replace the socket.
std::filesystem::path OvraRuntimeDirectory(std::string* error = nullptr);

// The server's log in the state directory: OvraHomeDirectory()/ovraSDK.log
// (empty when the directory cannot be had). The one before it is ovraSDK.log.1.
std::filesystem::path ServerLogFile(std::string* error = nullptr);

}  // namespace ovra
