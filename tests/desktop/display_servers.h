// Real display servers for the desktop tests, each started on a display of
// its own and ended with the fixture: Xorg with the dummy video driver, with
// the configuration the test writes. A server whose package is missing is
// reported by name (and the test skipped with that message); one that is
// installed and does not start fails the test.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace ovra::desktop {

struct CommandOutput {
  int exit_code = -1;
  std::string text;  // standard output and standard error together
};

// Runs a shell command line (the caller quotes it) and returns its output.
inline CommandOutput RunShell(const std::string& command) {
  CommandOutput result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  while (size_t n = ::fread(buffer.data(), 1, buffer.size(), pipe))
    result.text.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string MakeTempDirectory(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / name).string();
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// The Debian package a missing program comes from, or "" when all are there.
inline std::string MissingPackage(
    const std::vector<std::pair<std::string, std::string>>& files_and_packages) {
  for (const auto& [file, package] : files_and_packages)
    if (!std::filesystem::exists(file)) return package;
  return "";
}

// A child process with its own environment, as another user when `user` is
// given (uid and gid), its output to `log`.
inline pid_t SpawnAs(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const passwd* user, const std::string& log) {
  std::vector<char*> argv, envp;
  std::vector<std::string> a = args, e = env;
  for (auto& x : a) argv.push_back(x.data());
  for (auto& x : e) envp.push_back(x.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const uid_t uid = user ? user->pw_uid : 0;
  const gid_t gid = user ? user->pw_gid : 0;
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out >= 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
  }
  if (user && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
    ::_exit(126);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

inline void EndProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    ::usleep(20000);
  }
  pid = -1;
}

inline std::string FileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Xorg with the dummy video driver: 16 outputs, DUMMY0 lit at 1024x768.
class XorgDummy {
 public:
  XorgDummy() = default;
  XorgDummy(const XorgDummy&) = delete;
  XorgDummy& operator=(const XorgDummy&) = delete;
  ~XorgDummy() { Stop(); }

  // "" when the server runs; else why not. `missing` is set when a package is not installed.
  std::string Start(std::string* missing) {
    if (std::string package = MissingPackage(
            {{"/usr/bin/Xorg", "xserver-xorg-core"},
             {"/usr/lib/xorg/modules/drivers/dummy_drv.so", "xserver-xorg-video-dummy"},
             {"/usr/bin/xrandr", "x11-xserver-utils"}});
        !package.empty()) {
      *missing = package;
      return package + " is not installed";
    }
    dir_ = MakeTempDirectory("ovra-xorg-XXXXXX");
    if (dir_.empty()) return "no temporary folder";
    std::ofstream(dir_ + "/xorg.conf")
        << "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n"
           "  VideoRam 64000\nEndSection\n"
           "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n"
           "  DefaultDepth 24\n  SubSection \"Display\"\n    Depth 24\n"
           "    Virtual 4096 2048\n  EndSubSection\nEndSection\n";
    int ready[2];
    if (::pipe(ready) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {"/usr/bin/Xorg",     "-displayfd", "3",           "-config",
                                     dir_ + "/xorg.conf", "-logfile",   dir_ + "/log", "-noreset",
                                     "-nolisten",         "tcp",        "-novtswitch"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (spawned != 0) {
      ::close(ready[0]);
      pid_ = -1;
      return "cannot run Xorg";
    }
    // Xorg writes its display number when it accepts clients.
    std::string number;
    pollfd fd{ready[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (::poll(&fd, 1, 200) <= 0) continue;
      char c[16];
      const ssize_t n = ::read(ready[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<std::size_t>(n));
    }
    ::close(ready[0]);
    if (number.find('\n') == std::string::npos) {
      std::ifstream log(dir_ + "/out");
      std::stringstream text;
      text << log.rdbuf();
      Stop();
      return "Xorg did not start:\n" + text.str();
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return "";
  }

  void Stop() {
    EndProcess(pid_);
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
      dir_.clear();
    }
  }

  const std::string& display() const { return display_; }

  // xrandr on this server (arguments already quoted for the shell).
  CommandOutput Xrandr(const std::string& arguments) const {
    return RunShell("DISPLAY=" + display_ + " xrandr " + arguments);
  }

 private:
  pid_t pid_ = -1;
  std::string dir_;
  std::string display_;
};

// The user a compositor that refuses root runs as: this process's own when
// it is not root, else "ovra-desktop", made when missing.
inline const passwd* CompositorUser(std::string& problem) {
  if (::geteuid() != 0) return nullptr;
  if (const passwd* user = ::getpwnam("ovra-desktop")) return user;
  const CommandOutput made =
      RunShell("useradd --system --no-create-home --shell /usr/sbin/nologin ovra-desktop");
  if (const passwd* user = ::getpwnam("ovra-desktop")) return user;
  problem = "cannot make the user ovra-desktop: " + made.text;
  return nullptr;
}

// sway on wlroots' headless backend with the pixman renderer, as an
// unprivileged user, its sockets in a runtime folder of its own. It starts
// with one output, HEADLESS-1; AddOutput makes more.
class SwayHeadless {
 public:
  SwayHeadless() = default;
  SwayHeadless(const SwayHeadless&) = delete;
  SwayHeadless& operator=(const SwayHeadless&) = delete;
  ~SwayHeadless() { Stop(); }

  std::string Start(std::string* missing) {
    if (std::string package =
            MissingPackage({{"/usr/bin/sway", "sway"}, {"/usr/bin/wlr-randr", "wlr-randr"}});
        !package.empty()) {
      *missing = package;
      return package + " is not installed";
    }
    std::string problem;
    const passwd* user = CompositorUser(problem);
    if (!problem.empty()) return problem;
    dir_ = MakeTempDirectory("ovra-sway-XXXXXX");
    if (dir_.empty()) return "no temporary folder";
    std::ofstream(dir_ + "/config") << "xwayland disable\n";
    if (user && ::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0)
      return "cannot give the runtime folder away";
    pid_ = SpawnAs({"/usr/bin/sway", "-c", dir_ + "/config"},
                   {"XDG_RUNTIME_DIR=" + dir_, "HOME=" + dir_, "PATH=/usr/bin:/bin",
                    "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"},
                   user, dir_ + "/sway.log");
    log_ = dir_ + "/sway.log";
    // Ready once both sockets are there and the IPC answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      FindSockets();
      if (!wayland_.empty() && !ipc_.empty() && Swaymsg("-t get_version").exit_code == 0) return "";
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "sway did not start:\n" + FileText(log_);
      }
      ::usleep(50000);
    }
    Stop();
    return "sway did not start in time:\n" + FileText(log_);
  }

  void Stop() {
    EndProcess(pid_);
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
    log_.clear();
  }

  const std::string& runtime_dir() const { return dir_; }
  const std::string& wayland_display() const { return wayland_; }

  // Environment assignments for a client of this compositor.
  std::string ClientEnvironment() const {
    return "XDG_RUNTIME_DIR=" + dir_ + " WAYLAND_DISPLAY=" + wayland_ + " SWAYSOCK=" + ipc_;
  }
  CommandOutput Swaymsg(const std::string& arguments) const {
    return RunShell("env " + ClientEnvironment() + " swaymsg " + arguments);
  }
  CommandOutput WlrRandr(const std::string& arguments) const {
    return RunShell("env " + ClientEnvironment() + " wlr-randr " + arguments);
  }
  // Each output as sway holds it, one line each: "NAME active WxH+X+Y@mHz transform".
  CommandOutput Outputs() const {
    return RunShell("env " + ClientEnvironment() +
                    " swaymsg -r -t get_outputs | python3 -c 'import json,sys\n"
                    "for o in json.load(sys.stdin):\n"
                    " r=o[\"rect\"]; m=o.get(\"current_mode\") or {}\n"
                    " print(o[\"name\"], \"active\" if o[\"active\"] else \"off\", "
                    "\"%dx%d+%d+%d@%d\" % (m.get(\"width\",0), m.get(\"height\",0), r[\"x\"], "
                    "r[\"y\"], m.get(\"refresh\",0)), o.get(\"transform\",\"\"))'");
  }
  bool AddOutput() const { return Swaymsg("create_output").exit_code == 0; }

 private:
  void FindSockets() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) wayland_ = name;
      if (name.rfind("sway-ipc.", 0) == 0) ipc_ = entry.path().string();
    }
  }

  pid_t pid_ = -1;
  std::string dir_, log_, wayland_, ipc_;
};

