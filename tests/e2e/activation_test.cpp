// Starting the real server through activation: one server for racing clients,
// clear failures for classes without a working server, and shutdown.
#include "rpc/activation.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "e2e_fixture.h"
#include "rpc/local_server_endpoint.h"

namespace ovra::e2e {
namespace {

// Exercises the way from a class id to a live proxy in another process: find the registered
// executable, start it, wait until it listens, connect. A failure comes back as an HRESULT with a
// readable text in rpc::LastClientError. ServerControl is the tests' side channel to a running
// server, used for its process id, its status lines and its shutdown. Some tests take one step of
// that way by hand, spawning the server, holding its lock or connecting from several threads, to
// pin down timing that a plain creation hides.
TEST_F(E2eTest, CoCreateInstanceStartsTheServerAndReturnsAProxy) {
  ComPtr<IDispatch> root = CreateZendor();
  ASSERT_TRUE(root);
  rpc::ServerControl control;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &control), S_OK);
  // A different process id proves that the object does not live in the test process.
  EXPECT_NE(control.server_pid(), ::getpid());
  std::vector<std::string> lines;
  ASSERT_EQ(control.StatusLines(&lines), S_OK) << control.last_error();
  // Guards the two lookups below. The newest status line comes before the older ones, so number 1
  // stands ahead of number 0.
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
  // Walks the shared class list, so a class added there is covered without a change here.
  for (const ClassInfo& info : kClassList) {
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(info.clsid, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::kIid,
                               object.PutVoid()),
              S_OK)
        << info.name;
    EXPECT_TRUE(object) << info.name;
  }
}

// A running server is asked before the registry; a class it does not serve
// still gets the registry's hint on registering it.
TEST_F(E2eTest, AClassTheRunningServerDoesNotServeGetsTheRegistrationHint) {
  ASSERT_TRUE(CreateZendor());
  ComPtr<IDispatch> object;
  // The id must not be registered in this test; the silent-server test below registers the same
  // one for its own use.
  EXPECT_EQ(CoCreateInstance(MakeGuid("{7E0C1B2A-4D3F-4A5B-8C6D-0E1F2A3B4C10}"), nullptr,
                             CLSCTX_LOCAL_SERVER, IDispatch::kIid, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_NE(rpc::LastClientError().find("ovraSDK /RegServerPerUser"), std::string::npos)
      << rpc::LastClientError();
}

// One way for activation to fail; each row has its own class id, so the registration of one cannot
// serve another.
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
    // Whatever the HRESULT, the client must also be left with a text to show.
    EXPECT_FALSE(rpc::LastClientError().empty()) << row.name;
  }
}

// A registered server that never listens: it ends after what the script does
// with the readiness socket (descriptor 3).
struct SilentServer {
  const char* name;
  CLSID clsid;
  const char* script;
  // Also names the script file and appears in the expected message, so it must differ between rows
  // and match the script's exit.
  int exit_status;
};

TEST_F(E2eTest, AStartedServerThatEndsBeforeListeningFailsAsSoonAsItEnds) {
  // The rows differ in what the client sees on descriptor 3: an early end, a close without a byte,
  // a byte followed by a close, or silence. `exec 3>&-` closes the descriptor in the shell, and
  // `printf x >&3` sends the byte a listening server would send.
  const SilentServer cases[] = {
      {"ends at once", MakeGuid("{7E0C1B2A-4D3F-4A5B-8C6D-0E1F2A3B4C10}"), "exit 3", 3},
      {"closes the readiness socket, then ends", MakeGuid("{7E0C1B2A-4D3F-4A5B-8C6D-0E1F2A3B4C11}"),
       "exec 3>&-; sleep 1; exit 4", 4},
      {"says it listens but does not, then ends",
       MakeGuid("{7E0C1B2A-4D3F-4A5B-8C6D-0E1F2A3B4C12}"),
       "printf x >&3; exec 3>&-; sleep 1; exit 5", 5},
      {"says nothing, then ends", MakeGuid("{7E0C1B2A-4D3F-4A5B-8C6D-0E1F2A3B4C13}"),
       "sleep 1; exit 6", 6},
  };
  for (const SilentServer& row : cases) {
    const std::string path = home_ + "/silent-server-" + std::to_string(row.exit_status);
    // The stream is a temporary, so the script is flushed and closed when this statement ends,
    // before it is made executable and started.
    std::ofstream(path) << "#!/bin/sh\n" << row.script << "\n";
    ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
    RegisterFakeServer(row.clsid, path);
    // Taken before the activation, so the measured time includes the script's own sleep of up to
    // one second.
    const auto start = std::chrono::steady_clock::now();
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(row.clsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIid,
                               object.PutVoid()),
              CO_E_SERVER_EXEC_FAILURE)
        << row.name;
    // Well before the 10 s start timeout: the end is what ends the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << row.name;
    // For the first row the text must contain "ended (exit status 3) before it answered", which
    // shows that the client collected the real exit status.
    EXPECT_NE(rpc::LastClientError().find("ended (exit status " + std::to_string(row.exit_status) +
                                          ") before it answered"),
              std::string::npos)
        << row.name << ": " << rpc::LastClientError();
  }
}

