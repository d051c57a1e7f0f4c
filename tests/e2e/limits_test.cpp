// The real server's bounds against careless and hostile clients: connections
// that never speak, descriptors a starting client holds, a server that stops
// answering.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "e2e_fixture.h"
#include "rpc/local_server_endpoint.h"

namespace ovra::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// A socket connected to the server that never sends a byte.
int ConnectSilently(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

pid_t RunningServerPid() {
  rpc::ServerControl control;
  if (FAILED(rpc::ServerControl::Open(nullptr, &control))) return 0;
  return control.server_pid();
}

TEST_F(E2eTest, SilentConnectionsCannotHoldTheServer) {
  ComPtr<IDispatch> root = CreateZendor();
  ASSERT_TRUE(root);
  const std::string socket_path = rpc::DefaultSocketPath();
  // As many silent connections as there are slots: they take none, since a
  // slot goes to a connection once its handshake is done, and past 64 each
  // new one closes the oldest still waiting; the server greets each.
  std::vector<int> silent;
  for (int i = 0; i < 256; ++i) {
    const int fd = ConnectSilently(socket_path);
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
  }
  for (int fd : silent) {
    pollfd entry{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, 5000), 1);
  }

  // A client gets in at once, long before the silent ones time out.
  rpc::ActivationOptions impatient;
  impatient.start_timeout_ms = 2000;
  std::unique_ptr<rpc::ClientConnection> connection;
  std::string error;
  EXPECT_EQ(rpc::ConnectToLocalServer({}, impatient, &connection, &error), S_OK) << error;

  // Each silent one is told why it was closed: pushed out, or out of time.
  for (int fd : silent) {
    std::string said;
    char chunk[256];
    ssize_t got = 0;
    while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
      said.append(chunk, static_cast<std::size_t>(got));
    EXPECT_TRUE(said.find("did not come before 64 newer connections") != std::string::npos ||
                said.find("no handshake within") != std::string::npos)
        << said;
    ::close(fd);
  }
  Variant display;
  EXPECT_EQ(Call(root.Get(), "Display", DISPATCH_PROPERTYGET, {}, &display), S_OK);

  // Clients that finished their handshake do take the slots: one more past
  // them is told why it is turned away.
  std::vector<std::unique_ptr<rpc::ClientConnection>> held;
  while (held.size() < 254) {
    held.emplace_back();
    ASSERT_EQ(rpc::ConnectToLocalServer({}, impatient, &held.back(), &error), S_OK) << error;
  }
  std::unique_ptr<rpc::ClientConnection> turned_away;
  EXPECT_EQ(rpc::ConnectToLocalServer({}, impatient, &turned_away, &error), rpc::kServerTooBusy);
  EXPECT_NE(error.find("too many connections"), std::string::npos) << error;
}

TEST_F(E2eTest, TheStartedServerKeepsNoDescriptorOfItsClient) {
  // A pipe this process holds without close-on-exec, as a shell's does.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ComPtr<IDispatch> root = CreateZendor();
  ASSERT_TRUE(root);
  const pid_t server = RunningServerPid();
  ASSERT_GT(server, 0);

  // Closing our write end ends the pipe only if nobody else holds it.
  ::close(pipe_fds[1]);
  pollfd entry{pipe_fds[0], POLLIN, 0};
  EXPECT_EQ(::poll(&entry, 1, 2000), 1) << "the server holds the client's pipe";
  ::close(pipe_fds[0]);

  const std::string fd_dir = "/proc/" + std::to_string(server) + "/fd";
  EXPECT_EQ(std::filesystem::read_symlink(fd_dir + "/0"), "/dev/null");
  for (const auto& entry_path : std::filesystem::directory_iterator(fd_dir)) {
    std::error_code ignored;
    const std::string target = std::filesystem::read_symlink(entry_path.path(), ignored).string();
    EXPECT_EQ(target.rfind("pipe:", 0), std::string::npos)
        << entry_path.path().filename() << " -> " << target;
  }
}

TEST_F(E2eTest, CallsToAStoppedServerTimeOutNamingIt) {
  ComPtr<IDispatch> root = CreateZendor();
  ASSERT_TRUE(root);
  const pid_t server = RunningServerPid();
  ASSERT_GT(server, 0);
  ASSERT_EQ(::kill(server, SIGSTOP), 0);
  rpc::SetCallTimeout(500);
  const auto start = Clock::now();
  Variant display;
  const HRESULT hr = Call(root.Get(), "Display", DISPATCH_PROPERTYGET, {}, &display);
  const auto waited = Clock::now() - start;
  std::shared_ptr<rpc::ClientSession> session;
  ASSERT_EQ(rpc::GetClientSession(nullptr, &session), S_OK);
  const std::string message = session->last_error();
  ::kill(server, SIGCONT);
  rpc::SetCallTimeout(rpc::kDefaultCallTimeoutMs);

  EXPECT_EQ(hr, RPC_E_TIMEOUT);
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_NE(message.find("pid " + std::to_string(server)), std::string::npos) << message;
  EXPECT_NE(message.find("500 ms"), std::string::npos) << message;
  // Once it runs again, it answers again.
  EXPECT_EQ(Call(root.Get(), "Display", DISPATCH_PROPERTYGET, {}, &display), S_OK);
}

}  // namespace
}  // namespace ovra::e2e
