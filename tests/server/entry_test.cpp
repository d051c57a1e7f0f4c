// The entry point's steps (RunServer), and the real ovraSDK executable's
// registration switches run against a temporary state directory.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "api/classes.h"
#include "api/type_library.h"
#include "com/class_registry.h"
#include "server/serving.h"
#include "server_test_support.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace ovra {
namespace {

using testing_support::KeyExists;
using testing_support::ReadString;

// Runs RunServer on a fresh thread, whose apartment state is its own.
int RunServerOnThread(std::string command_line, bool init_failed = false,
                      bool multithreaded_first = false, bool* com_touched = nullptr) {
  // Carries the exit value out of the thread. It is set before the thread ends, so the get() after
  // the join does not wait.
  std::promise<int> result;
  std::thread thread([&] {
    ServerModule module;
    module.SetInitFailed(init_failed);
    CSDKStatus status;
    ServingSteps steps;
    // Puts the thread in the multithreaded apartment first, so that the apartment RunServer asks
    // for conflicts with it. The CoUninitialize below balances this call.
    if (multithreaded_first) CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ServerEntryOptions options;
    options.registration.executable_path = "/opt/ovra/bin/ovraSDK";
    options.registration.components = ShippedInprocComponents(options.registration.executable_path);
    int value = RunServer(module, command_line, options, status, steps);
    // Read on the same thread, before it ends, because the apartment state belongs to the thread.
    // The answer says something about RunServer only if the thread did not enter an apartment
    // itself.
    if (com_touched != nullptr)
      *com_touched = IsComInitialized() || CSDKStatus::Current() != nullptr;
    if (multithreaded_first) CoUninitialize();
    result.set_value(value);
  });
  thread.join();
  return result.get_future().get();
}

class RunServerTest : public testing_support::RegistryStoreFixture {};

TEST_F(RunServerTest, FailedModuleInitialisationReturnsMinusOneWithoutCom) {
  // Starts as true, so the false expected below must have been written by the thread.
  bool touched = true;
  EXPECT_EQ(RunServerOnThread("/RegServer", /*init_failed=*/true, false, &touched), -1);
  EXPECT_FALSE(touched);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(kClassList[0].clsid)));
}

// The failed apartment call's HRESULT becomes the return value, and the missing key shows that the
// switch was not carried out.
TEST_F(RunServerTest, ApartmentInTheOtherModelIsTheResult) {
  EXPECT_EQ(RunServerOnThread("/RegServer", false, /*multithreaded_first=*/true),
            RPC_E_CHANGED_MODE);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(kClassList[0].clsid)));
}

// The steps build on each other: register for the user, then for the machine, then remove each in
// turn. Checking the other scope after a step shows that each switch changes only its own.
TEST_F(RunServerTest, SwitchesRegisterAndRemoveInTheirScope) {
  const std::string zendor = "CLSID\\" + FormatGuid(kClassList[0].clsid);
  bool touched = true;
  ASSERT_EQ(RunServerOnThread("-regserverperuser", false, false, &touched), S_OK);
  EXPECT_FALSE(touched);  // the apartment was left again and nothing served
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\" + zendor));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + zendor));

  ASSERT_EQ(RunServerOnThread("/RegServer"), S_OK);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + zendor));

  ASSERT_EQ(RunServerOnThread("/UnregServerPerUser"), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\" + zendor));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + zendor));

  ASSERT_EQ(RunServerOnThread("-UnregServer"), S_OK);
  // HKEY_CLASSES_ROOT shows the user's and the machine's classes merged, so one missing key here
  // covers both scopes.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, zendor));
}

// The real executable, with its own state directory.
class ExecutableTest : public ::testing::Test {
 protected:
  // Closes the store while home_, which contains its file, still exists; members are destroyed
  // after TearDown.
  void TearDown() override { CloseRegistryStore(); }

  // Runs the server with `arguments` and OVRA_HOME set to `home`; its exit status.
  int Run(const std::filesystem::path& executable, std::vector<std::string> arguments) {
    std::vector<std::string> env_strings = {"OVRA_HOME=" + home_.Path().string(),
                                            "OVRA_RUNTIME_DIR=" + runtime_.Path().string()};
    // Inherited values of the two variables are left out, because with duplicates it would not be
    // certain which one the child reads.
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string_view text(*entry);
      if (text.starts_with("OVRA_HOME=") || text.starts_with("OVRA_RUNTIME_DIR=")) continue;
      env_strings.emplace_back(text);
    }
    // The pointers are taken only once env_strings is complete, since a growing vector moves its
    // strings and would leave earlier pointers dangling. The array must end with a null pointer.
    std::vector<char*> env;
    for (auto& text : env_strings) env.push_back(text.data());
    env.push_back(nullptr);
    std::string program = executable.string();
    std::vector<char*> argv = {program.data()};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0) {
      return -1;
    }
    int status = 0;
    // A child killed by a signal has no exit status and gives -1, a value that WEXITSTATUS, with
    // its range of 0 to 255, cannot produce.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // Opens the database that the child wrote in its OVRA_HOME, so it is called after Run has
  // returned.
  void OpenChildStore() {
    ASSERT_EQ(OpenRegistryStore(home_.Path() / "registry.db"), ERROR_SUCCESS);
  }

  testing_support::TempDirectory home_;
  testing_support::TempDirectory runtime_;
};

TEST_F(ExecutableTest, PerUserRegistrationAndRemoval) {
  // Symbolic links are resolved first, because the path is compared as text with the one the
  // server registered.
  const std::filesystem::path server = std::filesystem::canonical(OVRA_SERVER_EXECUTABLE);
  ASSERT_EQ(Run(server, {"/RegServerPerUser"}), 0);
  OpenChildStore();
  const std::string classes = "Software\\Classes\\";
  for (const ClassInfo& info : kClassList) {
    const std::string key = classes + "CLSID\\" + FormatGuid(info.clsid) + "\\LocalServer32";
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, key, "ServerExecutable"), server.string()) << info.name;
  }
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, classes + "CLSID\\" + FormatGuid(kDriverComponentClsid) +
                                              "\\InprocServer32"),
            (server.parent_path() / "libovra_sim_driver.so").string());
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, classes + "TypeLib\\" + FormatGuid(kOvraSdkLibId)));
  // The store is closed while the second child changes the same database, then opened again so the
  // checks read what that child left.
  CloseRegistryStore();

  ASSERT_EQ(Run(server, {"/UnregServerPerUser"}), 0);
  OpenChildStore();
  for (const ClassInfo& info : kClassList) {
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, classes + "CLSID\\" + FormatGuid(info.clsid)));
  }
  // The CLSID key is shared with other classes, so removal deletes the server's own entries and
  // leaves the parent.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, classes + "CLSID"));
}

TEST_F(ExecutableTest, FailedRegistrationGivesAFailureStatus) {
  // Installed under a path of more than 260 characters, the server cannot register.
  std::filesystem::path directory = home_.Path();
  while (directory.string().size() < 300) directory /= std::string(60, 'd');
  std::filesystem::create_directories(directory);
  std::filesystem::path copy = directory / "ovraSDK";
  // The copy is run from the long path, because the path to be registered is that of the running
  // executable.
  std::filesystem::copy_file(OVRA_SERVER_EXECUTABLE, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  // STRSAFE_E_INSUFFICIENT_BUFFER's low byte.
  EXPECT_EQ(Run(copy, {"-RegServer"}), 0x7A);
  OpenChildStore();
  // The first class has no key afterwards, so the failed run left no entry for it.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(kClassList[0].clsid)));
}

}  // namespace
}  // namespace ovra
