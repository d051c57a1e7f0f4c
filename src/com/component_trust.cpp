// Ownership and permission checks of the files the runtime loads or starts.
#include "com/component_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace ovra {
namespace {

// As the kernel allows when it follows links.
constexpr int kMaxLinkHops = 40;

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Join(const std::string& folder, std::string_view name) {
  return (folder == "/" ? folder : folder + "/") + std::string(name);
}

// The names of a path, last first, to be taken from the back.
void PushNames(std::string_view path, std::vector<std::string>& pending) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  pending.insert(pending.end(), names.rbegin(), names.rend());
}

// What is wrong with one file or folder, or nothing. Anybody else who may
// write a folder could replace what is in it, unless the folder is sticky
// (as /tmp is): then only the owner of an entry may rename or remove it.
std::string Untrusted(const struct stat& info, bool folder) {
  if (info.st_uid != geteuid() && info.st_uid != 0)
    return "is owned by uid " + std::to_string(info.st_uid) + ", neither this user nor root";
  if (folder && (info.st_mode & S_ISVTX)) return {};
  if (info.st_mode & S_IWOTH) return "is writable by every user";
  if (info.st_mode & S_IWGRP) return "is writable by its group";
  return {};
}

struct Refusal {
  HRESULT hr;
  std::string text;
};

// Follows `path` name by name as the kernel would, judging every folder it
// passes through (those that hold a link included) and the file it ends at.
std::optional<Refusal> JudgeWalk(const std::string& path, HRESULT not_found) {
  std::vector<std::string> pending;
  std::string current = "/";
  if (path.empty() || path.front() != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return Refusal{E_ACCESSDENIED, std::strerror(errno)};
    PushNames(path, pending);
    PushNames(cwd, pending);
  } else {
    PushNames(path, pending);
  }
  struct stat info {};
  if (stat("/", &info) != 0)
    return Refusal{E_ACCESSDENIED, std::string("/: ") + std::strerror(errno)};
  if (std::string why = Untrusted(info, true); !why.empty())
    return Refusal{E_ACCESSDENIED, "its folder / " + why};
  int hops = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      current = Folder(current);  // judged on the way in
      continue;
    }
    const std::string next = Join(current, name);
    if (lstat(next.c_str(), &info) != 0) {
      const int failure = errno;
      return Refusal{failure == ENOENT || failure == ENOTDIR ? not_found : E_ACCESSDENIED,
                     next + ": " + std::strerror(failure)};
    }
    if (S_ISLNK(info.st_mode)) {
      char target[PATH_MAX];
      const ssize_t length = readlink(next.c_str(), target, sizeof target - 1);
      if (length <= 0 || ++hops > kMaxLinkHops)
        return Refusal{E_ACCESSDENIED, next + ": " +
                                           std::strerror(length < 0    ? errno
                                                         : length == 0 ? ENOENT
                                                                       : ELOOP)};
      const std::string_view named(target, static_cast<std::size_t>(length));
      if (named.front() == '/') current = "/";
      PushNames(named, pending);
      continue;
    }
    if (pending.empty()) {
      if (!S_ISREG(info.st_mode)) return Refusal{E_ACCESSDENIED, next + " is not a regular file"};
      if (std::string why = Untrusted(info, false); !why.empty())
        return Refusal{E_ACCESSDENIED, next + " " + why};
      return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) return Refusal{not_found, next + ": " + std::strerror(ENOTDIR)};
    if (std::string why = Untrusted(info, true); !why.empty())
      return Refusal{E_ACCESSDENIED, "its folder " + next + " " + why};
    current = next;
  }
  return Refusal{E_ACCESSDENIED, path + " is not a regular file"};
}

HRESULT Judge(const std::string& path, const std::string& what, HRESULT not_found,
              std::string* reason) {
  const auto refusal = JudgeWalk(path, not_found);
  if (!refusal) return S_OK;
  if (reason)
    *reason = what + " " + path + (refusal->hr == not_found ? ": " : " refused: ") + refusal->text;
  return refusal->hr;
}

}  // namespace

HRESULT CheckComponentTrust(const std::string& path, std::string* reason) {
  return Judge(path, "component", CO_E_DLLNOTFOUND, reason);
}

HRESULT CheckServerExecutableTrust(const std::string& path, std::string* reason) {
  return Judge(path, "the registered server", CO_E_SERVER_EXEC_FAILURE, reason);
}

}  // namespace ovra