// mutter on its headless backend with two virtual monitors of 1024x768
// (Meta-0, Meta-1), on a session bus of its own (dbus-daemon).
class MutterHeadless {
 public:
  MutterHeadless() = default;
  MutterHeadless(const MutterHeadless&) = delete;
  MutterHeadless& operator=(const MutterHeadless&) = delete;
  ~MutterHeadless() { Stop(); }

  std::string Start(std::string* missing) {
    if (std::string package = MissingPackage({{"/usr/bin/mutter", "mutter"},
                                              {"/usr/bin/dbus-daemon", "dbus-daemon"},
                                              {"/usr/bin/gdbus", "libglib2.0-bin"}});
        !package.empty()) {
      *missing = package;
      return package + " is not installed";
    }
    dir_ = MakeTempDirectory("ovra-mutter-XXXXXX");
    if (dir_.empty()) return "no temporary folder";
    bus_ = "unix:path=" + dir_ + "/bus";
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir_, "HOME=" + dir_,
                                          "PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + bus_,
                                          "GSETTINGS_BACKEND=memory"};
    bus_pid_ = SpawnAs({"/usr/bin/dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf",
                        "--nofork", "--address=" + bus_},
                       env, nullptr, dir_ + "/bus.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(dir_ + "/bus") && std::chrono::steady_clock::now() < deadline)
      ::usleep(20000);
    mutter_pid_ =
        SpawnAs({"/usr/bin/mutter", "--headless", "--virtual-monitor", "1024x768",
                 "--virtual-monitor", "1024x768", "--no-x11", "--wayland-display=mutter-wayland"},
                env, nullptr, dir_ + "/mutter.log");
    while (std::chrono::steady_clock::now() < deadline) {
      if (Gdbus("org.gnome.Mutter.DisplayConfig.GetCurrentState").exit_code == 0) return "";
      int status = 0;
      if (::waitpid(mutter_pid_, &status, WNOHANG) == mutter_pid_) {
        mutter_pid_ = -1;
        return "mutter did not start:\n" + FileText(dir_ + "/mutter.log");
      }
      ::usleep(50000);
    }
    const std::string log = FileText(dir_ + "/mutter.log") + FileText(dir_ + "/bus.log");
    Stop();
    return "mutter did not start in time:\n" + log;
  }

