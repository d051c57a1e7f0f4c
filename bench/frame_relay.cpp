// The counting relay of the frame benchmarks.
#include "frame_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "rpc/wire_format.h"

namespace ovra::bench {
namespace {

// Counts the frames in one direction of a byte stream from their headers.
class FrameCounter {
 public:
  // Header bytes and the remaining payload length carry over between calls, so a frame may be
  // split across reads at any byte. A frame counts once its header is complete, before its payload
  // has passed.
  std::size_t Feed(const std::uint8_t* bytes, std::size_t size) {
    std::size_t frames = 0;
    while (size > 0) {
      if (skip_ > 0) {
        const std::size_t n = std::min<std::size_t>(skip_, size);
        skip_ -= n;
        bytes += n;
        size -= n;
        continue;
      }
      header_[have_++] = *bytes++;
      --size;
      if (have_ == rpc::kFrameHeaderSize) {
        // The first four header bytes are the payload length, lowest byte first: 05 01 00 00 gives
        // 261 bytes to skip before the next header.
        skip_ = static_cast<std::uint32_t>(header_[0]) |
                static_cast<std::uint32_t>(header_[1]) << 8 |
                static_cast<std::uint32_t>(header_[2]) << 16 |
                static_cast<std::uint32_t>(header_[3]) << 24;
        have_ = 0;
        ++frames;
      }
    }
    return frames;
  }

 private:
  std::uint8_t header_[rpc::kFrameHeaderSize] = {};
  std::size_t have_ = 0;
  std::uint64_t skip_ = 0;
};

// Owns both descriptors and closes them when destroyed. It is held by pointer, so erasing from the
// vector moves pointers and never copies a descriptor.
struct Pair {
  int client = -1;
  int server = -1;
  FrameCounter from_client, from_server;
  // Starts false so that a client's first bytes count as a round trip.
  bool client_spoke_last = false;
  ~Pair() {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
  }
};

}  // namespace

FrameRelay::~FrameRelay() { Stop(); }

bool FrameRelay::Start(const std::string& listen_path, const std::string& server_path) {
  server_path_ = server_path;
  ::unlink(listen_path.c_str());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, listen_path.c_str(), sizeof address.sun_path - 1);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0)
    return false;
  // Started last, because Serve reads the path, the listener and the wake pipe without a lock.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void FrameRelay::Stop() {
  // The one byte written wakes the poll in Serve. The join comes before the closes so that the
  // thread never polls a closed descriptor.
  if (thread_.joinable()) {
    (void)!::write(wake_[1], "", 1);
    thread_.join();
  }
  for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

FrameCounts FrameRelay::Take() {
  // The client has exited; the relay may still be forwarding its last bytes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (open_.load() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  FrameCounts counts;
  // Each exchange reads and zeroes its counter in one step, so the next call starts from nothing.
  counts.requests = requests_.exchange(0);
  counts.replies = replies_.exchange(0);
  counts.round_trips = round_trips_.exchange(0);
  counts.connections = connections_.exchange(0);
  return counts;
}

void FrameRelay::Serve() {
  std::vector<std::unique_ptr<Pair>> pairs;
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const auto& pair : pairs) {
      fds.push_back({pair->client, POLLIN, 0});
      fds.push_back({pair->server, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) {
      auto pair = std::make_unique<Pair>();
      pair->client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      pair->server = ConnectUnix(server_path_);
      // If either side failed, the pair's destructor closes the one that was opened.
      if (pair->client >= 0 && pair->server >= 0) {
        ++connections_;
        ++open_;
        pairs.push_back(std::move(pair));
      }
    }
    // fds[2 + 2i] and fds[3 + 2i] are pair i's, for the pairs polled this turn.
    const std::size_t polled = (fds.size() - 2) / 2;
    // Closed pairs are only marked here; erasing inside the loop would shift the indices that tie
    // pairs to fds.
    std::vector<bool> closed(polled, false);
    for (std::size_t i = 0; i < polled; ++i) {
      Pair& pair = *pairs[i];
      for (int side = 0; side < 2 && !closed[i]; ++side) {
        const pollfd& p = fds[2 + 2 * i + static_cast<std::size_t>(side)];
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const bool from_client = side == 0;
        const ssize_t n = ::read(p.fd, buffer.data(), buffer.size());
        // End of stream or an error on one side ends the whole pair.
        if (n <= 0) {
          closed[i] = true;
          break;
        }
        const int to = from_client ? pair.server : pair.client;
        std::size_t done = 0;
        // A write may take fewer bytes than offered, so the rest is sent again from where it
        // stopped.
        while (done < static_cast<std::size_t>(n)) {
          const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n) - done);
          if (w <= 0) break;
          done += static_cast<std::size_t>(w);
        }
        if (from_client) {
          // Consecutive client reads are one trip: client, client, server, client counts 2.
          if (!pair.client_spoke_last) ++round_trips_;
          pair.client_spoke_last = true;
          requests_ += pair.from_client.Feed(buffer.data(), static_cast<std::size_t>(n));
        } else {
          pair.client_spoke_last = false;
          replies_ += pair.from_server.Feed(buffer.data(), static_cast<std::size_t>(n));
        }
      }
    }
    // Goes from the back so that earlier indices stay valid: with 0 and 2 closed, 2 is erased
    // first and 0 has not moved.
    for (std::size_t i = polled; i-- > 0;) {
      if (!closed[i]) continue;
      pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
      // Lowered only after the pair's frames were added, since Take treats zero as the sign that
      // the counts are complete.
      --open_;
    }
  }
}

}  // namespace ovra::bench
