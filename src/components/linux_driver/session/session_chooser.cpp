// The backend chooser; see session_chooser.h.
#include "components/linux_driver/session/session_chooser.h"

#include <cstdlib>
#include <functional>
#include <vector>

#include "components/linux_driver/session/mutter_backend.h"
#include "components/linux_driver/session/wlroots_backend.h"
#include "components/linux_driver/session/x11_randr_backend.h"

namespace ovra::session {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct Candidate {
  const char* key;  // the value of OVRA_SESSION_BACKEND that asks for it
  std::function<std::unique_ptr<SessionBackend>(std::string& problem)> open;
};

std::vector<Candidate> Candidates() {
  return {
      {"mutter",
       [](std::string& problem) -> std::unique_ptr<SessionBackend> {
         if (Environment("DBUS_SESSION_BUS_ADDRESS").empty() && Environment("XDG_RUNTIME_DIR").empty()) {
           problem = "Mutter: no session bus (DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR are not set)";
           return nullptr;
         }
         const MutterMethod method = Environment("OVRA_MUTTER_CONFIG_METHOD") == "persistent"
                                         ? MutterMethod::kPersistent
                                         : MutterMethod::kTemporary;
         auto backend = OpenMutterBackend(method, problem);
         if (!backend) problem = "Mutter: " + problem;
         return backend;
       }},
      {"wlroots",
       [](std::string& problem) -> std::unique_ptr<SessionBackend> {
         if (Environment("WAYLAND_DISPLAY").empty()) {
           problem = "wlroots: WAYLAND_DISPLAY is not set";
           return nullptr;
         }
         auto backend = OpenWlrootsBackend("", problem);
         if (!backend) problem = "wlroots: " + problem;
         return backend;
       }},
      {"x11",
       [](std::string& problem) -> std::unique_ptr<SessionBackend> {
         if (Environment("DISPLAY").empty()) {
           problem = "X11: DISPLAY is not set";
           return nullptr;
         }
         auto backend = OpenX11RandrBackend("", problem);
         if (!backend) problem = "X11: " + problem;
         return backend;
       }},
  };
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
  bool known = wanted.empty();
  for (const Candidate& candidate : Candidates()) {
    if (!wanted.empty() && wanted != candidate.key) continue;
    known = true;
    std::string problem;
    if (auto backend = candidate.open(problem)) {
      choice.reason = backend->Describe() + (wanted.empty() ? "" : " (OVRA_SESSION_BACKEND=" + wanted + ")");
      if (!skipped.empty()) choice.reason += " (" + skipped + ")";
      choice.backend = std::move(backend);
      return choice;
    }
    skipped += (skipped.empty() ? "" : "; ") + problem;
  }
  if (!known) skipped = "OVRA_SESSION_BACKEND=" + wanted + " names no backend (mutter, wlroots, x11 or none)";
  choice.reason = "none: " + skipped;
  return choice;
}

}  // namespace ovra::session