  void Stop() {
    EndProcess(mutter_pid_);
    EndProcess(bus_pid_);
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }

  const std::string& bus_address() const { return bus_; }

  // A method of Mutter's DisplayConfig through gdbus (arguments quoted for the shell).
  CommandOutput Gdbus(const std::string& method, const std::string& arguments = "") const {
    return RunShell("env DBUS_SESSION_BUS_ADDRESS=" + bus_ +
                    " gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path "
                    "/org/gnome/Mutter/DisplayConfig --method " +
                    method + " " + arguments);
  }

 private:
  pid_t bus_pid_ = -1, mutter_pid_ = -1;
  std::string dir_, bus_;
};

// One output as `xrandr --verbose` shows it: the outside witness of the X11 tests.
struct XrandrOutput {
  std::string name;
  bool connected = false;
  bool primary = false;
  bool lit = false;
  int width = 0, height = 0, x = 0, y = 0;
  std::string rotation;      // "normal", "left", ... as xrandr prints it
  std::string current_mode;  // the name of the mode marked *current
  std::vector<std::string> modes;
  std::string gamma;  // "1.0:1.0:1.0"
  std::string brightness;
};

// Parses `xrandr --verbose`.
inline std::vector<XrandrOutput> ParseXrandrVerbose(const std::string& text) {
  std::vector<XrandrOutput> outputs;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line.rfind("Screen ", 0) == 0) continue;
    if (line[0] != ' ' && line[0] != '\t') {
      std::istringstream words(line);
      XrandrOutput out;
      std::string state;
      words >> out.name >> state;
      out.connected = state == "connected";
      std::string word;
      while (words >> word) {
        if (word == "primary") out.primary = true;
        int w, h, x, y;
        if (std::sscanf(word.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) == 4) {
          out.lit = true;
          out.width = w, out.height = h, out.x = x, out.y = y;
          // "(0x5e) normal (normal left ...)": the rotation follows the mode's ID.
          std::string id;
          words >> id >> out.rotation;
        }
      }
      outputs.push_back(out);
      continue;
    }
    if (outputs.empty()) continue;
    XrandrOutput& out = outputs.back();
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "Gamma:")
      words >> out.gamma;
    else if (first == "Brightness:")
      words >> out.brightness;
    else if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ' &&
             line.find(" (0x") != std::string::npos) {
      out.modes.push_back(first);
      if (line.find("*current") != std::string::npos) out.current_mode = first;
    }
  }
  return outputs;
}

inline const XrandrOutput* FindXrandrOutput(const std::vector<XrandrOutput>& outputs,
                                            const std::string& name) {
  for (const auto& o : outputs)
    if (o.name == name) return &o;
  return nullptr;
}

}  // namespace ovra::desktop
