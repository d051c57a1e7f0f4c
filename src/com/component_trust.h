// Which in-process component files the runtime loads: a library runs with all
// of the process's rights, so only one that nobody but this user (or root)
// could have put or changed there is loaded.
#pragma once

#include <string>

#include "com/hresult.h"

namespace ovra {

// S_OK when path names a regular file that, and the folder it is in, belong
// to this user or root and are writable by nobody else. A symbolic link is
// judged by the file it names, and the link's own folder is checked too.
// CO_E_DLLNOTFOUND when there is no such file; E_ACCESSDENIED otherwise, with
// *reason naming the file and what is wrong with it.
HRESULT CheckComponentTrust(const std::string& path, std::string* reason);

}  // namespace ovra
