// A relay between clients and the server that counts what passes: it listens
// on a socket of its own, connects each client it accepts to the server's
// socket, forwards the bytes both ways and reads the frame headers in them.
// A client pointed at it (OVRA_RUNTIME_DIR naming the relay's directory) shows
// how many frames and round trips a command takes, without changing either side.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace ovra::bench {

struct FrameCounts {
  std::size_t requests = 0;     // frames from the clients
  std::size_t replies = 0;      // frames from the server (its Hello included)
  std::size_t round_trips = 0;  // times a client sent after it last received
  std::size_t connections = 0;
};

class FrameRelay {
 public:
  FrameRelay() = default;
  ~FrameRelay();
  FrameRelay(const FrameRelay&) = delete;
  FrameRelay& operator=(const FrameRelay&) = delete;

  // Listens at `listen_path` and forwards to `server_path`; false when the
  // socket cannot be made.
  bool Start(const std::string& listen_path, const std::string& server_path);
  void Stop();
  // What passed since the last call, once every connection is closed.
  FrameCounts Take();

 private:
  void Serve();

  std::string server_path_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<std::size_t> open_{0};
  std::atomic<std::size_t> requests_{0}, replies_{0}, round_trips_{0}, connections_{0};
};

}  // namespace ovra::bench
