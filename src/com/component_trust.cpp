// Ownership and permission checks of in-process component files.
#include "com/component_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ovra {
namespace {

// With no slash the file lies in the working directory, so the folder is ".". "/lib.so" gives "/"
// rather than an empty string, and "/opt/a/lib.so" gives "/opt/a".
std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What is wrong with one file or folder, or nothing.
std::string Untrusted(const struct stat& info) {
  if (info.st_uid != geteuid() && info.st_uid != 0)
    return "is owned by uid " + std::to_string(info.st_uid) + ", neither this user nor root";
  if (info.st_mode & S_IWOTH) return "is writable by every user";
  if (info.st_mode & S_IWGRP) return "is writable by its group";
  return {};
}

// reason may be null; the text is then dropped and only the code is returned.
HRESULT Refuse(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return E_ACCESSDENIED;
}

}  // namespace

HRESULT CheckComponentTrust(const std::string& path, std::string* reason) {
  const std::string refused = "component " + path + " refused: ";
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) {
    // errno is saved first because building the message may allocate and overwrite it.
    const int failure = errno;
    if (reason) *reason = "component " + path + ": " + std::strerror(failure);
    return failure == ENOENT || failure == ENOTDIR ? CO_E_DLLNOTFOUND : E_ACCESSDENIED;
  }
  // realpath has followed the links, so the checks of the file below judge the target itself.
  const std::string file = resolved;
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return Refuse(reason, refused + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Refuse(reason, refused + file + " is not a regular file");
  if (std::string why = Untrusted(info); !why.empty())
    return Refuse(reason, refused + file + " " + why);

  // For a link /a/x.so to /b/y.so this checks /b and then /a, since whoever can write to /a could
  // point the link elsewhere. When no link is involved both entries may name the same folder.
  std::string folders[] = {Folder(file), Folder(path)};
  for (const std::string& folder : folders) {
    struct stat folder_info {};
    if (stat(folder.c_str(), &folder_info) != 0)
      return Refuse(reason, refused + folder + ": " + std::strerror(errno));
    if (std::string why = Untrusted(folder_info); !why.empty())
      return Refuse(reason, refused + "its folder " + folder + " " + why);
  }
  return S_OK;
}

}  // namespace ovra
