// State and runtime directory resolution, with the permission checks that keep
// another local user away from the runtime directory.
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ovra {
namespace {

namespace fs = std::filesystem;

// An unset or empty variable counts as absent, as the XDG rules say.
std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

void SetError(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
}

std::string Errno(int code) { return std::strerror(code); }

std::string FormatMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Creates `dir` and any missing parents with mode 0700. An existing directory is
// left as it is; an existing non-directory is an error.
bool CreatePrivateDirectories(const fs::path& dir, std::string* error) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    SetError(error, "'" + dir.string() + "' exists and is not a directory");
    return false;
  }
  if (dir.has_parent_path() && dir.parent_path() != dir &&
      !CreatePrivateDirectories(dir.parent_path(), error)) {
    return false;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, "cannot create directory '" + dir.string() + "': " + Errno(errno));
    return false;
  }
  return true;
}

fs::path UserHome() {
  if (std::string_view home = Env("HOME"); !home.empty()) return fs::path(home);
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir) {
    return fs::path(entry->pw_dir);
  }
  return {};
}

}  // namespace

fs::path OvraHomeDirectory(std::string* error) {
  fs::path dir;
  if (std::string_view home = Env("OVRA_HOME"); !home.empty()) {
    dir = home;
  } else if (std::string_view state = Env("XDG_STATE_HOME");
             !state.empty() && fs::path(state).is_absolute()) {
    dir = fs::path(state) / "ovra";
  } else {
    fs::path user_home = UserHome();
    if (user_home.empty()) {
      SetError(error, "cannot find the state directory: neither OVRA_HOME nor HOME is set");
      return {};
    }
    dir = user_home / ".local" / "state" / "ovra";
  }
  if (!CreatePrivateDirectories(dir, error)) return {};
  return dir;
}

fs::path ServerLogFile(std::string* error) {
  fs::path home = OvraHomeDirectory(error);
  return home.empty() ? fs::path() : home / "ovraSDK.log";
}

fs::path OvraRuntimeDirectory(std::string* error) {
  fs::path dir;
  if (std::string_view runtime = Env("OVRA_RUNTIME_DIR"); !runtime.empty()) {
    dir = runtime;
  } else if (std::string_view xdg = Env("XDG_RUNTIME_DIR");
             !xdg.empty() && fs::path(xdg).is_absolute()) {
    dir = fs::path(xdg) / "ovra";
  } else {
    dir = "/tmp/ovra-" + std::to_string(::geteuid());
  }

  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      SetError(error, "cannot examine runtime directory '" + dir.string() + "': " + Errno(errno));
      return {};
    }
    if (dir.has_parent_path() && !CreatePrivateDirectories(dir.parent_path(), error)) return {};
    // mkdir, not "create if missing": a racing creator makes this fail with EEXIST,
    // and the lstat below then judges whatever is there.
    if (::mkdir(dir.c_str(), 0700) == 0) {
      // The umask may have taken bits away; the directory is ours, so set it exactly.
      ::chmod(dir.c_str(), 0700);
    } else if (errno != EEXIST) {
      SetError(error, "cannot create runtime directory '" + dir.string() + "': " + Errno(errno));
      return {};
    }
    if (::lstat(dir.c_str(), &st) != 0) {
      SetError(error, "cannot examine runtime directory '" + dir.string() + "': " + Errno(errno));
      return {};
    }
  }

  const std::string refused = "refusing runtime directory '" + dir.string() + "': ";
  if (S_ISLNK(st.st_mode)) {
    SetError(error, refused + "it is a symbolic link");
    return {};
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(error, refused + "it is not a directory");
    return {};
  }
  if (st.st_uid != ::geteuid()) {
    SetError(error, refused + "it is owned by uid " + std::to_string(st.st_uid) + ", not " +
                        std::to_string(::geteuid()));
    return {};
  }
  if ((st.st_mode & 07777) != 0700) {
    SetError(error, refused + "its mode is " + FormatMode(st.st_mode) + ", not 0700");
    return {};
  }
  return dir;
}

}  // namespace ovra
