// Activation starts only a registered server that nobody else could have
// changed: a world-writable executable, or one below a folder others may
// write, is refused before it runs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "rpc/activation.h"

namespace ovra::rpc {
namespace {

namespace fs = std::filesystem;

class ActivationTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ovra-activation-trust-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }

  // A "server" that leaves a mark when it runs.
  fs::path Server(const fs::path& folder) {
    fs::create_directories(dir_ / folder);
    const fs::path script = dir_ / folder / "ovraSDK";
    std::ofstream(script) << "#!/bin/sh\ntouch '" << (dir_ / "ran").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return script;
  }

  HRESULT Activate(const fs::path& executable, std::string* error) {
    ActivationOptions options;
    options.socket_path = (dir_ / "run" / "ovraSDK.sock").string();
    options.start_timeout_ms = 2000;
    std::unique_ptr<ClientConnection> connection;
    return ConnectToLocalServer(executable.string(), options, &connection, error);
  }

  fs::path dir_;
};

TEST_F(ActivationTrustTest, AnExecutableOthersCouldChangeIsNotStarted) {
  const fs::path world_writable = Server("bin");
  fs::permissions(world_writable, fs::perms::others_write, fs::perm_options::add);
  const fs::path under_open_grandparent = Server("wide/bin");
  fs::permissions(dir_ / "wide", fs::perms::all);
  struct Row {
    fs::path executable;
    std::string named;
  } rows[] = {
      {world_writable, world_writable.string() + " is writable by every user"},
      {under_open_grandparent,
       "its folder " + (dir_ / "wide").string() + " is writable by every user"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.executable);
    std::string error;
    EXPECT_EQ(Activate(row.executable, &error), E_ACCESSDENIED);
    EXPECT_NE(error.find(row.named), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir_ / "ran")) << "the refused server ran";
  }
}

TEST_F(ActivationTrustTest, ATrustedExecutableIsStarted) {
  std::string error;
  // It runs, leaves its mark and ends without listening.
  EXPECT_EQ(Activate(Server("bin"), &error), CO_E_SERVER_EXEC_FAILURE);
  EXPECT_TRUE(fs::exists(dir_ / "ran")) << error;
}

}  // namespace
}  // namespace ovra::rpc
