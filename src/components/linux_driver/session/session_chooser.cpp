// The backend chooser; see session_chooser.h.
#include "components/linux_driver/session/session_chooser.h"

#include <cstdlib>

#include "components/linux_driver/session/mutter_backend.h"
#include "components/linux_driver/session/wlroots_backend.h"
#include "components/linux_driver/session/x11_randr_backend.h"

namespace ovra::session {
namespace {

// Picks one backend for the session by trying a fixed table of candidates in order and keeping the
// first that opens. ChooseSessionBackend walks the table, Open checks the candidate's variable and
// calls its opener, and a failed try leaves a sentence that ends up in the choice's reason. The
// environment is read anew each time, and an unset variable counts the same as an empty one.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A backend the chooser may take: what asks for it, the variable its session
// sets (empty: none needed), and how it opens.
struct Candidate {
  const char* key;    // the value of OVRA_SESSION_BACKEND that asks for it
  const char* label;  // how the reasons name it
  const char* needs;  // the environment variable without which it is not tried
  std::unique_ptr<SessionBackend> (*open)(std::string& problem);
};

std::unique_ptr<SessionBackend> OpenMutter(std::string& problem) {
  // Either variable will do, since sd-bus falls back to the bus socket under XDG_RUNTIME_DIR; that
  // is why the table names no single variable for Mutter.
  if (Environment("DBUS_SESSION_BUS_ADDRESS").empty() && Environment("XDG_RUNTIME_DIR").empty()) {
    problem = "no session bus (DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR are not set)";
    return nullptr;
  }
  const MutterMethod method = Environment("OVRA_MUTTER_CONFIG_METHOD") == "persistent"
                                  ? MutterMethod::kPersistent
                                  : MutterMethod::kTemporary;
  return OpenMutterBackend(method, problem);
}
std::unique_ptr<SessionBackend> OpenWlroots(std::string& problem) {
  return OpenWlrootsBackend("", problem);
}
std::unique_ptr<SessionBackend> OpenX11(std::string& problem) {
  return OpenX11RandrBackend("", problem);
}

constexpr Candidate kCandidates[] = {
    {"mutter", "Mutter", "", &OpenMutter},
    {"wlroots", "wlroots", "WAYLAND_DISPLAY", &OpenWlroots},
    {"x11", "X11", "DISPLAY", &OpenX11},
};

// Prefixes a failure with the label, so an unset DISPLAY reads "X11: DISPLAY is not set".
std::unique_ptr<SessionBackend> Open(const Candidate& candidate, std::string& problem) {
  std::unique_ptr<SessionBackend> backend;
  if (*candidate.needs && Environment(candidate.needs).empty())
    problem = std::string(candidate.needs) + " is not set";
  else
    backend = candidate.open(problem);
  if (!backend) problem = std::string(candidate.label) + ": " + problem;
  return backend;
}

}  // namespace

SessionChoice ChooseSessionBackend() {
  const std::string wanted = Environment("OVRA_SESSION_BACKEND");
  SessionChoice choice;
  if (wanted == "none") {
    choice.reason = "none: OVRA_SESSION_BACKEND=none";
    return choice;
  }
  std::string skipped;
  // Stays false only when a name was asked for that no table entry has, which tells a misspelt
  // name from a backend that failed to open.
  bool known = wanted.empty();
  for (const Candidate& candidate : kCandidates) {
    if (!wanted.empty() && wanted != candidate.key) continue;
    known = true;
    std::string problem;
    if (auto backend = Open(candidate, problem)) {
      // Describe has to run before the backend is moved into the choice. Failures of earlier
      // candidates follow in brackets, so the log shows why they were passed over.
      choice.reason =
          backend->Describe() + (wanted.empty() ? "" : " (OVRA_SESSION_BACKEND=" + wanted + ")");
      if (!skipped.empty()) choice.reason += " (" + skipped + ")";
      choice.backend = std::move(backend);
      return choice;
    }
    skipped += (skipped.empty() ? "" : "; ") + problem;
  }
  if (!known)
    skipped = "OVRA_SESSION_BACKEND=" + wanted + " names no backend (mutter, wlroots, x11 or none)";
  choice.reason = "none: " + skipped;
  return choice;
}

}  // namespace ovra::session