// Plays the activating client by hand: pass one end of a socket pair as descriptor 3, expect one
// byte once the server listens, then the end of the stream.
TEST_F(E2eTest, TheServerSaysOnItsReadinessSocketWhenItListens) {
  int pair[2];
  // Close-on-exec keeps both original descriptors out of the server; it gets just the copy that
  // dup2 makes as descriptor 3. An inherited extra copy of its own end would hold the stream open
  // after it closes descriptor 3.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
  std::vector<std::string> variables = {std::string(rpc::kReadinessVariable) + "=3"};
  for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
  // These pointers lead into the strings of `variables`, so that vector must be complete before
  // the first is taken: growing it later could move the strings.
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  // posix_spawn finds the end of the environment by this null pointer.
  envp.push_back(nullptr);
  std::string program = OVRA_SERVER_EXECUTABLE;
  std::string embedding = "-Embedding";
  char* argv[] = {program.data(), embedding.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);

  // Our copy of the server's end is closed by now, so the server's closing, or its death, shows
  // here as the end of the stream.
  pollfd entry{pair[0], POLLIN, 0};
  ASSERT_EQ(::poll(&entry, 1, 10000), 1);
  // Room for more than is expected, so a server that sent two bytes would be caught by the count.
  char bytes[4];
  EXPECT_EQ(::read(pair[0], bytes, sizeof bytes), 1) << "one byte";
  // It listens by then: the first try connects.
  std::unique_ptr<rpc::ClientConnection> connection;
  std::string error;
  EXPECT_EQ(rpc::ClientConnection::Connect(rpc::DefaultSocketPath(), {}, &connection, &error), S_OK)
      << error;
  // Without a connection this compares 0 with the child's id and fails, instead of dereferencing
  // null.
  EXPECT_EQ(connection ? connection->server_pid() : 0, pid);
  EXPECT_EQ(::read(pair[0], bytes, sizeof bytes), 0) << "and the socket is closed";
  ::close(pair[0]);
  connection.reset();
  // Our own child: waited for here, as a zombie would never look gone.
  rpc::ServerControl control;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &control), S_OK);
  EXPECT_EQ(control.Shutdown(10000), S_OK) << control.last_error();
  int status = -1;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  // The exit status has a meaning only after a normal exit, so that is tested first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(E2eTest, RacingClientsEndWithOneServer) {
  std::string executable;
  // Looked up once before the threads start; they share the path and only read it.
  ASSERT_EQ(rpc::FindLocalServerExecutable(ZendorClsid(), &executable, nullptr), S_OK);
  constexpr int kClients = 4;
  // Both vectors have their full size before a thread starts, and each thread writes just its own
  // slot, so no lock is needed. E_FAIL marks a slot that was never written.
  std::vector<std::unique_ptr<rpc::ClientConnection>> connections(kClients);
  std::vector<HRESULT> results(kClients, E_FAIL);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    // The index is captured by value, because the loop changes it while the threads run.
    clients.emplace_back([&, i] {
      results[i] =
          rpc::ConnectToLocalServer(executable, rpc::ActivationOptions{}, &connections[i], nullptr);
    });
  }
  for (std::thread& client : clients) client.join();
  for (int i = 0; i < kClients; ++i) {
    // Stops before the connection is used, as a failed client may have none.
    ASSERT_EQ(results[i], S_OK) << "client " << i;
    EXPECT_EQ(connections[i]->server_pid(), connections[0]->server_pid()) << "client " << i;
  }
}

TEST_F(E2eTest, AServerEndingWhileAnotherStartsDoesNotFailTheClient) {
  // An ending server still holds the socket's lock for a moment: the server
  // the client starts then gives way, and the client must start another.
  const std::string lock_path = rpc::DefaultSocketPath() + ".lock";
  // Created if absent, since no server need have run yet. Close-on-exec matters: a flock lock
  // belongs to the open file, so a server that inherited the descriptor would keep the lock held
  // after the close below.
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  // Closing the descriptor drops the lock after 1.5 s, while the main thread is still inside
  // CreateZendor.
  std::thread release([lock] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::close(lock);
  });
  ComPtr<IDispatch> root = CreateZendor();
  // Joined before the check, as destroying a thread that is still joinable would end the program.
  release.join();
  EXPECT_TRUE(root);
}

TEST_F(E2eTest, ShutdownEndsTheServerAndTheNextClientStartsAnother) {
  ComPtr<IDispatch> root = CreateZendor();
  rpc::ServerControl control;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &control), S_OK);
  // Remembered now, to be compared once this server is gone.
  const pid_t first = control.server_pid();
  ASSERT_EQ(control.Shutdown(10000), S_OK) << control.last_error();
  // Waits for the process itself to vanish, beyond the successful answer to the shutdown request.
  EXPECT_TRUE(WaitUntil([first] { return ProcessGone(first); }, std::chrono::milliseconds(15000)));
  struct stat info {};
  EXPECT_NE(::stat((runtime_ + "/ovraSDK.sock").c_str(), &info), 0) << "the socket is removed";

  // The old proxy reports the lost server; a new creation starts a new one.
  Variant display;
  EXPECT_EQ(Call(root.Get(), "Display", DISPATCH_PROPERTYGET, {}, &display), RPC_E_DISCONNECTED);
  // Replaces the dead proxy in the same variable.
  root = CreateZendor();
  ASSERT_TRUE(root);
  rpc::ServerControl next;
  ASSERT_EQ(rpc::ServerControl::Open(nullptr, &next), S_OK);
  EXPECT_NE(next.server_pid(), first);
}

// Nothing was created before, so this also shows that opening the control does not start a server,
// unlike creating an object.
TEST_F(E2eTest, ServerControlWithoutAServerSaysSo) {
  rpc::ServerControl control;
  EXPECT_EQ(rpc::ServerControl::Open(nullptr, &control), RPC_E_DISCONNECTED);
  EXPECT_FALSE(rpc::LastClientError().empty());
}

}  // namespace
}  // namespace ovra::e2e
