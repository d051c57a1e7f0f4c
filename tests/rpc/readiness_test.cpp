// The started server's readiness socket: what the server accepts as one, and
// what the client that started it sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "rpc/activation.h"

namespace ovra::rpc {
namespace {

// A socket pair made by this process: [0] the client's end, [1] the server's.
struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  int fds[2] = {-1, -1};
};

class ReadinessTest : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv(kReadinessVariable); }
};

TEST_F(ReadinessTest, NoSocketIsTakenFromAStrayOrMissingValue) {
  SocketPair made_here;  // its peer is this process, not the parent
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const struct {
    const char* name;
    std::string value;  // empty: the variable is not set
  } cases[] = {
      {"not set", ""},
      {"not a number", "three"},
      {"trailing text", std::to_string(made_here.fds[1]) + "x"},
      {"standard error", "2"},
      {"not open", "1000"},
      {"a pipe", std::to_string(pipe_fds[1])},
      {"made by this process, not its parent", std::to_string(made_here.fds[1])},
  };
  for (const auto& row : cases) {
    if (!row.value.empty()) ::setenv(kReadinessVariable, row.value.c_str(), 1);
    EXPECT_EQ(TakeReadinessSocket(), -1) << row.name;
    EXPECT_EQ(std::getenv(kReadinessVariable), nullptr) << row.name << ": the variable is removed";
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  SignalReadiness(-1);  // nothing to do, and no failure
}

// What the client end sees of a child that takes the socket, then does `then`.
enum class Then { kSignal, kExit };

std::string ClientSees(Then then) {
  SocketPair pair;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pair.fds[0]);
    ::setenv(kReadinessVariable, std::to_string(pair.fds[1]).c_str(), 1);
    const int fd = TakeReadinessSocket();
    int status = 0;
    if (fd != pair.fds[1])
      status = 1;
    else if (std::getenv(kReadinessVariable) != nullptr)
      status = 2;
    else if ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0)
      status = 3;
    if (then == Then::kSignal) SignalReadiness(fd);
    ::_exit(status);
  }
  ::close(pair.fds[1]);
  pair.fds[1] = -1;
  std::string seen;
  char buffer[8];
  ssize_t n = 0;
  while ((n = ::read(pair.fds[0], buffer, sizeof buffer)) > 0)
    seen.append(buffer, static_cast<std::size_t>(n));
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child's check " << WEXITSTATUS(status) << " failed";
  return seen;
}

TEST_F(ReadinessTest, TheStartedServerSendsOneByteOrClosesUnsent) {
  EXPECT_EQ(ClientSees(Then::kSignal).size(), 1u) << "one byte, then the end";
  EXPECT_EQ(ClientSees(Then::kExit), "") << "a server that ends first sends nothing";
}

}  // namespace
}  // namespace ovra::rpc
