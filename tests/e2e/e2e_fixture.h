// The fixture of the end-to-end tests: a temporary OVRA_HOME and
// OVRA_RUNTIME_DIR, the real server registered per user in them, the client
// library installed, a watchdog, and a server that is always shut down.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/classes.h"
#include "api/type_library.h"
#include "com/bstr.h"
#include "com/class_registry.h"
#include "com/comptr.h"
#include "com/safearray.h"
#include "platform/registry.h"
#include "rpc/client.h"
#include "support/watchdog.h"

extern char** environ;

namespace ovra::e2e {

using ovra::testing::WaitUntil;
using ovra::testing::Watchdog;

inline const CLSID& ZendorClsid() { return FindClassInfo("Zendor")->clsid; }

// Runs the server with one argument and returns its exit status (-1 when it
// could not be run).
inline int RunServerCommand(const std::string& argument) {
  std::string program = OVRA_SERVER_EXECUTABLE;
  std::string arg = argument;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

// Runs a program with these arguments (each single-quoted for the shell).
inline CommandResult RunCommand(const std::string& program,
                                const std::vector<std::string>& arguments) {
  std::string command = program;
  for (const std::string& argument : arguments) {
    std::string quoted = "'";
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  command += " 2>&1";
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  while (size_t n = ::fread(buffer.data(), 1, buffer.size(), pipe))
    result.output.append(buffer.data(), n);
  int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline CommandResult RunOvractl(const std::vector<std::string>& arguments) {
  return RunCommand(OVRA_CTL_EXECUTABLE, arguments);
}

inline bool ProcessGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeTempDirectory("ovra-e2e-home-XXXXXX");
    runtime_ = MakeTempDirectory("ovra-e2e-run-XXXXXX");
    ASSERT_FALSE(home_.empty() || runtime_.empty());
    ::setenv("OVRA_HOME", home_.c_str(), 1);
    ::setenv("OVRA_RUNTIME_DIR", runtime_.c_str(), 1);
    ::unsetenv("OVRA_MACHINE");
    // A sanitizer build's server reports into the home directory, where
    // TearDown looks (apart from the server log).
    const std::string log = "log_path=" + (std::filesystem::path(home_) / "sanitizer").string();
    ::setenv("ASAN_OPTIONS", log.c_str(), 1);
    ::setenv("UBSAN_OPTIONS", (log + ":print_stacktrace=1").c_str(), 1);
    ASSERT_EQ(RunServerCommand("/RegServerPerUser"), 0);
    ASSERT_EQ(OpenRegistryStore(std::filesystem::path(home_) / "registry.db"), ERROR_SUCCESS);
    OvraSdkTypeLibrary();
    rpc::InstallLocalServerActivation();
  }

  void TearDown() override {
    ShutDownServer();
    rpc::UninstallLocalServerActivation();
    CloseRegistryStore();
    ExpectNoSanitizerReports();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
    std::filesystem::remove_all(runtime_, ignored);
  }

  // Ends the running server, if any, and waits until its process is gone.
  void ShutDownServer() {
    rpc::ServerControl control;
    if (FAILED(rpc::ServerControl::Open(nullptr, &control))) return;
    const pid_t pid = control.server_pid();
    EXPECT_EQ(control.Shutdown(10000), S_OK) << control.last_error();
    if (!WaitUntil([pid] { return ProcessGone(pid); }, std::chrono::milliseconds(15000))) {
      ADD_FAILURE() << "the server did not end after the OK command";
      ::kill(pid, SIGKILL);
    }
  }

  // Fails the test with the text of any report a sanitizer wrote for the server.
  void ExpectNoSanitizerReports() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(home_, ignored)) {
      if (entry.path().filename().string().rfind("sanitizer", 0) != 0) continue;
      std::ifstream file(entry.path());
      std::string report((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      ADD_FAILURE() << "the server's sanitizer reported:\n" << report;
    }
  }

  static std::string MakeTempDirectory(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
  }

  ComPtr<IDispatch> CreateZendor() {
    ComPtr<IDispatch> root;
    EXPECT_EQ(CoCreateInstance(ZendorClsid(), nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIid,
                               root.PutVoid()),
              S_OK)
        << rpc::LastClientError();
    return root;
  }

  static HRESULT Call(IDispatch* object, std::string_view name, WORD flags,
                      std::vector<Variant> args, Variant* result = nullptr) {
    std::u16string wide = Utf16FromUtf8(name);
    LPOLESTR names[] = {wide.data()};
    DISPID dispid = 0;
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it->Get());
    DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    DISPID put = DISPID_PROPERTYPUT;
    if (flags & DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    UINT arg_err = 0;
    return object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                          result ? result->Get() : nullptr, nullptr, &arg_err);
  }

  // Registers a class whose local server is `executable`, per user.
  static void RegisterFakeServer(REFCLSID clsid, const std::string& executable) {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER,
                         "Software\\Classes\\CLSID\\" + FormatGuid(clsid) + "\\LocalServer32"),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("", "\"" + executable + "\""), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("ServerExecutable", executable), ERROR_SUCCESS);
  }

  Watchdog watchdog_{std::chrono::seconds(90)};
  std::string home_;
  std::string runtime_;
};

}  // namespace ovra::e2e
