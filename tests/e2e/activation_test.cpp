// Starting the real server through activation: one server for racing clients,
// clear failures for classes without a working server, and shutdown.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "e2e_fixture.h"
#include "rpc/local_server_endpoint.h"

namespace ovra::e2e {
namespace {

TEST_F(E2eTest, CoCreateInstanceStartsTheServerAndReturnsAProxy) {
  ComPtr<IDispatch> root = CreateZendor();
  ASSERT_TRUE(root);
  rpc::ServerControl control;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &control), S_OK);
  EXPECT_NE(control.server_pid(), ::getpid());
  std::vector<std::string> lines;
  ASSERT_EQ(control.StatusLines(&lines), S_OK) << control.last_error();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "1. Ready for clients to establish connections...");
  EXPECT_EQ(lines[2], "0. Launching...");

  // A second creation reuses the running server and the connection.
  ComPtr<IDispatch> second = CreateZendor();
  rpc::ServerControl again;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &again), S_OK);
  EXPECT_EQ(again.server_pid(), control.server_pid());
}

TEST_F(E2eTest, EveryClassOfTheListCanBeCreatedThroughTheServer) {
  ASSERT_TRUE(CreateZendor());
  for (const ClassInfo& info : kClassList) {
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(info.clsid, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::kIid,
                               object.PutVoid()),
              S_OK)
        << info.name;
    EXPECT_TRUE(object) << info.name;
  }
}

struct FailedActivation {
  const char* name;
  CLSID clsid;
  const char* executable;  // null: the class is not registered at all
  HRESULT expected;
};

TEST_F(E2eTest, ActivationFailsClearlyWithoutAWorkingServer) {
  const FailedActivation cases[] = {
      {"not registered", MakeGuid("{7E0C1B2A-4D3F-4A5B-8C6D-0E1F2A3B4C00}"), nullptr,
       REGDB_E_CLASSNOTREG},
      {"missing executable", MakeGuid("{7E0C1B2A-4D3F-4A5B-8C6D-0E1F2A3B4C01}"),
       "/nonexistent/ovraSDK", CO_E_SERVER_EXEC_FAILURE},
      {"relative path", MakeGuid("{7E0C1B2A-4D3F-4A5B-8C6D-0E1F2A3B4C02}"), "ovraSDK",
       CO_E_SERVER_EXEC_FAILURE},
      {"exits at once", MakeGuid("{7E0C1B2A-4D3F-4A5B-8C6D-0E1F2A3B4C03}"), "/bin/false",
       CO_E_SERVER_EXEC_FAILURE},
  };
  for (const FailedActivation& row : cases) {
    if (row.executable) RegisterFakeServer(row.clsid, row.executable);
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(row.clsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIid,
                               object.PutVoid()),
              row.expected)
        << row.name;
    EXPECT_FALSE(rpc::LastClientError().empty()) << row.name;
  }
}

TEST_F(E2eTest, RacingClientsEndWithOneServer) {
  std::string executable;
  ASSERT_EQ(rpc::FindLocalServerExecutable(ZendorClsid(), &executable, nullptr), S_OK);
  constexpr int kClients = 4;
  std::vector<std::unique_ptr<rpc::ClientConnection>> connections(kClients);
  std::vector<HRESULT> results(kClients, E_FAIL);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      results[i] = rpc::ConnectToLocalServer(executable, rpc::ActivationOptions{}, &connections[i],
                                             nullptr);
    });
  }
  for (std::thread& client : clients) client.join();
  for (int i = 0; i < kClients; ++i) {
    ASSERT_EQ(results[i], S_OK) << "client " << i;
    EXPECT_EQ(connections[i]->server_pid(), connections[0]->server_pid()) << "client " << i;
  }
}

TEST_F(E2eTest, AServerEndingWhileAnotherStartsDoesNotFailTheClient) {
  // An ending server still holds the socket's lock for a moment: the server
  // the client starts then gives way, and the client must start another.
  const std::string lock_path = rpc::DefaultSocketPath() + ".lock";
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  std::thread release([lock] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::close(lock);
  });
  ComPtr<IDispatch> root = CreateZendor();
  release.join();
  EXPECT_TRUE(root);
}

TEST_F(E2eTest, ShutdownEndsTheServerAndTheNextClientStartsAnother) {
  ComPtr<IDispatch> root = CreateZendor();
  rpc::ServerControl control;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &control), S_OK);
  const pid_t first = control.server_pid();
  ASSERT_EQ(control.Shutdown(10000), S_OK) << control.last_error();
  EXPECT_TRUE(WaitUntil([first] { return ProcessGone(first); }, std::chrono::milliseconds(15000)));
  struct stat info {};
  EXPECT_NE(::stat((runtime_ + "/ovraSDK.sock").c_str(), &info), 0) << "the socket is removed";

  // The old proxy reports the lost server; a new creation starts a new one.
  Variant display;
  EXPECT_EQ(Call(root.Get(), "Display", DISPATCH_PROPERTYGET, {}, &display), RPC_E_DISCONNECTED);
  root = CreateZendor();
  ASSERT_TRUE(root);
  rpc::ServerControl next;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &next), S_OK);
  EXPECT_NE(next.server_pid(), first);
}

TEST_F(E2eTest, ServerControlWithoutAServerSaysSo) {
  rpc::ServerControl control;
  EXPECT_EQ(rpc::ServerControl::Open(nullptr, &control), RPC_E_DISCONNECTED);
  EXPECT_FALSE(rpc::LastClientError().empty());
}

}  // namespace
}  // namespace ovra::e2e
