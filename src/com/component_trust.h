// Which files the runtime loads or starts: an in-process component runs with
// all of the process's rights, and the registered server with all of the
// user's, so only a file that nobody but this user (or root) could have put or
// changed there is used.
#pragma once

#include <string>

#include "com/hresult.h"

namespace ovra {

// S_OK when path names a regular file that belongs to this user or root and is
// writable by nobody else, reached through folders, from the root folder down,
// that belong to this user or root and that nobody else may write (unless they
// are sticky, as /tmp is: there only an entry's owner may replace it). Links
// are followed as the kernel follows them, and the folders that hold them are
// judged too. CO_E_DLLNOTFOUND when there is no such file; E_ACCESSDENIED
// otherwise, with *reason naming the file or folder and what is wrong with it.
HRESULT CheckComponentTrust(const std::string& path, std::string* reason);

// The same for the server executable a client starts; CO_E_SERVER_EXEC_FAILURE
// when there is no such file.
HRESULT CheckServerExecutableTrust(const std::string& path, std::string* reason);

}  // namespace ovra
